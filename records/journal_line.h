// The history journal's text, apart from any file: its entries and their
// ranges, one entry as one line and back, and a whole journal's bytes read
// into entries. No I/O here, so that the store (journal_store.h), the undo
// and redo model (journal_history.h), the tests and the fuzzer all see the
// very same format.
//
// The text is one entry a line, so that a torn write is plain to see:
//   plimedit-journal 1
//   SEQ TIME PROGRAM ACTION KIND INDEX LABEL RANGE... CRC
// SEQ grows by one an entry; TIME is unix seconds; ACTION is `edit`, or
// `undo N` / `redo N` with N the SEQ of the edit undone or redone; KIND is
// `territory` or `knight`; LABEL is percent-encoded (`territory%20York`); each
// RANGE is OFFSET:BEFOREHEX:AFTERHEX, before and after of one length; CRC is
// the CRC-32 (records/crc32.h) of the line's bytes before the space that
// precedes it, as eight hex digits. A line is trusted only when it is whole:
// a last line without its newline, a bad CRC, a line that does not parse or
// whose SEQ does not grow is skipped, on its own; the lines after it still
// count. A journal of another version, or a file that is no journal, is
// refused.
//
// An entry holds any number of ranges, each with its own offset, so that one
// entry can stand for a write of more than one part of the file.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The journal's result codes, shared by its parts.
constexpr int16_t JOURNAL_OK = 0;
constexpr int16_t JOURNAL_NO_HOME = 1;        // no absolute XDG_STATE_HOME or HOME, no home in passwd
constexpr int16_t JOURNAL_CANT_RESOLVE = 2;   // the save's resolved path cannot be found
constexpr int16_t JOURNAL_CANT_CREATE = 3;    // the state folder or the journal cannot be made
constexpr int16_t JOURNAL_CANT_WRITE = 4;     // the journal cannot be opened for writing, written or flushed
constexpr int16_t JOURNAL_CANT_READ = 5;
constexpr int16_t JOURNAL_BAD_VERSION = 6;    // a journal of a version we do not know: left alone
constexpr int16_t JOURNAL_NOT_JOURNAL = 7;    // a file that is no journal stands at the path: left alone
constexpr int16_t JOURNAL_BAD_ENTRY = 8;      // the entry given cannot be written as a line
constexpr int16_t JOURNAL_CANT_REMOVE = 9;
// A short reason for each code, for the caller's message ("" for JOURNAL_OK).
const char* journal_message(int16_t code);

constexpr int JOURNAL_VERSION = 1;

enum JournalAction : uint8_t { JOURNAL_EDIT, JOURNAL_UNDO, JOURNAL_REDO };
enum JournalKind : uint8_t { JOURNAL_TERRITORY, JOURNAL_KNIGHT };

// One range of the save that a write changed; before and after are of one length.
struct JournalRange {
  uint32_t offset = 0;
  std::vector<uint8_t> before, after;
};

struct JournalEntry {
  uint64_t seq = 0;             // set by journal_append
  int64_t time = 0;             // unix seconds; journal_append sets the present time for 0
  std::string program = "plimedit";   // letters, digits, '_' and '-'
  JournalAction action = JOURNAL_EDIT;
  uint64_t target = 0;          // undo and redo: the SEQ of the edit
  JournalKind kind = JOURNAL_TERRITORY;
  int16_t index = 0;            // territory index or knight number, not negative
  std::string label;            // any bytes; percent-encoded in the file
  std::vector<JournalRange> ranges;   // at least one
};

// The journal's first line, with its newline.
std::string journal_header_line();

// One entry as its line (with its CRC and newline), and back. Format fails on
// an entry that cannot be written (JOURNAL_BAD_ENTRY); parse takes a line
// without its newline.
int16_t journal_format_line(const JournalEntry& entry, std::string* out);
bool journal_parse_line(std::string_view line, JournalEntry* out);

// What a journal's bytes hold. A text that is no more than the start of a
// header (empty, or cut while it was being made) holds nothing yet and may be
// written afresh.
struct JournalText {
  std::vector<JournalEntry> entries;   // every trusted entry, oldest first
  bool fresh = false;                  // empty, or only the start of a header
  bool ends_in_newline = true;
};
// JOURNAL_OK, JOURNAL_NOT_JOURNAL or JOURNAL_BAD_VERSION.
int16_t journal_parse_text(std::string_view bytes, JournalText* out);
