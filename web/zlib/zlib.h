// The one zlib call the web edition's program makes (the history journal's
// CRC-32 of a line), for the emscripten build: emscripten's own zlib is a
// port it fetches from the network while building, which a build from the
// Debian packages alone cannot do. The same CRC-32 as zlib's (the IEEE
// polynomial, reflected); tests/web/crc32_test.cpp holds
// the two together.
#pragma once
#include <cstddef>

using Bytef = unsigned char;
using uInt = unsigned int;
using uLong = unsigned long;
#define Z_NULL nullptr

uLong crc32(uLong crc, const Bytef* buf, uInt len);
