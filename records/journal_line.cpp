// The history journal's lines: an entry formatted with its CRC, a line parsed
// and checked back into an entry, and a journal's whole text read into its
// trusted entries (see journal_line.h).
#include "records/journal_line.h"

#include <charconv>
#include <utility>

#include "records/crc32.h"

namespace {

constexpr std::string_view HEADER_WORD = "plimedit-journal ";
constexpr size_t CRC_DIGITS = 8;

bool unreserved(uint8_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

constexpr char HEX_DIGITS[] = "0123456789abcdef";

void put_hex(std::string& out, const std::vector<uint8_t>& bytes) {
  for (uint8_t b : bytes) {
    out += HEX_DIGITS[b >> 4];
    out += HEX_DIGITS[b & 15];
  }
}

bool take_hex(std::string_view text, std::vector<uint8_t>* out) {
  if (text.empty() || text.size() % 2 != 0) return false;
  out->clear();
  for (size_t i = 0; i < text.size(); i += 2) {
    int high = hex_value(text[i]), low = hex_value(text[i + 1]);
    if (high < 0 || low < 0) return false;
    out->push_back(uint8_t(high * 16 + low));
  }
  return true;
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

std::vector<std::string_view> split_spaces(std::string_view line) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (true) {
    size_t space = line.find(' ', start);
    parts.push_back(line.substr(start, space == std::string_view::npos ? std::string_view::npos : space - start));
    if (space == std::string_view::npos) break;
    start = space + 1;
  }
  return parts;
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
  }
  return "unknown history error";
}

std::string journal_header_line() { return std::string(HEADER_WORD) + std::to_string(JOURNAL_VERSION) + "\n"; }

int16_t journal_format_line(const JournalEntry& entry, std::string* out) {
  const char* action = entry.action == JOURNAL_EDIT ? "edit" : entry.action == JOURNAL_UNDO ? "undo"
                       : entry.action == JOURNAL_REDO ? "redo" : nullptr;
  const char* kind = entry.kind == JOURNAL_TERRITORY ? "territory" : entry.kind == JOURNAL_KNIGHT ? "knight" : nullptr;
  if (!action || !kind || !program_allowed(entry.program) || entry.label.empty() || entry.index < 0 ||
      entry.time < 0 || entry.ranges.empty() || (entry.action != JOURNAL_EDIT && entry.target == 0))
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
  uint32_t crc = crc32_of(line);
  line += ' ';
  for (int shift = 28; shift >= 0; shift -= 4) line += HEX_DIGITS[(crc >> shift) & 15];
  line += '\n';
  *out = std::move(line);
  return JOURNAL_OK;
}

bool journal_parse_line(std::string_view line, JournalEntry* out) {
  size_t last_space = line.rfind(' ');
  if (last_space == std::string_view::npos || line.size() - last_space - 1 != CRC_DIGITS) return false;
  uint32_t crc = 0;
  for (char c : line.substr(last_space + 1)) {
    int digit = hex_value(c);
    if (digit < 0) return false;
    crc = crc << 4 | uint32_t(digit);
  }
  std::string_view body = line.substr(0, last_space);
  if (crc32_of(body) != crc) return false;

  std::vector<std::string_view> parts = split_spaces(body);
  JournalEntry entry;
  size_t at = 0;
  auto next = [&]() -> std::string_view { return at < parts.size() ? parts[at++] : std::string_view(); };
  if (!take_number(next(), &entry.seq) || entry.seq == 0 || !take_number(next(), &entry.time)) return false;
  entry.program = std::string(next());
  if (!program_allowed(entry.program)) return false;
  std::string_view action = next();
  if (action == "edit") {
    entry.action = JOURNAL_EDIT;
  } else if (action == "undo" || action == "redo") {
    entry.action = action == "undo" ? JOURNAL_UNDO : JOURNAL_REDO;
    if (!take_number(next(), &entry.target) || entry.target == 0) return false;
  } else {
    return false;
  }
  std::string_view kind = next();
  if (kind == "territory") entry.kind = JOURNAL_TERRITORY;
  else if (kind == "knight") entry.kind = JOURNAL_KNIGHT;
  else return false;
  if (!take_number(next(), &entry.index) || !take_label(next(), &entry.label)) return false;
  if (at >= parts.size()) return false;
  for (; at < parts.size(); at++) {
    std::string_view range_text = parts[at];
    size_t colon1 = range_text.find(':');
    size_t colon2 = colon1 == std::string_view::npos ? colon1 : range_text.find(':', colon1 + 1);
    if (colon2 == std::string_view::npos) return false;
    JournalRange range;
    if (!take_number(range_text.substr(0, colon1), &range.offset) ||
        !take_hex(range_text.substr(colon1 + 1, colon2 - colon1 - 1), &range.before) ||
        !take_hex(range_text.substr(colon2 + 1), &range.after) || range.before.size() != range.after.size())
      return false;
    entry.ranges.push_back(std::move(range));
  }
  *out = std::move(entry);
  return true;
}

int16_t journal_parse_text(std::string_view bytes, JournalText* parsed) {
  const std::string header = journal_header_line();
  parsed->entries.clear();
  parsed->fresh = bytes.size() < header.size() && header.compare(0, bytes.size(), bytes) == 0;
  parsed->ends_in_newline = bytes.empty() || bytes.back() == '\n';
  if (parsed->fresh) return JOURNAL_OK;
  size_t end = bytes.find('\n');
  std::string_view first = bytes.substr(0, end);
  if (end == std::string_view::npos || first.substr(0, HEADER_WORD.size()) != HEADER_WORD) return JOURNAL_NOT_JOURNAL;
  int version = 0;
  if (!take_number(first.substr(HEADER_WORD.size()), &version)) return JOURNAL_NOT_JOURNAL;
  if (version != JOURNAL_VERSION) return JOURNAL_BAD_VERSION;
  uint64_t last_seq = 0;
  for (size_t start = end + 1; start < bytes.size();) {
    size_t newline = bytes.find('\n', start);
    if (newline == std::string_view::npos) break;   // torn: no newline, never trusted
    JournalEntry entry;
    if (journal_parse_line(bytes.substr(start, newline - start), &entry) && entry.seq > last_seq) {
      last_seq = entry.seq;
      parsed->entries.push_back(std::move(entry));
    }
    start = newline + 1;
  }
  return JOURNAL_OK;
}
