// plimedit: the editor in a desktop window.
#include "platform/dos/dosfile.h"
#include "platform/host/host.h"
#include "platform/backends/sdl/host_sdl.h"
#include "shell/entry.h"
#include "shell/exit_status.h"
#include "shell/window_icon.h"

int main(int argc, char** argv) {
  // Before anything is opened, so that no file takes a standard stream's number.
  if (!dos_claim_standard_descriptors()) return STATUS_NOT_STARTED;
  host_sdl::install();
  host_sdl::set_icon(window_icon.argb, window_icon.width, window_icon.height);
  host_catch_signals();
  return plimedit_main(argc, argv);
}
