// PCX pictures: the 256-colour, one-plane, run-length coded subset that the
// library's and the editor's pictures are stored in, decoded into an Image
// whose pixels live in a far block.
//
// A header is refused when its window is empty or inverted, when the picture
// would hold more than 65,535 pixels, or when its scan lines are shorter than
// a row. Data that ends early is decoded as far as it goes: the pixels it does
// not deliver stay 0, and so do palette bytes past the end.
#include <cstring>
#include <vector>

#include "fenwy/fenwy.h"
#include "platform/dos/dosfile.h"

constexpr uint32_t PCX_MAX_FILE = 64000;
constexpr uint16_t PCX_HEADER = 128;
constexpr uint32_t PCX_MAX_PIXELS = 65535;
constexpr uint8_t PCX_PALETTE_MARK = 12;
constexpr uint16_t PCX_PALETTE_BYTES = 768;
constexpr uint16_t PCX_LONGEST_RUN = 63;

static uint16_t read16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

const uint8_t* decode_rle_line(const uint8_t* source, const uint8_t* source_end,
                               uint8_t* destination, uint16_t count) {
  uint32_t produced = 0;
  while (produced < count && source < source_end) {
    uint8_t code = *source++;
    if (code < 192) {
      destination[produced++] = code;
      continue;
    }
    // A run whose value byte lies past the end delivers nothing.
    if (source == source_end) break;
    uint8_t repeat = code & 63;
    std::memset(destination + produced, *source++, repeat);
    produced += repeat;
  }
  return source;
}

// A refused picture is told to the file layer, which names a data file that
// does not load on standard error.
static int16_t refuse(int16_t file, const char* reason) {
  dos_refuse(file, reason);
  return 1;
}

int16_t decode_pcx(int16_t file, Image* image, uint32_t length) {
  if (length > PCX_MAX_FILE) return refuse(file, "PCX picture longer than 64,000 bytes");
  image->pixels = nullptr;

  uint8_t header[PCX_HEADER];
  if (dos_read(file, header, PCX_HEADER) < PCX_HEADER) return refuse(file, "PCX picture shorter than its header");
  uint16_t x_min = read16(header + 4), y_min = read16(header + 6);
  uint16_t x_max = read16(header + 8), y_max = read16(header + 10);
  uint16_t bytes_per_line = read16(header + 66);
  if (x_max < x_min || y_max < y_min) return refuse(file, "PCX picture with an empty or inverted window");
  uint32_t width = uint32_t{x_max} - x_min + 1, height = uint32_t{y_max} - y_min + 1;
  if (width * height > PCX_MAX_PIXELS) return refuse(file, "PCX picture of more than 65,535 pixels");
  if (bytes_per_line < width) return refuse(file, "PCX picture whose scan lines are shorter than a row");

  FarBlock pixels = far_alloc(width * height);
  if (!pixels) return refuse(file, "no memory for the picture");
  FarBlock data = far_alloc(length);
  if (!data) {
    far_free(pixels);
    return refuse(file, "no memory for the picture");
  }
  uint16_t wanted = static_cast<uint16_t>(length > PCX_HEADER ? length - PCX_HEADER : 0);
  const uint8_t* end = data + dos_read(file, data, wanted);

  std::memset(pixels, 0, width * height);
  // A scan line may overshoot its count by one run less a byte.
  std::vector<uint8_t> line(size_t{bytes_per_line} + PCX_LONGEST_RUN);
  const uint8_t* source = data;
  for (uint32_t row = 0; row < height && source < end; ++row) {
    std::memset(line.data(), 0, width);
    source = decode_rle_line(source, end, line.data(), bytes_per_line);
    std::memcpy(pixels + row * width, line.data(), width);
  }

  // The palette follows the first mark after the image data; without a mark
  // it stays black.
  std::memset(image->palette, 0, PCX_PALETTE_BYTES);
  const uint8_t* mark = static_cast<const uint8_t*>(
      std::memchr(source, PCX_PALETTE_MARK, static_cast<size_t>(end - source)));
  if (mark) {
    size_t available = static_cast<size_t>(end - (mark + 1));
    size_t count = available < PCX_PALETTE_BYTES ? available : PCX_PALETTE_BYTES;
    for (size_t i = 0; i < count; ++i) image->palette[i] = static_cast<uint8_t>(mark[1 + i] >> 2);
  }

  far_free(data);
  image->pixels = pixels;
  image->width = static_cast<uint16_t>(width);
  image->height = static_cast<uint16_t>(height);
  return 0;
}

ErrorCode load_pcx(const char* path, Image* image) {
  int16_t file = dos_open_data(path);
  if (file < 0) return ERR_FILE;
  int32_t length = dos_length(file);
  int16_t result = length < 0 ? 1 : decode_pcx(file, image, static_cast<uint32_t>(length));
  dos_close(file);
  return result ? ERR_FILE : ERR_NONE;
}
