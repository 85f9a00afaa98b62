// The web backend: the emulated screen in a page's 320 x 240 canvas, with the
// page's pointer and keyboard fed to the driver and the type-ahead buffer.
// Built with emscripten's Asyncify, so that the program's loops block as on
// DOS while each wait hands the browser back its page.
//
//   [x] the changed rectangles of the screen, through the DAC, into the canvas
//       (the page scales it by whole multiples, letterboxed)
//   [x] nothing drawn when nothing changed
//   [x] retraces at 60 Hz, idle input waits of a refresh (later four); their
//       time is slept out in one, until input comes, before the next change
//       is shown or a second ahead: no loop spins, an idle page
//       wakes a few times a second
//   [x] pointer events in screen pixels; keys through the table the SDL
//       backend uses (host_keys), typed text in code page 437
//   [x] a refresh clock: drawing shows between polls, once per refresh
//   [x] the break request when the page asks the program to stop
//   [x] the window title as the page's title
//   [ ] full screen, captured frames, scripted input
//
// The page's side is web/page.js: it keeps a queue of input events, which
// the backend drains at each pump, and draws what the backend hands it.
#pragma once

struct HostBackend;

namespace host_web {

void install();   // host_install of this backend
const HostBackend* backend();
// Tells the page that the program has ended, with its exit status.
void program_ended(int status);

}  // namespace host_web
