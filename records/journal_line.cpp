// The history journal's lines: an entry formatted with its CRC, a line parsed
// and checked back into an entry, and a journal's whole text read into its
// trusted entries (see journal_line.h).
#include "records/journal_line.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <utility>

#include "records/crc32.h"

namespace {

constexpr std::string_view HEADER_WORD = "plimedit-journal ";
constexpr std::string_view MARK_WORD = "mark ";
constexpr size_t CRC_DIGITS = 8;

bool unreserved(uint8_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

// Each byte's value as a hex digit, or -1: a look-up, since every range of
// every entry is read through it.
constexpr auto HEX_VALUES = [] {
  std::array<int8_t, 256> values{};
  for (int c = 0; c < 256; ++c)
    values[size_t(c)] = int8_t(c >= '0' && c <= '9' ? c - '0'
                               : c >= 'a' && c <= 'f' ? c - 'a' + 10
                               : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1);
  return values;
}();

int hex_value(char c) { return HEX_VALUES[uint8_t(c)]; }

constexpr char HEX_DIGITS[] = "0123456789abcdef";

void put_hex(std::string& out, const std::vector<uint8_t>& bytes) {
  for (uint8_t b : bytes) {
    out += HEX_DIGITS[b >> 4];
    out += HEX_DIGITS[b & 15];
  }
}

bool take_hex(std::string_view text, std::vector<uint8_t>* out) {
  if (text.empty() || text.size() % 2 != 0) return false;
  out->resize(text.size() / 2);
  uint8_t* at = out->data();
  int bad = 0;   // any digit's -1, checked once the whole range is read
  for (size_t i = 0; i < text.size(); i += 2) {
    int high = hex_value(text[i]), low = hex_value(text[i + 1]);
    bad |= high | low;
    *at++ = uint8_t(high * 16 + low);
  }
  return bad >= 0;
}

template <typename T>
bool take_number(std::string_view text, T* out) {
  if (text.empty() || !(text[0] >= '0' && text[0] <= '9')) return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *out);
  return ec == std::errc() && end == text.data() + text.size();
}

bool take_label(std::string_view text, std::string* out) {
  if (text.empty()) return false;
  out->clear();
  for (size_t i = 0; i < text.size(); i++) {
    if (text[i] == '%') {
      if (i + 2 >= text.size()) return false;
      int high = hex_value(text[i + 1]), low = hex_value(text[i + 2]);
      if (high < 0 || low < 0) return false;
      *out += char(high * 16 + low);
      i += 2;
    } else if (unreserved(uint8_t(text[i]))) {
      *out += text[i];
    } else {
      return false;
    }
  }
  return true;
}

bool program_allowed(std::string_view program) {
  if (program.empty()) return false;
  for (char c : program)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-'))
      return false;
  return true;
}

// The words of a line, one at a time, without a list of them: a journal of a
// thousand entries is parsed on every command.
struct Words {
  std::string_view rest;
  bool done = false;
  explicit Words(std::string_view line) : rest(line) {}
  // The next word ("" between two spaces), or "" once there is none.
  std::string_view next() {
    if (done) return {};
    size_t space = rest.find(' ');
    std::string_view word = rest.substr(0, space);
    if (space == std::string_view::npos) done = true, rest = {};
    else rest.remove_prefix(space + 1);
    return word;
  }
};

// Ends a line with the CRC of what it holds so far, and its newline.
void end_with_crc(std::string& line) {
  uint32_t crc = crc32_of(line);
  line += ' ';
  for (int shift = 28; shift >= 0; shift -= 4) line += HEX_DIGITS[(crc >> shift) & 15];
  line += '\n';
}

// The line's bytes before its CRC, when the CRC is whole and matches them.
bool checked_body(std::string_view line, std::string_view* body) {
  size_t last_space = line.rfind(' ');
  if (last_space == std::string_view::npos || line.size() - last_space - 1 != CRC_DIGITS) return false;
  uint32_t crc = 0;
  for (char c : line.substr(last_space + 1)) {
    int digit = hex_value(c);
    if (digit < 0) return false;
    crc = crc << 4 | uint32_t(digit);
  }
  *body = line.substr(0, last_space);
  return crc32_of(*body) == crc;
}

}  // namespace

const char* journal_message(int16_t code) {
  switch (code) {
    case JOURNAL_OK: return "";
    case JOURNAL_NO_HOME: return "no home folder to keep the history in";
    case JOURNAL_CANT_RESOLVE: return "can't find the save's full path";
    case JOURNAL_CANT_CREATE: return "can't create the history file";
    case JOURNAL_CANT_WRITE: return "can't write the history file";
    case JOURNAL_CANT_READ: return "can't read the history file";
    case JOURNAL_BAD_VERSION: return "the history file is of a version this program does not know";
    case JOURNAL_NOT_JOURNAL: return "the history file holds something else";
    case JOURNAL_BAD_ENTRY: return "the change can't be written into the history";
    case JOURNAL_CANT_REMOVE: return "can't remove the history file";
    case JOURNAL_NOT_REGULAR: return "the history file is not a regular file";
    case JOURNAL_TOO_BIG: return "the history file is too large";
    case JOURNAL_LINE_TOO_LONG: return "the history file holds a line too long to be ours";
    case JOURNAL_FULL: return "the history file is full: its entry numbers ran out";
  }
  return "unknown history error";
}

std::string journal_header_line() { return std::string(HEADER_WORD) + std::to_string(JOURNAL_VERSION) + "\n"; }

int16_t journal_format_line(const JournalEntry& entry, std::string* out) {
  const char* action = entry.action == JOURNAL_EDIT ? "edit" : entry.action == JOURNAL_UNDO ? "undo"
                       : entry.action == JOURNAL_REDO ? "redo" : entry.action == JOURNAL_SKIP ? "skip" : nullptr;
  const char* kind = entry.kind == RecordKind::TERRITORY ? "territory" : entry.kind == RecordKind::KNIGHT ? "knight" : nullptr;
  // A skip writes nothing, so it holds no range; every other entry holds one at least.
  bool ranges_fit = entry.action == JOURNAL_SKIP ? entry.ranges.empty() : !entry.ranges.empty();
  if (!action || !kind || !program_allowed(entry.program) || entry.label.empty() || entry.index < 0 ||
      entry.time < 0 || !ranges_fit || (entry.action != JOURNAL_EDIT && entry.target == 0))
    return JOURNAL_BAD_ENTRY;
  std::string line = std::to_string(entry.seq) + " " + std::to_string(entry.time) + " " + entry.program + " " + action;
  if (entry.action != JOURNAL_EDIT) line += " " + std::to_string(entry.target);
  line += std::string(" ") + kind + " " + std::to_string(entry.index) + " ";
  for (char c : entry.label) {
    if (unreserved(uint8_t(c))) {
      line += c;
    } else {
      line += '%';
      line += "0123456789ABCDEF"[uint8_t(c) >> 4];
      line += "0123456789ABCDEF"[uint8_t(c) & 15];
    }
  }
  for (const JournalRange& range : entry.ranges) {
    if (range.before.empty() || range.before.size() != range.after.size()) return JOURNAL_BAD_ENTRY;
    line += " " + std::to_string(range.offset) + ":";
    put_hex(line, range.before);
    line += ':';
    put_hex(line, range.after);
  }
  end_with_crc(line);
  *out = std::move(line);
  return JOURNAL_OK;
}

std::string journal_format_mark(uint64_t seq, JournalMark mark) {
  std::string line = std::string(MARK_WORD) + std::to_string(seq) + (mark == JOURNAL_CANCELLED ? " cancelled" : " done");
  end_with_crc(line);
  return line;
}

bool journal_parse_mark(std::string_view line, uint64_t* seq, JournalMark* mark) {
  std::string_view body;
  if (line.substr(0, MARK_WORD.size()) != MARK_WORD || !checked_body(line, &body)) return false;
  Words words(body.substr(MARK_WORD.size()));
  std::string_view number = words.next(), what = words.next();
  if (!words.done || !take_number(number, seq) || *seq == 0) return false;
  if (what == "done") *mark = JOURNAL_DONE;
  else if (what == "cancelled") *mark = JOURNAL_CANCELLED;
  else return false;
  return true;
}

bool journal_parse_line(std::string_view line, JournalEntry* out) {
  std::string_view body;
  if (!checked_body(line, &body)) return false;

  // Straight into *out, whose strings and vectors keep what room they have.
  JournalEntry& entry = *out;
  Words words(body);
  if (!take_number(words.next(), &entry.seq) || entry.seq == 0 || !take_number(words.next(), &entry.time))
    return false;
  entry.program.assign(words.next());
  if (!program_allowed(entry.program)) return false;
  std::string_view action = words.next();
  entry.target = 0;
  if (action == "edit") {
    entry.action = JOURNAL_EDIT;
  } else if (action == "undo" || action == "redo" || action == "skip") {
    entry.action = action == "undo" ? JOURNAL_UNDO : action == "redo" ? JOURNAL_REDO : JOURNAL_SKIP;
    if (!take_number(words.next(), &entry.target) || entry.target == 0) return false;
  } else {
    return false;
  }
  std::string_view kind = words.next();
  if (kind == "territory") entry.kind = RecordKind::TERRITORY;
  else if (kind == "knight") entry.kind = RecordKind::KNIGHT;
  else return false;
  if (!take_number(words.next(), &entry.index) || !take_label(words.next(), &entry.label)) return false;
  if (words.done != (entry.action == JOURNAL_SKIP)) return false;
  size_t count = 0;
  while (!words.done) {
    std::string_view range_text = words.next();
    size_t colon1 = range_text.find(':');
    size_t colon2 = colon1 == std::string_view::npos ? colon1 : range_text.find(':', colon1 + 1);
    if (colon2 == std::string_view::npos) return false;
    if (entry.ranges.size() <= count) entry.ranges.emplace_back();
    JournalRange& range = entry.ranges[count++];
    if (!take_number(range_text.substr(0, colon1), &range.offset) ||
        !take_hex(range_text.substr(colon1 + 1, colon2 - colon1 - 1), &range.before) ||
        !take_hex(range_text.substr(colon2 + 1), &range.after) || range.before.size() != range.after.size())
      return false;
  }
  entry.ranges.resize(count);
  entry.mark = JOURNAL_DONE;
  return true;
}

namespace {

// How much of a journal's end journal_parse_newest reads first.
constexpr size_t NEWEST_BYTES = 16u << 10;

// The header line at the start of bytes: its version into *parsed, and where
// the line after it starts.
int16_t parse_header(std::string_view bytes, JournalText* parsed, size_t* body) {
  size_t end = bytes.find('\n');
  if ((end == std::string_view::npos ? bytes.size() : end) > JOURNAL_MAX_LINE) return JOURNAL_LINE_TOO_LONG;
  std::string_view first = bytes.substr(0, end);
  if (end == std::string_view::npos || first.substr(0, HEADER_WORD.size()) != HEADER_WORD) return JOURNAL_NOT_JOURNAL;
  int version = 0;
  if (!take_number(first.substr(HEADER_WORD.size()), &version)) return JOURNAL_NOT_JOURNAL;
  if (version != JOURNAL_VERSION && version != JOURNAL_UNMARKED_VERSION) return JOURNAL_BAD_VERSION;
  parsed->version = version;
  *body = end + 1;
  return JOURNAL_OK;
}

// The lines of bytes from start on, each whole one trusted or skipped on its
// own, into parsed->entries.
int16_t parse_lines(std::string_view bytes, size_t from, JournalText* parsed) {
  int version = parsed->version;
  uint64_t last_seq = 0;
  // Each line is parsed into the entry at the end of the list, which stays
  // there only when the line is trusted; one that is not is parsed over by
  // the next line, so that its room is used again.
  // Room for every line of a journal of ordinary size at once; a longer one
  // (a file of newlines, say) grows the list only as entries are trusted.
  constexpr size_t ROOM_AT_ONCE = 4096;
  size_t lines = 0;
  for (size_t at = bytes.find('\n', from); at != std::string_view::npos; at = bytes.find('\n', at + 1)) ++lines;
  parsed->entries.reserve(std::min(lines, ROOM_AT_ONCE));
  bool spare = false;   // the last entry is not a trusted one
  for (size_t start = from; start < bytes.size();) {
    size_t newline = bytes.find('\n', start);
    if ((newline == std::string_view::npos ? bytes.size() : newline) - start > JOURNAL_MAX_LINE)
      return JOURNAL_LINE_TOO_LONG;
    if (newline == std::string_view::npos) break;   // torn: no newline, never trusted
    std::string_view line = bytes.substr(start, newline - start);
    start = newline + 1;
    uint64_t seq = 0;
    JournalMark mark = JOURNAL_DONE;
    if (version == JOURNAL_VERSION && journal_parse_mark(line, &seq, &mark)) {
      // Marks the entry it names, the newest first: the one just written.
      for (size_t i = parsed->entries.size() - (spare ? 1 : 0); i-- > 0;)
        if (parsed->entries[i].seq == seq) {
          parsed->entries[i].mark = mark;
          break;
        }
      continue;
    }
    if (!spare) parsed->entries.emplace_back();
    JournalEntry& entry = parsed->entries.back();
    spare = !journal_parse_line(line, &entry) || entry.seq <= last_seq;
    if (spare) continue;
    last_seq = entry.seq;
    // A step that writes nothing (a skip) has nothing to wait for.
    entry.mark = version == JOURNAL_VERSION && !entry.ranges.empty() ? JOURNAL_PENDING : JOURNAL_DONE;
  }
  if (spare) parsed->entries.pop_back();
  return JOURNAL_OK;
}

}  // namespace

int16_t journal_parse_text(std::string_view bytes, JournalText* parsed) {
  const std::string header = journal_header_line();
  *parsed = JournalText{};
  parsed->fresh = bytes.size() < header.size() && header.compare(0, bytes.size(), bytes) == 0;
  parsed->ends_in_newline = bytes.empty() || bytes.back() == '\n';
  if (parsed->fresh) return JOURNAL_OK;
  size_t body = 0;
  int16_t code = parse_header(bytes, parsed, &body);
  if (code == JOURNAL_OK) code = parse_lines(bytes, body, parsed);
  if (code == JOURNAL_OK && !parsed->entries.empty()) parsed->first_seq = parsed->entries.front().seq;
  return code;
}

int16_t journal_parse_newest(std::string_view bytes, JournalText* parsed) {
  const std::string header = journal_header_line();
  size_t body = 0;
  JournalText probe;
  if (bytes.size() < header.size() || parse_header(bytes, &probe, &body) != JOURNAL_OK ||
      probe.version != JOURNAL_VERSION)
    return journal_parse_text(bytes, parsed);
  *parsed = JournalText{};
  // Lines are trusted each on its own, so that those near the end can be
  // read alone; but a line too long to be ours anywhere refuses the whole.
  // Finding the lines costs little beside parsing them.
  for (size_t start = body; start <= bytes.size();) {
    size_t newline = bytes.find('\n', start);
    size_t end = newline == std::string_view::npos ? bytes.size() : newline;
    if (end - start > JOURNAL_MAX_LINE) return JOURNAL_LINE_TOO_LONG;
    if (newline == std::string_view::npos) break;
    start = newline + 1;
  }
  // The oldest entry: the first line after the header that is trusted.
  JournalEntry oldest;
  size_t after_oldest = body;
  bool found = false;
  while (!found && after_oldest < bytes.size()) {
    size_t newline = bytes.find('\n', after_oldest);
    if (newline == std::string_view::npos) break;
    found = journal_parse_line(bytes.substr(after_oldest, newline - after_oldest), &oldest);
    after_oldest = newline + 1;
  }
  // The lines from a line's start near the end, taken from further back
  // while they hold no trusted entry, never as far back as the oldest.
  for (size_t window = NEWEST_BYTES; found && window < bytes.size() - after_oldest; window *= 4) {
    size_t cut = bytes.find('\n', bytes.size() - window - 1);
    if (cut == std::string_view::npos) continue;
    *parsed = JournalText{};
    parsed->ends_in_newline = bytes.back() == '\n';
    int16_t code = parse_lines(bytes, cut + 1, parsed);
    if (code != JOURNAL_OK) return code;
    if (parsed->entries.empty()) continue;
    parsed->first_seq = oldest.seq;
    parsed->newest_only = true;
    return JOURNAL_OK;
  }
  return journal_parse_text(bytes, parsed);
}
