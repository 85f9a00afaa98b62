// The standard descriptors kept taken, so that no file opened later gets a
// standard stream's number and receives console text.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/dosfile.h"

bool dos_claim_standard_descriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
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
