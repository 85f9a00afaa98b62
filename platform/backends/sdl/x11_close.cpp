// The X11 side of closing the window (x11_close.h), apart from host_sdl.cpp so
// that Xlib's names stay out of the backend.
#include "platform/backends/sdl/x11_close.h"

#include <SDL.h>
#include <SDL_syswm.h>

#if PLIM_SDL_X11 && defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xlib.h>
#include <X11/Xproto.h>

namespace x11_close {
namespace {

XErrorHandler previous = nullptr;
bool armed = false;
::Window closed = 0;   // the window being (or last) closed, else 0

int ignore_stray_wakeup(Display* display, XErrorEvent* error) {
  if (closed && error->error_code == BadWindow && error->request_code == X_SendEvent &&
      error->resourceid == closed)
    return 0;
  return previous ? previous(display, error) : 0;
}

}  // namespace

void arm() {
  if (armed) return;
  // SDL may have put this handler back at its end: it is then the one there was.
  XErrorHandler was = XSetErrorHandler(ignore_stray_wakeup);
  if (was != ignore_stray_wakeup) previous = was;
  closed = 0;
  armed = true;
}

void closing(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (armed && window && SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11)
    closed = info.info.x11.window;
}

// The handler stays ready for errors read later, should SDL's video outlive
// this (an SDL_Init of its own elsewhere): SDL puts it back at its end.
void disarm() {
  if (!armed) return;
  XSetErrorHandler(previous);
  armed = false;
}

}  // namespace x11_close

#else

namespace x11_close {

void arm() {}
void closing(SDL_Window*) {}
void disarm() {}

}  // namespace x11_close

#endif
