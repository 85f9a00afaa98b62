// The advisory lock that record writes hold on the save, so that two of our
// programs on one save never interleave a write. Open-file-description locks
// belong to the open file rather than the process, so two handles of one
// program exclude each other as two programs do, and closing some other
// descriptor of the file never drops the lock.
#include <fcntl.h>

#include <cerrno>

#include "platform/dos/dosfile.h"
#include "platform/dos/dosfile_internal.h"

namespace {

// The web edition's C library knows process locks alone; a page runs one
// program in one process, where they exclude as the others do.
#ifdef __EMSCRIPTEN__
constexpr int LOCK_WAIT = F_SETLKW;
#else
constexpr int LOCK_WAIT = F_OFD_SETLKW;
#endif

int16_t set_lock(int16_t handle, short type) {
  int fd = dosfile::fd_of(handle);
  if (fd < 0) {
    errno = EBADF;
    return -1;
  }
  struct flock lock = {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;   // from the start, to the end whatever it grows to
  // A signal that comes while another holder keeps us waiting only wakes the wait.
  while (fcntl(fd, LOCK_WAIT, &lock) != 0)
    if (errno != EINTR) return -1;
  return 0;
}

}  // namespace

int16_t dos_lock(int16_t handle) { return set_lock(handle, F_WRLCK); }

int16_t dos_unlock(int16_t handle) { return set_lock(handle, F_UNLCK); }
