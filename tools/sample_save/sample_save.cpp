// Builds samples/SAMPLE.SAV, the save game that the editor is tried on, from
// the readable table in sample.txt.
//
//   plim_sample_save TABLE OUT
//
// The file starts as zeros and each line of the table writes its bytes:
//
//   size N                           the file's length (at least 928)
//   text OFFSET "TEXT"               the characters, no terminator
//   words OFFSET V ...               16-bit little-endian words
//   bytes OFFSET HH ...              bytes in hex
//   territory T W0 OWNER PEASANTS CASTLE KNIGHTS FOOTMEN BOWMEN CATAPULTS
//                                    the record at 240 + 16 T and its copy
//                                    at 640 + 16 T
//   knight N KNIGHTS FOOTMEN BOWMEN CATAPULTS W8 HOME STRENGTH CHARISMA
//          HONOR LUCK GOLD ARMY_AT B24 B25 B26 B27
//                                    the record at 44 + 28 N
//   slot0 W0 W2 W4 W6 B24 B25 B26 B27
//                                    slot 0 at 44; its words +8 .. +22 are
//                                    knight 1's home castle, +10 and +12 .. +22
//
// Slot 0 thus holds what the editor shows and saves for knight 1, so opening
// and accepting knight 1 leaves the file as it is. No byte may be written
// twice, and every record must be given: the tool refuses the table otherwise.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/art_common/art.h"

namespace {

constexpr int TERRITORIES = 18;
constexpr int KNIGHTS = 5;
constexpr size_t MIN_SIZE = 928;

struct Image {
  std::vector<uint8_t> bytes;
  std::vector<int> written_by;   // line that wrote each byte, 0 for none
  std::string path;
  bool ok = true;

  void put(size_t offset, uint8_t value, int line) {
    if (offset >= bytes.size()) {
      std::fprintf(stderr, "%s:%d: byte %zu lies past the end of the file\n", path.c_str(), line, offset);
      ok = false;
      return;
    }
    if (written_by[offset]) {
      std::fprintf(stderr, "%s:%d: byte %zu was already written by line %d\n", path.c_str(), line, offset,
                   written_by[offset]);
      ok = false;
      return;
    }
    written_by[offset] = line;
    bytes[offset] = value;
  }
  void put_word(size_t offset, int value, int line) {
    put(offset, static_cast<uint8_t>(value & 0xFF), line);
    put(offset + 1, static_cast<uint8_t>((value >> 8) & 0xFF), line);
  }
};

bool parse_word(const std::string& text, int& value) {
  return art::parse_int(text, value) && value >= -32768 && value <= 65535;
}

bool parse_byte(const std::string& text, uint8_t& value) {
  if (text.size() != 2) return false;
  char* end = nullptr;
  long v = std::strtol(text.c_str(), &end, 16);
  if (!end || *end != '\0' || v < 0 || v > 255) return false;
  value = static_cast<uint8_t>(v);
  return true;
}

// The quoted text of a "text" line, read from the raw line so that its
// spaces survive.
bool quoted(const std::string& raw, std::string& out) {
  size_t a = raw.find('"'), b = raw.rfind('"');
  if (a == std::string::npos || b == a) return false;
  out = raw.substr(a + 1, b - a - 1);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (!toolkit::has_arguments(argc, 2, "plim_sample_save TABLE OUT")) return toolkit::TOOL_FAILED;
  const std::string path = argv[1];
  std::vector<art::Line> lines;
  if (!art::read_lines(path, lines)) return toolkit::TOOL_FAILED;
  std::vector<std::string> raw;
  {
    FILE* f = std::fopen(path.c_str(), "r");
    if (!f) return toolkit::TOOL_FAILED;
    char buffer[1024];
    while (std::fgets(buffer, sizeof buffer, f)) raw.emplace_back(buffer);
    std::fclose(f);
  }

  Image image;
  image.path = path;
  std::vector<int> knight1(12, 0);   // knight 1's words +0 .. +22, for slot 0
  std::vector<std::string> slot0_line;
  int slot0_number = 0;
  std::vector<int> territories_seen(TERRITORIES, 0), knights_seen(KNIGHTS + 1, 0);
  auto fail = [&](const art::Line& line, const char* why) {
    std::fprintf(stderr, "%s:%d: %s\n", path.c_str(), line.number, why);
    return toolkit::TOOL_FAILED;
  };

  for (const art::Line& line : lines) {
    const auto& w = line.words;
    const std::string& op = w[0];
    if (op == "size") {
      int n = 0;
      if (w.size() != 2 || !art::parse_int(w[1], n) || n < static_cast<int>(MIN_SIZE) || n > 65536)
        return fail(line, "size N, N at least 928");
      if (!image.bytes.empty()) return fail(line, "size given twice");
      image.bytes.assign(static_cast<size_t>(n), 0);
      image.written_by.assign(static_cast<size_t>(n), 0);
      continue;
    }
    if (image.bytes.empty()) return fail(line, "the table must start with size");
    int offset = 0;
    if (op == "text") {
      std::string text;
      // The words were split at '#', so the raw line is read up to the closing quote.
      if (w.size() < 3 || !art::parse_int(w[1], offset) || offset < 0 ||
          !quoted(raw[static_cast<size_t>(line.number - 1)], text))
        return fail(line, "text OFFSET \"TEXT\"");
      for (size_t i = 0; i < text.size(); ++i) image.put(static_cast<size_t>(offset) + i, static_cast<uint8_t>(text[i]), line.number);
    } else if (op == "words" || op == "bytes") {
      if (w.size() < 3 || !art::parse_int(w[1], offset) || offset < 0) return fail(line, "words|bytes OFFSET ...");
      for (size_t i = 2; i < w.size(); ++i) {
        if (op == "words") {
          int v = 0;
          if (!parse_word(w[i], v)) return fail(line, "a word is -32768..65535");
          image.put_word(static_cast<size_t>(offset) + 2 * (i - 2), v, line.number);
        } else {
          uint8_t v = 0;
          if (!parse_byte(w[i], v)) return fail(line, "a byte is two hex digits");
          image.put(static_cast<size_t>(offset) + (i - 2), v, line.number);
        }
      }
    } else if (op == "territory") {
      int v[9];
      if (w.size() != 10) return fail(line, "territory T W0 OWNER PEASANTS CASTLE KNIGHTS FOOTMEN BOWMEN CATAPULTS");
      for (int i = 0; i < 9; ++i)
        if (!parse_word(w[static_cast<size_t>(i + 1)], v[i])) return fail(line, "a word is -32768..65535");
      if (v[0] < 0 || v[0] >= TERRITORIES) return fail(line, "territory 0..17");
      if (v[2] < -1 || v[2] > 4) return fail(line, "owner -1..4");
      if (territories_seen[static_cast<size_t>(v[0])]++) return fail(line, "territory given twice");
      for (size_t base : {240u, 640u})
        for (int i = 0; i < 8; ++i)
          image.put_word(base + 16 * static_cast<size_t>(v[0]) + 2 * static_cast<size_t>(i), v[i + 1], line.number);
    } else if (op == "knight") {
      int v[13];
      uint8_t tail[4];
      if (w.size() != 18)
        return fail(line, "knight N KNIGHTS FOOTMEN BOWMEN CATAPULTS W8 HOME STRENGTH CHARISMA HONOR LUCK GOLD ARMY_AT B24..B27");
      for (int i = 0; i < 13; ++i)
        if (!parse_word(w[static_cast<size_t>(i + 1)], v[i])) return fail(line, "a word is -32768..65535");
      for (int i = 0; i < 4; ++i)
        if (!parse_byte(w[static_cast<size_t>(i + 14)], tail[i])) return fail(line, "a byte is two hex digits");
      if (v[0] < 1 || v[0] > KNIGHTS) return fail(line, "knight 1..5");
      if (v[6] < 0 || v[6] >= TERRITORIES || v[12] < 0 || v[12] >= TERRITORIES)
        return fail(line, "home castle and army location are territories 0..17");
      if (knights_seen[static_cast<size_t>(v[0])]++) return fail(line, "knight given twice");
      size_t base = 44 + 28 * static_cast<size_t>(v[0]);
      for (int i = 0; i < 12; ++i) image.put_word(base + 2 * static_cast<size_t>(i), v[i + 1], line.number);
      for (int i = 0; i < 4; ++i) image.put(base + 24 + static_cast<size_t>(i), tail[i], line.number);
      if (v[0] == 1)
        for (int i = 0; i < 12; ++i) knight1[static_cast<size_t>(i)] = v[i + 1];
    } else if (op == "slot0") {
      if (w.size() != 9) return fail(line, "slot0 W0 W2 W4 W6 B24..B27");
      if (slot0_number) return fail(line, "slot0 given twice");
      slot0_line = w;
      slot0_number = line.number;
    } else {
      return fail(line, "unknown line");
    }
  }
  if (image.bytes.empty()) {
    std::fprintf(stderr, "%s: no size given\n", path.c_str());
    return toolkit::TOOL_FAILED;
  }
  for (int t = 0; t < TERRITORIES; ++t)
    if (!territories_seen[static_cast<size_t>(t)]) {
      std::fprintf(stderr, "%s: territory %d is missing\n", path.c_str(), t);
      return toolkit::TOOL_FAILED;
    }
  for (int n = 1; n <= KNIGHTS; ++n)
    if (!knights_seen[static_cast<size_t>(n)]) {
      std::fprintf(stderr, "%s: knight %d is missing\n", path.c_str(), n);
      return toolkit::TOOL_FAILED;
    }
  if (!slot0_number) {
    std::fprintf(stderr, "%s: slot0 is missing\n", path.c_str());
    return toolkit::TOOL_FAILED;
  }

  // Slot 0: its own words, then the ones it shares with knight 1. +8 is the
  // home castle the editor shows for him, +10 what it copies into his +10.
  for (int i = 0; i < 4; ++i) {
    int v = 0;
    if (!parse_word(slot0_line[static_cast<size_t>(i + 1)], v)) {
      std::fprintf(stderr, "%s:%d: a word is -32768..65535\n", path.c_str(), slot0_number);
      return toolkit::TOOL_FAILED;
    }
    image.put_word(44 + 2 * static_cast<size_t>(i), v, slot0_number);
  }
  image.put_word(44 + 8, knight1[5], slot0_number);
  image.put_word(44 + 10, knight1[5], slot0_number);   // so saving him keeps his own +10
  for (int i = 6; i < 12; ++i) image.put_word(44 + 2 * static_cast<size_t>(i), knight1[static_cast<size_t>(i)], slot0_number);
  for (int i = 0; i < 4; ++i) {
    uint8_t b = 0;
    if (!parse_byte(slot0_line[static_cast<size_t>(i + 5)], b)) {
      std::fprintf(stderr, "%s:%d: a byte is two hex digits\n", path.c_str(), slot0_number);
      return toolkit::TOOL_FAILED;
    }
    image.put(44 + 24 + static_cast<size_t>(i), b, slot0_number);
  }
  if (!image.ok) return toolkit::TOOL_FAILED;
  return toolkit::write_file(argv[2], image.bytes) ? 0 : toolkit::TOOL_FAILED;
}
