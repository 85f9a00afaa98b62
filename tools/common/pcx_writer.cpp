// PCX encoding and reading, file output and the command-line check shared by
// the data tools.
#include "tools/common/pcx_writer.h"

#include <cstdio>
#include <fstream>
#include <iterator>

#include "platform/pc/vga.h"

namespace toolkit {

// Turns 256-colour bitmaps into PCX bytes and back, and gives the tools their file output,
// argument check and default palette. The encoder builds the whole file in memory for write_file
// to store, while the reader loads a whole file before decoding it. Both rely on the same fixed
// offsets, with 16-bit values stored low byte first, and both find the palette at the very end.
static void put16(std::vector<uint8_t>& out, int value) {
  out.push_back(static_cast<uint8_t>(value & 0xFF));
  out.push_back(static_cast<uint8_t>((value >> 8) & 0xFF));
}

std::vector<uint8_t> encode_pcx(const Bitmap& bitmap, const std::vector<uint8_t>& palette8) {
  std::vector<uint8_t> out;
  out.push_back(10);   // maker
  out.push_back(5);    // version
  out.push_back(1);    // run-length encoding
  out.push_back(8);    // bits per pixel
  put16(out, 0);
  put16(out, 0);
  // The header holds the last column and row, not the size: width 150 is stored as 149, and
  // read_pcx adds the 1 back.
  put16(out, bitmap.width - 1);
  put16(out, bitmap.height - 1);
  put16(out, 72);
  put16(out, 72);
  out.resize(65, 0);   // 16-colour palette and reserved byte
  out.push_back(1);    // planes
  int bytes_per_line = bitmap.width + (bitmap.width & 1);   // kept even, as writers do
  put16(out, bytes_per_line);
  put16(out, 1);       // colour palette
  out.resize(PCX_HEADER_BYTES, 0);

  // Only the first width entries are overwritten below, so the padding byte of an odd width stays
  // 0.
  std::vector<uint8_t> line(static_cast<size_t>(bytes_per_line), 0);
  for (int y = 0; y < bitmap.height; ++y) {
    for (int x = 0; x < bitmap.width; ++x)
      line[static_cast<size_t>(x)] = bitmap.pixels[static_cast<size_t>(y * bitmap.width + x)];
    for (int x = 0; x < bytes_per_line;) {
      uint8_t value = line[static_cast<size_t>(x)];
      int run = 1;
      while (x + run < bytes_per_line && run < 63 && line[static_cast<size_t>(x + run)] == value)
        ++run;
      // The top two bits mark a count, so five 7s become 197, 7, and a lone 200 must be written as
      // 193, 200 or it would read as a run.
      if (run > 1 || value >= 192) out.push_back(static_cast<uint8_t>(192 | run));
      out.push_back(value);
      x += run;
    }
  }
  out.push_back(PCX_PALETTE_MARK);
  for (size_t i = 0; i < PCX_PALETTE_BYTES; ++i) out.push_back(i < palette8.size() ? palette8[i] : 0);
  return out;
}

static int word_at(const std::vector<uint8_t>& b, size_t at) { return b[at] | b[at + 1] << 8; }

// On false, bitmap and palette8 may already be partly overwritten, so callers must not use them.
bool read_pcx(const std::string& path, Bitmap& bitmap, std::vector<uint8_t>& palette8) {
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A file that did not open reads as empty and fails here too; the size check also keeps every
  // fixed offset below in bounds.
  if (file.size() < PCX_HEADER_BYTES + PCX_PALETTE_BYTES + 1 || file[3] != 8 || file[65] != 1) return false;
  bitmap.width = word_at(file, 8) - word_at(file, 4) + 1;
  bitmap.height = word_at(file, 10) - word_at(file, 6) + 1;
  int bytes_per_line = word_at(file, 66);
  if (bitmap.width <= 0 || bitmap.height <= 0 || bytes_per_line < bitmap.width) return false;
  size_t palette_at = file.size() - PCX_PALETTE_BYTES;
  if (file[palette_at - 1] != PCX_PALETTE_MARK) return false;
  palette8.assign(file.begin() + long(palette_at), file.end());

  bitmap.pixels.clear();
  std::vector<uint8_t> line;
  size_t at = PCX_HEADER_BYTES;
  // Stops before the palette mark, so pixel data cannot run on into the palette.
  size_t data_end = palette_at - 1;
  for (int y = 0; y < bitmap.height; ++y) {
    line.clear();
    while (int(line.size()) < bytes_per_line && at < data_end) {
      uint8_t code = file[at++];
      int run = 1;
      if (code >= 192) {
        if (at >= data_end) return false;   // a run with no value after it
        run = code & 63;
        code = file[at++];
      }
      line.insert(line.end(), size_t(run), code);
    }
    // Missing padding is tolerated, missing pixels are not.
    if (int(line.size()) < bitmap.width) return false;
    bitmap.pixels.insert(bitmap.pixels.end(), line.begin(), line.begin() + bitmap.width);
  }
  return true;
}

bool write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    return false;
  }
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // fclose comes first so that the file is closed even after a short write; its result matters
  // because buffered bytes may fail only then.
  ok = std::fclose(file) == 0 && ok;
  if (!ok) std::fprintf(stderr, "cannot write %s\n", path.c_str());
  return ok;
}

bool has_arguments(int argc, int count, const char* usage) {
  if (argc == count + 1) return true;
  std::fprintf(stderr, "usage: %s\n", usage);
  return false;
}

const std::vector<uint8_t>& vga_default_palette6() {
  // Filled on the first call and kept until the program ends, so the returned reference stays
  // valid.
  static const std::vector<uint8_t> palette = [] {
    std::vector<uint8_t> p(768);
    vga::default_palette(p.data());
    return p;
  }();
  return palette;
}

}  // namespace toolkit
