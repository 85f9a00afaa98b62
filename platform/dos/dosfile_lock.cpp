// The advisory lock that record writes hold on the save, so that two of our
// programs on one save never interleave a write: the host's lock on the open
// file (platform/host/host_file.h), which belongs to the open file rather
// than the process, so two handles of one program exclude each other as two
// programs do.
#include <cerrno>

#include "platform/dos/dosfile.h"
#include "platform/dos/dosfile_internal.h"
#include "platform/host/host_file.h"

int16_t dos_lock(int16_t handle) {
  int fd = dosfile::fd_of(handle);
  if (fd < 0) return errno = EBADF, -1;
  return host_lock(fd) == 0 ? 0 : -1;
}

int16_t dos_unlock(int16_t handle) {
  int fd = dosfile::fd_of(handle);
  if (fd < 0) return errno = EBADF, -1;
  return host_unlock(fd) == 0 ? 0 : -1;
}
