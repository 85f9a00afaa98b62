// plimedit: the editor in a desktop window.
#include "platform/host.h"
#include "platform/host_sdl.h"
#include "shell/entry.h"

int main(int argc, char** argv) {
  host_sdl::install();
  host_catch_signals();
  return plimedit_main(argc, argv);
}
