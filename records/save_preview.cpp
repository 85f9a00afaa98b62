// A save's summary and its owners map (see save_preview.h).
#include "records/save_preview.h"

#include <cstring>
#include <iterator>

#include "platform/dos/dosfile.h"

namespace {

// Reads a save into a SaveSummary and paints a map of its territories by owner. read_save_summary
// takes the records and notes whether anything in them is odd; load_map_picture decodes the PCX
// map to one byte a pixel. render_owners_map joins the two, using pixel values as territory
// numbers. The picture holds nothing of any save, so one loaded map can serve many summaries.
constexpr uint16_t PCX_HEADER_BYTES = 128;
constexpr uint8_t PCX_RUN_CODE = 0xC0;
constexpr uint32_t MAP_FILE_LIMIT = 256 * 1024;

uint16_t word_at(const uint8_t* b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }

// Plain number fields are passed over; the other kinds must hold a value that their kind allows.
template <class Record, size_t N>
bool fields_allowed(const Record& record, const RecordField<Record> (&fields)[N]) {
  for (const RecordField<Record>& field : fields)
    if (field.kind != FIELD_NUMBER && !field_value_allowed(field.kind, record.*(field.member))) return false;
  return true;
}

// Each territory is stored twice, and the first pair that differs settles it. A copy that runs
// past the file's end stops the comparison and does not count as a difference.
bool copies_differ(const SaveFile& save, uint64_t length) {
  for (int16_t t = 0; t < TERRITORY_COUNT; ++t) {
    if (territory_copy_offset(t) + TERRITORY_SIZE > length) break;
    uint8_t first[TERRITORY_SIZE], second[TERRITORY_SIZE];
    dos_seek(save.handle(), territory_offset(t));
    dos_read(save.handle(), first, TERRITORY_SIZE);
    dos_seek(save.handle(), territory_copy_offset(t));
    dos_read(save.handle(), second, TERRITORY_SIZE);
    if (std::memcmp(first, second, TERRITORY_SIZE) != 0) return true;
  }
  return false;
}

}  // namespace

int32_t SaveSummary::army(int16_t n) const {
  const KnightRecord& k = knights[n];
  return int32_t(k.knights) + k.footmen + k.bowmen + k.catapults;
}

// False only when the file cannot be opened. A short or foreign file still gives true, so callers
// must look at kind and odd.
bool read_save_summary(const char* path, SaveSummary* summary) {
  *summary = SaveSummary{};
  SaveFile save;
  if (!save.open(path, DOS_READ)) return false;
  int32_t length = dos_length(save.handle());
  summary->length = length < 0 ? 0 : uint64_t(length);
  summary->kind = classify_save_file(save.handle());
  bool odd = summary->length < SAVE_RECORDS_END;
  RecordRead read;
  for (int16_t t = 0; t < TERRITORY_COUNT; ++t) {
    read_territory(save, t, summary->territories[t], read);
    odd = odd || !fields_allowed(summary->territories[t], territory_fields);
  }
  for (int16_t n = FIRST_KNIGHT; n <= LAST_KNIGHT; ++n) {
    read_knight(save, n, summary->knights[n], read);
    odd = odd || !fields_allowed(summary->knights[n], knight_fields);
  }
  summary->odd = odd || copies_differ(save, summary->length);
  return true;
}

bool load_map_picture(MapPicture* map) {
  *map = MapPicture{};
  int16_t file = dos_open_data(MAP_PICTURE_PATH);
  if (file < 0) return false;
  int32_t length = dos_length(file);
  // An unknown length or one over the limit leaves the buffer empty, which the size check after
  // the reading refuses.
  std::vector<uint8_t> bytes(length > 0 && uint32_t(length) <= MAP_FILE_LIMIT ? size_t(length) : 0);
  size_t got = 0;
  while (got < bytes.size()) {
    // The count is 16 bits wide, so longer files come in pieces: 70000 bytes as 32768, 32768 and
    // 4464.
    uint16_t n = dos_read(file, bytes.data() + got, uint16_t(std::min<size_t>(bytes.size() - got, 32768)));
    if (n == 0) break;
    got += n;
  }
  dos_close(file);
  if (got < PCX_HEADER_BYTES || got != bytes.size()) return false;
  const uint8_t* b = bytes.data();
  uint16_t x_min = word_at(b, 4), y_min = word_at(b, 6), x_max = word_at(b, 8), y_max = word_at(b, 10);
  uint16_t line_bytes = word_at(b, 66);
  if (b[0] != 0x0A || x_max < x_min || y_max < y_min) return false;
  // Both edges belong to the window: 0 to 319 is 320 pixels.
  uint32_t width = uint32_t(x_max) - x_min + 1, height = uint32_t(y_max) - y_min + 1;
  // A line may be padded beyond the width, but a shorter one would make the memcpy below read past
  // its buffer.
  if (width > OWNERS_MAP_MAX_WIDTH || height > OWNERS_MAP_MAX_HEIGHT || line_bytes < width) return false;

  map->pixels.assign(size_t(width) * height, 0);
  std::vector<uint8_t> line(line_bytes);
  size_t at = PCX_HEADER_BYTES;
  for (uint32_t row = 0; row < height; ++row) {
    // Cleared so that data ending early leaves zeros, not the row above.
    std::fill(line.begin(), line.end(), 0);
    for (size_t filled = 0; filled < line_bytes && at < got;) {
      uint8_t code = b[at++];
      size_t repeat = 1;
      // Two top bits set mark a run, with its length in the low six: 0xC5 0x07 is five pixels of
      // 7. What a run has left at the line's end is dropped.
      if ((code & PCX_RUN_CODE) == PCX_RUN_CODE) {
        if (at == got) break;
        repeat = code & ~PCX_RUN_CODE;
        code = b[at++];
      }
      for (; repeat > 0 && filled < line_bytes; --repeat) line[filled++] = code;
    }
    std::memcpy(map->pixels.data() + size_t(row) * width, line.data(), width);
  }
  map->width = uint16_t(width);
  map->height = uint16_t(height);
  return true;
}

// The table is shifted by one, so owner 0 has slot 1; owners out of range share slot 0.
uint8_t owner_colour(int16_t owner) {
  return owner >= OWNER_NONE && owner <= LAST_OWNER ? OWNER_COLOURS[owner + 1] : OWNER_COLOURS[0];
}

bool territory_differs(const SaveSummary& a, const SaveSummary& b, int16_t t) {
  const TerritoryRecord &x = a.territories[t], &y = b.territories[t];
  for (const TerritoryField& field : territory_fields)
    if (x.*(field.member) != y.*(field.member)) return true;
  return x.word0 != y.word0;
}

// The caller's buffer needs stride bytes for each row, and stride must be at least the map's
// width. With compare given, unchanged territories get OWNERS_MAP_SAME in place of their owner's
// colour.
void render_owners_map(const MapPicture& map, const SaveSummary& save, const SaveSummary* compare, uint8_t* out,
                       uint16_t stride) {
  uint8_t colours[TERRITORY_COUNT];
  for (int16_t t = 0; t < TERRITORY_COUNT; ++t) {
    bool same = compare && !territory_differs(save, *compare, t);
    colours[t] = same ? OWNERS_MAP_SAME : owner_colour(save.territories[t].owner);
  }
  for (uint16_t y = 0; y < map.height; ++y)
    for (uint16_t x = 0; x < map.width; ++x) {
      uint8_t c = map.pixels[size_t(y) * map.width + x];
      uint8_t& to = out[size_t(y) * stride + x];
      if (c >= MAP_FIRST_TERRITORY_COLOUR && c < MAP_FIRST_TERRITORY_COLOUR + TERRITORY_COUNT)
        to = colours[c - MAP_FIRST_TERRITORY_COLOUR];
      else
        to = c == 0 ? OWNERS_MAP_OUTSIDE : OWNERS_MAP_LINES;
    }
}
