// The game's pictures, PLIM_DAT.*, read without any screen: where they are,
// the run-length decoder, the palette, and the name and header of the TGA
// file a picture is saved as. The picture dialog and the command-line tool
// both read them through these, with the same limits.
//
// A picture is a bare stream of (colour, run length) byte pairs filling
// 320 x 240 pixels, bottom row first. The decoder hands each finished row to
// a sink, so the picture is never held whole in memory.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr uint16_t PICTURE_WIDTH = 320;
constexpr int16_t PICTURE_HEIGHT = 240;
constexpr uint16_t PICTURE_NAME_SLOT = 13;     // an 8.3 name and its terminator
// The dialog keeps the names in one block of at most 65,535 bytes.
constexpr uint16_t MAX_PICTURES = 65535 / PICTURE_NAME_SLOT;
constexpr uint16_t PICTURE_CHUNK_SIZE = 8000;
constexpr uint16_t PALETTE_SIZE = 768;
constexpr const char* PICTURE_PALETTE_PATH = "plimgfx\\plim.pal";
constexpr uint16_t TGA_HEADER_SIZE = 18;
extern const uint8_t tga_header[TGA_HEADER_SIZE];

using RowSink = void (*)(int16_t row, const uint8_t* pixels);

constexpr const char* PICTURE_PATTERN = "plim_dat.*";   // in the game's folder

// An open picture: its file and a chunk buffer of PICTURE_CHUNK_SIZE bytes
// that its pairs are read into. The caller opens and releases both.
struct PictureSource {
  int16_t file;
  uint8_t* chunk;
};
// Decodes the picture from its start, giving sink each row from the bottom
// (239) up; rows that the pairs never reach are not given.
void decode_picture_source(const PictureSource& source, RowSink sink);

// Reads the 768-byte palette, three 8-bit values per colour in red, green,
// blue order; false when the file can't be opened. Bytes the file lacks read
// as 0. The palette is the program's own data, found in the installed data
// folder too.
bool load_palette_file(const char* path, uint8_t palette[PALETTE_SIZE]);
// The TGA name: "PLIM", the extension's first three characters, ".TGA". A
// name without an extension gives PLIM.TGA. The name comes from the disk, so a
// character that would make it a path, or a control byte, becomes '_'.
void tga_file_name(const char* picture, char name[16]);
