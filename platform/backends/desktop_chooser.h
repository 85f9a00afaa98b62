// The desktop's file choosers (zenity, else kdialog), for the backends that
// run on a desktop: the SDL window's, and the headless runner's, whose tests
// put stand-in choosers on PATH. It fills HostBackend::choose_file.
//
//   [x] each chooser started as a child with a fixed argument list (no shell),
//       standard input /dev/null, standard output a temporary file of ours
//   [x] a chooser that fails (cannot start, ends with an error status or a
//       signal) is named on standard error and the next one tried
//   [x] the chooser is waited for, then its answer read: a child it leaves
//       running cannot hold the editor up
//   [x] a quit signal while it is up ends it
//   [ ] choosers other than zenity and kdialog
#pragma once
#include <string>

#include "platform/host/host.h"

namespace desktop_chooser {

// True when the environment names a display (DISPLAY or WAYLAND_DISPLAY).
bool display_named();

// Asks for a file to open, titled title. HOST_NO_CHOOSER when no display is
// named (DISPLAY, WAYLAND_DISPLAY) or every chooser failed.
HostChoice choose(const char* title, std::string* path);

}  // namespace desktop_chooser
