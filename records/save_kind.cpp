// The "plainly not a save" rule (see save_kind.h). Each signature test asks
// for more than a magic number where a save could begin the same way: a save
// begins with its campaign's name, so two letters alone prove nothing.
#include "records/save_kind.h"

#include <cstring>
#include <vector>

#include "platform/dos/dosfile.h"
#include "records/sound_archive.h"

namespace {

uint16_t word(const uint8_t* b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }
uint32_t dword(const uint8_t* b, size_t at) { return uint32_t(word(b, at)) | uint32_t(word(b, at + 2)) << 16; }

bool starts(const uint8_t* b, size_t count, const char* magic, size_t length) {
  return count >= length && std::memcmp(b, magic, length) == 0;
}

// PCX: maker 10, a known version, run-length coding, a known depth, and a
// window that is not inverted.
bool is_pcx(const uint8_t* b, size_t count) {
  if (count < 12 || b[0] != 0x0A || b[2] != 1) return false;
  bool version = b[1] == 0 || (b[1] >= 2 && b[1] <= 5);
  bool depth = b[3] == 1 || b[3] == 2 || b[3] == 4 || b[3] == 8;
  return version && depth && word(b, 8) >= word(b, 4) && word(b, 10) >= word(b, 6);
}

// BMP: "BM" with the file's own length and the reserved words zero.
bool is_bmp(const uint8_t* b, size_t count, uint64_t length) {
  return count >= 10 && b[0] == 'B' && b[1] == 'M' && dword(b, 2) == length && dword(b, 6) == 0;
}

// TGA has no magic number: every field of its 18-byte header must make
// sense, and an uncompressed one must be as long as its pixels.
bool is_tga(const uint8_t* b, size_t count, uint64_t length) {
  if (count < 18) return false;
  uint8_t map_type = b[1], type = b[2], map_bits = b[7], depth = b[16];
  bool known_type = type == 1 || type == 2 || type == 3 || type == 9 || type == 10 || type == 11;
  if (map_type > 1 || !known_type || (b[17] & 0xC0) != 0) return false;
  if (depth != 8 && depth != 15 && depth != 16 && depth != 24 && depth != 32) return false;
  uint16_t width = word(b, 12), height = word(b, 14), map_length = word(b, 5);
  if (width == 0 || height == 0) return false;
  bool mapped = type == 1 || type == 9;
  uint64_t map_bytes = 0;
  if (map_type == 1) {
    if (map_length == 0 || (map_bits != 15 && map_bits != 16 && map_bits != 24 && map_bits != 32)) return false;
    map_bytes = uint64_t(map_length) * ((map_bits + 7) / 8);
  } else if (mapped || word(b, 3) != 0 || map_length != 0 || map_bits != 0) {
    return false;
  }
  uint64_t header = 18 + uint64_t(b[0]) + map_bytes;
  if (type >= 9) return length > header;
  return length >= header + uint64_t(width) * height * ((depth + 7) / 8);
}

// PLIM.SND: an entry count, and the first entry's file right after the
// directory.
bool is_sound_archive(const uint8_t* b, size_t count, uint64_t length) {
  if (count < 14) return false;
  uint16_t entries = word(b, 0);
  uint64_t directory_end = 2 + uint64_t(entries) * SOUND_ENTRY_SIZE;
  return entries > 0 && directory_end <= length && dword(b, 10) == directory_end;
}

// PLIM_DAT.*: (colour, run) pairs with no empty run that fill the picture
// exactly at the file's end. Needs the whole file.
bool is_picture_stream(const uint8_t* b, size_t count, uint64_t length) {
  if (count != length || count < 2 || count % 2 != 0) return false;
  uint32_t pixels = 0;
  for (size_t i = 1; i < count; i += 2) {
    if (b[i] == 0 || pixels >= PICTURE_STREAM_PIXELS) return false;
    pixels += b[i];
  }
  return pixels == PICTURE_STREAM_PIXELS;
}

// MZ: a last page shorter than a page and a header of at least two
// paragraphs, which no campaign name gives.
bool is_mz(const uint8_t* b, size_t count) {
  return count >= 10 && b[0] == 'M' && b[1] == 'Z' && word(b, 2) < 512 && word(b, 4) > 0 && word(b, 8) >= 2;
}

bool is_script(const uint8_t* b, size_t count) {
  return starts(b, count, "#!/", 3) || starts(b, count, "#! /", 4);
}

// The length of the well-formed UTF-8 sequence of two to four bytes at b, or
// 0 when there is none.
size_t utf8_sequence(const uint8_t* b, size_t left) {
  size_t length = b[0] >= 0xC2 && b[0] <= 0xDF ? 2 : b[0] >= 0xE0 && b[0] <= 0xEF ? 3
                : b[0] >= 0xF0 && b[0] <= 0xF4 ? 4 : 0;
  if (length == 0 || length > left) return 0;
  for (size_t i = 1; i < length; ++i)
    if ((b[i] & 0xC0) != 0x80) return 0;
  return length;
}

bool is_text(const uint8_t* b, size_t count) {
  if (count == 0) return false;
  size_t text = 0;
  for (size_t i = 0; i < count;) {
    uint8_t c = b[i];
    if (c == 0) return false;
    if ((c >= 0x20 && c < 0x7F) || c == '\t' || c == '\n' || c == '\r' || c == '\f') {
      ++text;
      ++i;
    } else if (size_t n = utf8_sequence(b + i, count - i)) {
      text += n;
      i += n;
    } else {
      ++i;
    }
  }
  return text * 100 >= uint64_t(count) * TEXT_SHARE_PERCENT;
}

}  // namespace

SaveKind classify_save_bytes(const uint8_t* b, size_t count, uint64_t length) {
  // Only the first bytes count, however many a caller has, so that every
  // reader of a file comes to the same kind.
  if (count > length) count = size_t(length);
  if (count > SAVE_LENGTHS.last) count = SAVE_LENGTHS.last;
  if (starts(b, count, "\x89PNG\r\n\x1A\n", 8) || starts(b, count, "GIF87a", 6) || starts(b, count, "GIF89a", 6) ||
      starts(b, count, "\xFF\xD8\xFF", 3) || is_pcx(b, count) || is_bmp(b, count, length) ||
      is_tga(b, count, length))
    return SAVE_KIND_PICTURE;
  if (starts(b, count, "PK\x03\x04", 4) || starts(b, count, "PK\x05\x06", 4) || starts(b, count, "\x1F\x8B", 2) ||
      is_sound_archive(b, count, length) || is_picture_stream(b, count, length))
    return SAVE_KIND_ARCHIVE;
  if (starts(b, count, "\x7F" "ELF", 4) || is_mz(b, count) || is_script(b, count)) return SAVE_KIND_EXECUTABLE;
  if (length < SAVE_LENGTHS.first || length > SAVE_LENGTHS.last) return SAVE_KIND_LENGTH;
  if (count == length && is_text(b, count)) return SAVE_KIND_TEXT;
  return SAVE_KIND_SAVE;
}

SaveKind classify_save_file(int16_t handle) {
  int32_t length = dos_length(handle);
  if (length < 0) return SAVE_KIND_LENGTH;
  size_t wanted = size_t(length) < SAVE_LENGTHS.last ? size_t(length) : SAVE_LENGTHS.last;
  std::vector<uint8_t> bytes(wanted);
  size_t got = 0;
  if (dos_seek(handle, 0) == 0 && wanted > 0) got = dos_read(handle, bytes.data(), uint16_t(wanted));
  return classify_save_bytes(bytes.data(), got, uint64_t(length));
}

const char* save_kind_text(SaveKind kind, uint64_t length) {
  switch (kind) {
    case SAVE_KIND_SAVE: return "a save";
    case SAVE_KIND_LENGTH: return length < SAVE_LENGTHS.first ? "too short for a save" : "too long for a save";
    case SAVE_KIND_PICTURE: return "a picture";
    case SAVE_KIND_ARCHIVE: return "an archive";
    case SAVE_KIND_EXECUTABLE: return "a program";
    case SAVE_KIND_TEXT: return "text";
  }
  return "not a save";
}
