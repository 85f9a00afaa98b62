// plimedit on a web page: the editor on the web backend. The page lays the
// save and the game's files into the in-memory file system and starts the
// program with the desktop program's command line (web/page.js); the
// program's own data is packed in under /plimedit (web/CMakeLists.txt).
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>

#include "platform/dos/dosfile.h"
#include "platform/backends/web/host_web.h"
#include "shell/entry.h"
#include "shell/exit_status.h"

int main(int argc, char** argv) {
  if (!dos_claim_standard_descriptors()) return STATUS_NOT_STARTED;
  setenv("PLIMEDIT_DATA", "/plimedit", 0);
  // The in-memory file system starts with a umask that leaves new files no
  // permissions at all; a desktop session's usual one lets the page read the
  // program's outputs back.
  umask(022);
  host_web::install();
  int status = plimedit_main(argc, argv);
  std::fflush(nullptr);
  // A main that has waited returns to no caller (its first wait unwound the
  // page's call), so the page is told of the end.
  host_web::program_ended(status);
  return status;
}
