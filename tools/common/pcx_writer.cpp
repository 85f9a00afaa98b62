// PCX encoding, file output and the command-line check shared by the data tools.
#include "tools/common/pcx_writer.h"

#include <cstdio>

#include "platform/vga.h"

namespace toolkit {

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
  put16(out, bitmap.width - 1);
  put16(out, bitmap.height - 1);
  put16(out, 72);
  put16(out, 72);
  out.resize(65, 0);   // 16-colour palette and reserved byte
  out.push_back(1);    // planes
  int bytes_per_line = bitmap.width + (bitmap.width & 1);   // kept even, as writers do
  put16(out, bytes_per_line);
  put16(out, 1);       // colour palette
  out.resize(128, 0);

  std::vector<uint8_t> line(static_cast<size_t>(bytes_per_line), 0);
  for (int y = 0; y < bitmap.height; ++y) {
    for (int x = 0; x < bitmap.width; ++x)
      line[static_cast<size_t>(x)] = bitmap.pixels[static_cast<size_t>(y * bitmap.width + x)];
    for (int x = 0; x < bytes_per_line;) {
      uint8_t value = line[static_cast<size_t>(x)];
      int run = 1;
      while (x + run < bytes_per_line && run < 63 && line[static_cast<size_t>(x + run)] == value)
        ++run;
      if (run > 1 || value >= 192) out.push_back(static_cast<uint8_t>(192 | run));
      out.push_back(value);
      x += run;
    }
  }
  out.push_back(12);
  for (size_t i = 0; i < 768; ++i) out.push_back(i < palette8.size() ? palette8[i] : 0);
  return out;
}

bool write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    return false;
  }
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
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
  static const std::vector<uint8_t> palette = [] {
    std::vector<uint8_t> p(768);
    vga::default_palette(p.data());
    return p;
  }();
  return palette;
}

}  // namespace toolkit
