// Builds docs/save-format.md: the prose of save-format.md.in with its tables
// filled in from the records layer, the one field table and the places it
// gives each field, so that the document says what the program reads and
// writes and cannot drift from it (the tools.current.save_format test).
//
//   plim_save_format TEMPLATE OUT
//
// Each @NAME@ line of the template is replaced by its table; an unknown name,
// or one that is missing, refuses the template.
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "plimtool/save.h"
#include "records/records.h"
#include "records/save_kind.h"
#include "records/sound_archive.h"

namespace {

using plimtool::FieldRef;

// Offsets are printed in decimal throughout the tables; `span` and the `place` lambda of
// `slot0_table` build their cells from this.
std::string at(uint32_t offset) { return std::to_string(offset); }

// The range is printed with both ends included, so `span(44, 28)` gives "44..71", while a count of
// 1 gives the bare offset. The count must be at least 1, since the last byte is computed as first
// + count - 1.
std::string span(uint32_t first, uint32_t count) {
  return count == 1 ? at(first) : at(first) + ".." + at(first + count - 1);
}

// The link targets are plain text here, so the template's headings must match them; nothing in
// this program checks that. A kind added to `FieldKind` falls into the default and is described as
// "any word" until it gets its own case.
std::string kind_text(FieldKind kind) {
  switch (kind) {
    case FIELD_OWNER: return "owner: -1 none, 0..4 a knight (see [Owners](#owners))";
    case FIELD_TERRITORY: return "territory index 0..17 (see [Territories](#the-territories))";
    default: return "any word";
  }
}

// One record kind's words in the order of their offsets: the table's fields,
// and the words between them that nothing interprets.
template <class Field, size_t N>
std::string record_table(const Field (&fields)[N], uint16_t size, uint16_t words_end, const char* tail_note) {
  // The field count N is deduced from the array, so a field added to the table appears without a
  // change here. `size` is the whole record and `words_end` the offset where its 16-bit words
  // stop; both callers pass them as constants.
  std::ostringstream out;
  out << "| Offset | Width | Sign | Field | Values | Edited |\n|---|---|---|---|---|---|\n";
  // Walking by offset rather than by field puts the rows in file order whatever the order of the
  // table, and exposes the gaps. Only multiples of `FIELD_SIZE` are visited, so a field at any
  // other offset would get no row.
  for (uint16_t offset = 0; offset < words_end; offset += FIELD_SIZE) {
    const Field* field = nullptr;
    for (const Field& f : fields)
      if (f.offset == offset) field = &f;
    if (!field) {
      out << "| " << offset << " | 2 | signed | *not interpreted* | kept as read | no |\n";
      continue;
    }
    out << "| " << offset << " | 2 | signed | `" << field->name << "` | " << kind_text(field->kind) << " | "
        << (field->read_only ? "no (shown only)" : "yes") << " |\n";
  }
  // Bytes after the last word share one row. With a size of 28 and words ending at 24 it reads
  // "24..27" and length 4. The territory record passes the same value for both, so it gets no such
  // row and its empty note is not used.
  if (words_end < size)
    out << "| " << span(words_end, size - words_end) << " | " << (size - words_end) << " | bytes | *not interpreted* | "
        << tail_note << " | no |\n";
  return out.str();
}

// Rows are half-open ranges, and each row ends where the next begins, so together they cover the
// file from 0 to `SAVE_RECORDS_END`. Keep that chain when adding a region, and keep each one
// non-empty for `span`.
std::string layout_table() {
  // The offset of the record one past the last is the end of the block. With knights at 44 + 28 N
  // the block ends at 212, and with 18 territories at 240 + 16 T the first copies end at 528.
  const uint32_t knights_end = knight_offset(LAST_KNIGHT + 1), territories_end = territory_offset(TERRITORY_COUNT);
  struct Row {
    uint32_t first, end;
    std::string what;
  } rows[] = {
      {0, SLOT0_OFFSET, "*not interpreted*"},
      {SLOT0_OFFSET, knight_offset(FIRST_KNIGHT), "slot 0 (see [Knight 1 and slot 0](#knight-1-and-slot-0))"},
      {knight_offset(FIRST_KNIGHT), knights_end,
       "knights 1..5, " + std::to_string(KNIGHT_SIZE) + " bytes each (see [The knight record](#the-knight-record))"},
      {knights_end, TERRITORY_OFFSET, "*not interpreted*"},
      {TERRITORY_OFFSET, territories_end,
       "territories 0..17, first copies, " + std::to_string(TERRITORY_SIZE) +
           " bytes each (see [The territory record](#the-territory-record))"},
      {territories_end, TERRITORY_COPY_OFFSET, "*not interpreted*"},
      {TERRITORY_COPY_OFFSET, SAVE_RECORDS_END, "territories 0..17, second copies"},
  };
  std::ostringstream out;
  out << "| Bytes | Length | What |\n|---|---|---|\n";
  for (const Row& r : rows) out << "| " << span(r.first, r.end - r.first) << " | " << (r.end - r.first) << " | " << r.what << " |\n";
  // This row stands outside `rows` because it has no end from which a span or a length could be
  // worked out.
  out << "| " << SAVE_RECORDS_END << " on | any | *not interpreted* (a save may be longer; nothing past the records is read) |\n";
  return out.str();
}

// The path column is built with `plimtool::name_key`, so the document follows that function if the
// spelling of keys changes. Both copies of a territory share one path; territory 1, for instance,
// lies at 256..271 and again at 656..671.
std::string territory_places() {
  std::ostringstream out;
  out << "| Index | Name | Path | First copy | Second copy |\n|---|---|---|---|---|\n";
  for (int16_t t = 0; t < TERRITORY_COUNT; ++t)
    out << "| " << t << " | " << territory_names[t] << " | `territory." << plimtool::name_key(territory_names[t])
        << "` | " << span(territory_offset(t), TERRITORY_SIZE) << " | " << span(territory_copy_offset(t), TERRITORY_SIZE)
        << " |\n";
  return out.str();
}

// `owner_names` starts with the entry for no owner, so knight n is simply entry n. His value in an
// owner field is one lower, because `OWNER_NONE` is -1: knight 1 is owner 0 and knight 5 is owner
// 4.
std::string knight_places() {
  std::ostringstream out;
  out << "| Number | Name | Path | Bytes | Owner value |\n|---|---|---|---|---|\n";
  for (int16_t n = FIRST_KNIGHT; n <= LAST_KNIGHT; ++n)
    out << "| " << n << " | " << owner_names[n] << " | `knight." << plimtool::name_key(owner_names[n]) << "` | "
        << span(knight_offset(n), KNIGHT_SIZE) << " | " << (n + OWNER_NONE) << " |\n";
  return out.str();
}

// Owner values start at -1, so subtracting `OWNER_NONE` turns them into indexes: -1 becomes entry
// 0 and 4 becomes entry 5.
std::string owners() {
  std::ostringstream out;
  out << "| Value | Owner | Name in plimtool |\n|---|---|---|\n";
  for (int16_t v = OWNER_NONE; v <= LAST_OWNER; ++v)
    out << "| " << v << " | " << owner_names[v - OWNER_NONE] << " | `" << plimtool::name_key(owner_names[v - OWNER_NONE])
        << "` |\n";
  return out.str();
}

// Where each of knight 1's fields is read from and written to, as the
// records layer places them; only the fields whose places are not simply
// the knight's own word.
std::string slot0_table() {
  const uint32_t own = knight_offset(FIRST_KNIGHT);
  // An offset is shown relative to the record that holds it, followed by its absolute bytes. Slot
  // 0 lies directly before knight 1, so one comparison decides: with records at 44 and 72, byte 52
  // is "slot 0 +8" and byte 80 is "knight 1 +8". It suits only ranges inside these two records.
  auto place = [&](const ByteRange& r) {
    std::string where = r.first >= own ? "knight 1 +" + at(r.first - own) : "slot 0 +" + at(r.first - SLOT0_OFFSET);
    return where + " (" + span(r.first, r.count) + ")";
  };
  std::ostringstream out;
  out << "| Field | Read from | Written to, in order |\n|---|---|---|\n";
  for (const KnightField& field : knight_fields) {
    FieldPlaces places = knight_field_places(FIRST_KNIGHT, field);
    // A field is left out only when it has a single write and both its read and that write are at
    // its own offset in knight 1. One that is read from his word but also written to slot 0 stays
    // in.
    if (places.written_count == 1 && places.read_from.first == own + field.offset &&
        places.written_to[0].first == own + field.offset)
      continue;
    std::string written;
    // The order of `written_to` is kept, since the column promises the order of the writes.
    for (uint8_t w = 0; w < places.written_count; ++w) written += (w ? ", then " : "") + place(places.written_to[w]);
    out << "| `" << field.name << "` | " << place(places.read_from) << " | " << written << " |\n";
  }
  return out.str();
}

// Only the streamed constants follow the records layer. The wording around them, such as "twice"
// and the range of a word, is fixed text.
std::string numbers() {
  std::ostringstream out;
  out << "| Name | Value |\n|---|---|\n"
      << "| Records end (shortest save) | " << SAVE_RECORDS_END << " bytes |\n"
      << "| Territory record | " << TERRITORY_SIZE << " bytes, " << TERRITORY_COUNT << " of them, twice |\n"
      << "| Knight record | " << KNIGHT_SIZE << " bytes, slot 0 and knights " << FIRST_KNIGHT << ".." << LAST_KNIGHT << " |\n"
      << "| Word | " << FIELD_SIZE << " bytes, little-endian, signed (-32768..32767) |\n";
  return out.str();
}

// The not-a-save rule, in the order it is tried, with its numbers from
// records/save_kind.h.
std::string not_a_save_table() {
  // The entry size, pixel total, length limits and text percentage come from constants. The
  // signatures and the other bounds are literal text, so a change to how a kind is recognised must
  // be repeated here by hand, as must a change in the order of the rules.
  std::ostringstream out;
  out << "| Kind | The file ... |\n|---|---|\n"
      << "| picture | begins `89 50 4E 47 0D 0A 1A 0A` (PNG), `GIF87a` or `GIF89a`, or `FF D8 FF` (JPEG) |\n"
      << "| picture | is PCX: byte 0 is `0A`, byte 1 is 0 or 2..5, byte 2 is 1, byte 3 is 1, 2, 4 or 8, and the "
         "window's right (word at 8) and bottom (10) are not less than its left (4) and top (6) |\n"
      << "| picture | is BMP: begins `BM`, the 32-bit word at 2 is the file's length and the one at 6 is 0 |\n"
      << "| picture | is TGA: byte 1 is 0 or 1; byte 2 is 1, 2, 3, 9, 10 or 11; bits 6 and 7 of byte 17 are 0; "
         "byte 16 is 8, 15, 16, 24 or 32; width (12) and height (14) are not 0; with byte 1 = 1 a colour map of at "
         "least one entry (word at 5) of 15, 16, 24 or 32 bits (byte 7), with byte 1 = 0 bytes 3..7 are 0 and the "
         "type is not 1 or 9; an uncompressed one (types 1..3) is at least 18 + byte 0 + the map + width x height x "
         "its bytes per pixel long, a compressed one longer than 18 + byte 0 + the map |\n"
      << "| archive | begins `PK 03 04`, `PK 05 06` (zip) or `1F 8B` (gzip) |\n"
      << "| archive | is the game's PLIM.SND: the word at 0 (entries) is not 0, 2 + " << SOUND_ENTRY_SIZE
      << " x entries is at most the length, and the 32-bit word at 10 (the first entry's offset) is 2 + "
      << SOUND_ENTRY_SIZE << " x entries |\n"
      << "| archive | is one of the game's PLIM_DAT.*: an even length, and its odd bytes (the runs of its colour "
         "and run pairs) are never 0 and add up to exactly " << PICTURE_STREAM_PIXELS << " at the file's end |\n"
      << "| program | begins `7F 45 4C 46` (ELF), `#!/` or `#! /`; or `MZ` with the word at 2 below 512, the word "
         "at 4 not 0 and the word at 8 at least 2 |\n"
      << "| length | is shorter than " << SAVE_LENGTHS.first << " bytes (the records' end) or longer than "
      << SAVE_LENGTHS.last << " |\n"
      << "| text | has no byte 0, and at least " << TEXT_SHARE_PERCENT
      << "% of its bytes are printable ASCII (20..7E), tab, LF, CR or FF, or part of a well-formed UTF-8 sequence "
         "of two to four bytes (lead C2..F4) |\n";
  return out.str();
}

}  // namespace

// Exit status 2 means wrong usage and 1 a template or output that failed, each with a message on
// stderr.
int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: plim_save_format TEMPLATE OUT\n");
    return 2;
  }
  // The map holds functions, so a table is built only when its placeholder is met. The two record
  // tables need lambdas because `record_table` is a template that takes arguments.
  const std::map<std::string, std::function<std::string()>> tables = {
      {"@NUMBERS@", numbers},
      {"@LAYOUT@", layout_table},
      {"@TERRITORY_RECORD@",
       [] { return record_table(territory_fields, TERRITORY_SIZE, TERRITORY_SIZE, ""); }},
      {"@KNIGHT_RECORD@",
       [] { return record_table(knight_fields, KNIGHT_SIZE, KNIGHT_TAIL, "kept as read"); }},
      {"@TERRITORIES@", territory_places},
      {"@KNIGHTS@", knight_places},
      {"@OWNERS@", owners},
      {"@SLOT0@", slot0_table},
      {"@NOT_A_SAVE@", not_a_save_table},
  };
  std::ifstream in(argv[1]);
  if (!in) {
    std::fprintf(stderr, "plim_save_format: %s: cannot be read\n", argv[1]);
    return 1;
  }
  std::map<std::string, int> used;
  std::string line, text;
  // The document is gathered in memory, so nothing is written until the whole template has been
  // accepted.
  while (std::getline(in, line)) {
    // A placeholder must fill its line exactly: with a space before it or a carriage return after
    // it, the line passes as prose. The length test lets a bare "@" or "@@" through as prose too.
    if (line.size() > 2 && line.front() == '@' && line.back() == '@') {
      auto table = tables.find(line);
      if (table == tables.end()) {
        std::fprintf(stderr, "plim_save_format: %s: no table called %s\n", argv[1], line.c_str());
        return 1;
      }
      // Each table already ends in a newline, so none is added, unlike for the prose below.
      text += table->second();
      // A placeholder may be used more than once; only a count of none is refused later.
      ++used[line];
      continue;
    }
    text += line + "\n";
  }
  // This runs before the output is opened, so a refused template leaves an existing document
  // untouched. The first missing name in the map's sorted order is reported.
  for (const auto& [name, make] : tables)
    if (!used.count(name)) {
      std::fprintf(stderr, "plim_save_format: %s: the template has no %s\n", argv[1], name.c_str());
      return 1;
    }
  // Binary mode keeps the line ends as plain LF on every platform, so the output is the same bytes
  // everywhere.
  std::ofstream out(argv[2], std::ios::binary);
  out << text;
  // Closing flushes the buffer, so the test below catches a late write error as well as a failed
  // open.
  out.close();
  if (!out) {
    std::fprintf(stderr, "plim_save_format: %s: cannot be written\n", argv[2]);
    return 1;
  }
  return 0;
}
