// plimedit on a web page: the editor on the web backend. The page lays the
// save and the game's files into the in-memory file system and starts the
// program with the desktop program's command line (web/page.js); the
// program's own data is packed in under /plimedit (web/CMakeLists.txt).
#include <cstdlib>

#include "platform/dosfile.h"
#include "platform/host_web.h"
#include "shell/entry.h"
#include "shell/exit_status.h"

int main(int argc, char** argv) {
  if (!dos_claim_standard_descriptors()) return STATUS_NOT_STARTED;
  setenv("PLIMEDIT_DATA", "/plimedit", 0);
  host_web::install();
  // A main that has waited returns to no caller (its waits unwound the page's
  // call), so the page learns of the end only through exit.
  std::exit(plimedit_main(argc, argv));
}
