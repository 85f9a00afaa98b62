// Closing the window on X11 without a stray error ending the program. While
// SDL waits for events it has each event that comes in wake the wait, by
// sending a message to the window over a second connection of its own; the
// server may carry that message out only after the window has been destroyed
// over the first. The error (BadWindow) is read when SDL closes that
// connection, after it has put back the X error handler it found at its
// start: Xlib's default one, which ends the process with status 1. So the
// backend's handler is in place before SDL's video starts, and passes every
// X error on to the one there was, but for that one error for the window
// being closed.
//
//   x11_close::arm();              // before SDL_InitSubSystem(SDL_INIT_VIDEO)
//   x11_close::closing(window);    // before SDL_DestroyWindow
//   x11_close::disarm();           // after SDL_QuitSubSystem(SDL_INIT_VIDEO)
//
// Without X11 they do nothing.
#pragma once

struct SDL_Window;

namespace x11_close {

void arm();
void closing(SDL_Window* window);
void disarm();

}  // namespace x11_close
