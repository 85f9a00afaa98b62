// The editor's exit statuses, one for each stage that can stop it, as the
// script or launcher that runs plimedit or plimedit-headless sees them.
#pragma once

constexpr int STATUS_DONE = 0;              // the editor ran and closed; also --help, --version
constexpr int STATUS_NOT_STARTED = 1;       // no save named or opened, an unknown option, or no standard streams
constexpr int STATUS_INIT_FAILED = 2;       // the screen, mouse, memory or data could not be set up
constexpr int STATUS_DIALOG_FAILED = 3;     // the main dialog ended with an error
constexpr int STATUS_SHUTDOWN_FAILED = 4;   // closing down failed
constexpr int STATUS_HARNESS_USAGE = 64;    // plimedit-headless: a bad option or script before "--"
