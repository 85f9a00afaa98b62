// The standard descriptors kept taken, so that no file opened later gets a
// standard stream's number and receives console text.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/dos/dosfile.h"

namespace {

bool closed_at_start[3] = {false, false, false};

}  // namespace

bool dos_standard_descriptor_was_closed(int fd) { return fd >= 0 && fd <= 2 && closed_at_start[fd]; }

bool dos_claim_standard_descriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    closed_at_start[fd] = true;
    // The lowest free number is taken, and the lower ones are open by now.
    int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened < 0) return false;
    if (opened != fd) {
      int moved = dup2(opened, fd);
      close(opened);
      if (moved != fd) return false;
    }
  }
  return true;
}
