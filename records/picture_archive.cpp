// Reading the game's pictures apart from any dialog: the run-length
// decoder, the palette file and the TGA name.
#include "records/picture_archive.h"

#include <cstring>

#include "platform/dos/dosfile.h"

namespace {

constexpr uint32_t MAX_PAIR_BYTES = 76800;

uint8_t row_buffer[PICTURE_WIDTH];

// Reads the next chunk; what the file does not fill reads as (0, 0) pairs,
// which add no pixel, so a short file gives the same rows on every run.
void fill_chunk(const PictureSource& source) {
  uint16_t got = dos_read(source.file, source.chunk, PICTURE_CHUNK_SIZE);
  if (got < PICTURE_CHUNK_SIZE) std::memset(source.chunk + got, 0, PICTURE_CHUNK_SIZE - got);
}

}  // namespace

const uint8_t tga_header[TGA_HEADER_SIZE] = {0x00, 0x01, 0x01, 0x00, 0x00, 0x00, 0x01, 0x18, 0x00,
                                             0x00, 0x00, 0x00, 0x40, 0x01, 0xF0, 0x00, 0x08, 0x00};

void decode_picture_source(const PictureSource& source, RowSink sink) {
  fill_chunk(source);
  uint16_t column = 0;
  int16_t row = PICTURE_HEIGHT - 1;
  uint16_t position = 0;
  for (uint32_t consumed = 0; consumed < MAX_PAIR_BYTES; consumed += 2) {
    uint8_t colour = source.chunk[position];
    uint8_t run = source.chunk[position + 1];
    for (uint8_t i = 0; i < run && row >= 0; ++i) {
      row_buffer[column++] = colour;
      if (column == PICTURE_WIDTH) {
        sink(row, row_buffer);
        column = 0;
        --row;
      }
    }
    if (row < 0) break;
    position += 2;
    if (position == PICTURE_CHUNK_SIZE) {
      fill_chunk(source);
      position = 0;
    }
  }
}

bool load_palette_file(const char* path, uint8_t palette[PALETTE_SIZE]) {
  std::memset(palette, 0, PALETTE_SIZE);
  int16_t file = dos_open_data(path);
  if (file < 0) return false;
  dos_read(file, palette, PALETTE_SIZE);
  dos_close(file);
  return true;
}

void tga_file_name(const char* picture, char name[16]) {
  std::strcpy(name, "PLIM");
  const char* dot = std::strchr(picture, '.');
  if (dot) std::strncat(name, dot + 1, 3);
  for (char* p = name + 4; *p; ++p) {
    uint8_t c = static_cast<uint8_t>(*p);
    if (c < 32 || c == 127 || c == '\\' || c == '/' || c == ':') *p = '_';
  }
  std::strcat(name, ".TGA");
}
