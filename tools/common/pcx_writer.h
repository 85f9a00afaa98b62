// What the data tools share: writing and reading 256-colour PCX files (one
// plane of 8 bits, run-length coded lines, then byte 12 and a 768-byte 8-bit
// palette), writing their output file, and checking their command line.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace toolkit {

struct Bitmap {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;   // width * height colour indices, top row first
};

// The layout our PCX files follow, for the writer and the reader alike.
constexpr size_t PCX_HEADER_BYTES = 128;
constexpr uint8_t PCX_PALETTE_MARK = 12;
constexpr size_t PCX_PALETTE_BYTES = 768;

// palette8: 768 bytes, red, green, blue, 8 bits each.
std::vector<uint8_t> encode_pcx(const Bitmap& bitmap, const std::vector<uint8_t>& palette8);
// Reads a PCX file of that layout (ours only, not every PCX there is) into
// bitmap and palette8; false when the file is missing or not of that layout.
bool read_pcx(const std::string& path, Bitmap& bitmap, std::vector<uint8_t>& palette8);
// Writes bytes to path; false (with a message on stderr) when it cannot.
bool write_file(const std::string& path, const std::vector<uint8_t>& bytes);

// A tool's exit status when its command line, its input or its output fails.
constexpr int TOOL_FAILED = 2;
// True when argc counts the program and `count` arguments; else prints
// "usage: USAGE" on stderr, and the tool returns TOOL_FAILED.
bool has_arguments(int argc, int count, const char* usage);
// The standard VGA power-on palette (BIOS mode 13h), as 768 6-bit values,
// exactly as the emulated VGA loads it.
const std::vector<uint8_t>& vga_default_palette6();

}  // namespace toolkit
