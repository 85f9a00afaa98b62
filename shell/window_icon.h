// The picture the program's window carries as its icon: the installed desktop
// icon's pixels, built into the program from dist/plimedit.png (see
// tools/icon/window_icon.cpp), so that a taskbar shows it with no file read.
#pragma once
#include <cstdint>

struct WindowIcon {
  int width = 0;
  int height = 0;
  const uint32_t* argb = nullptr;   // width * height pixels 0xAARRGGBB, top row first
};

extern const WindowIcon window_icon;
