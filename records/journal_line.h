// The history journal's text, apart from any file: its entries and their
// ranges, one entry as one line and back, and a whole journal's bytes read
// into entries. No I/O here, so that the store (journal_store.h), the undo
// and redo model (journal_history.h), the tests and the fuzzer all see the
// very same format.
//
// The text is one entry a line, so that a torn write is plain to see:
//   plimedit-journal 2
//   SEQ TIME PROGRAM ACTION KIND INDEX LABEL RANGE... CRC
//   mark SEQ done|cancelled CRC
// SEQ grows by one an entry; TIME is unix seconds; ACTION is `edit`, or
// `undo N` / `redo N` with N the SEQ of the edit undone or redone, or `skip
// N` for an edit set aside (and then no RANGE follows the LABEL); KIND is
// `territory` or `knight`; LABEL is percent-encoded (`territory%20York`); each
// RANGE is OFFSET:BEFOREHEX:AFTERHEX, before and after of one length; CRC is
// the CRC-32 (records/crc32.h) of the line's bytes before the space that
// precedes it, as eight hex digits. A line is trusted only when it is whole:
// a last line without its newline, a bad CRC, a line that does not parse or
// whose SEQ does not grow is skipped, on its own; the lines after it still
// count. A journal of another version, or a file that is no journal, is
// refused.
//
// The history is a write-ahead log: an entry reaches the disk before the
// first byte of its write, and its mark line follows once the save holds
// every range (`done`), or once the write is known never to have happened
// (`cancelled`). An entry without a mark is a write a stopped run may have
// left half made; it is resolved when the save is next opened. A version 1
// journal has no marks: its entries are taken as done.
//
// An entry holds any number of ranges, each with its own offset, so that one
// entry can stand for a write of more than one part of the file.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "records/record_kind.h"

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
constexpr int16_t JOURNAL_NOT_REGULAR = 10;   // a FIFO, device, folder or the like at the journal's path or its folder's
constexpr int16_t JOURNAL_TOO_BIG = 11;       // over JOURNAL_MAX_BYTES
constexpr int16_t JOURNAL_LINE_TOO_LONG = 12; // a line over JOURNAL_MAX_LINE: no journal of ours
constexpr int16_t JOURNAL_FULL = 13;          // the next SEQ would not fit in 64 bits: nothing appended
// A short reason for each code, for the caller's message ("" for JOURNAL_OK).
const char* journal_message(int16_t code);

constexpr int JOURNAL_VERSION = 2;
constexpr int JOURNAL_UNMARKED_VERSION = 1;   // read as if every entry were marked done
// The longest line a journal may hold, its newline left out: far above any
// entry a write of ours makes, far below what would tax a reader.
constexpr size_t JOURNAL_MAX_LINE = 64u << 10;

// A skip writes nothing: it sets aside an edit that can no longer be undone
// (or redone), its record changed outside the history, so that the steps
// past it can be taken.
enum JournalAction : uint8_t { JOURNAL_EDIT, JOURNAL_UNDO, JOURNAL_REDO, JOURNAL_SKIP };
// What became of an entry's write: not known yet (no mark line follows it),
// in the save whole, or never made.
enum JournalMark : uint8_t { JOURNAL_PENDING, JOURNAL_DONE, JOURNAL_CANCELLED };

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
  RecordKind kind = RecordKind::TERRITORY;
  int16_t index = 0;            // territory index or knight number, not negative
  std::string label;            // any bytes; percent-encoded in the file
  std::vector<JournalRange> ranges;   // at least one
  JournalMark mark = JOURNAL_DONE;    // from the mark line that follows it; not part of its own line
};

// The journal's first line, with its newline.
std::string journal_header_line();

// One entry as its line (with its CRC and newline), and back. Format fails on
// an entry that cannot be written (JOURNAL_BAD_ENTRY); parse takes a line
// without its newline.
int16_t journal_format_line(const JournalEntry& entry, std::string* out);
bool journal_parse_line(std::string_view line, JournalEntry* out);
// The mark line of entry seq (JOURNAL_DONE or JOURNAL_CANCELLED), with its CRC
// and newline; and back, from a line without its newline.
std::string journal_format_mark(uint64_t seq, JournalMark mark);
bool journal_parse_mark(std::string_view line, uint64_t* seq, JournalMark* mark);

// What a journal's bytes hold. A text that is no more than the start of a
// header (empty, or cut while it was being made) holds nothing yet and may be
// written afresh.
struct JournalText {
  std::vector<JournalEntry> entries;   // every trusted entry, oldest first (or the newest: below)
  bool fresh = false;                  // empty, or only the start of a header
  bool ends_in_newline = true;
  int version = JOURNAL_VERSION;       // of the header read
  uint64_t first_seq = 0;              // of the oldest trusted entry; 0 when there is none
  bool newest_only = false;            // entries holds the newest ones alone (journal_parse_newest)
  // How many entries the journal holds, as far as its SEQs tell when only
  // the newest were read.
  size_t held() const {
    bool told = newest_only && !entries.empty() && entries.back().seq >= first_seq;
    return told ? size_t(entries.back().seq - first_seq + 1) : entries.size();
  }
};
// JOURNAL_OK, JOURNAL_NOT_JOURNAL, JOURNAL_BAD_VERSION or JOURNAL_LINE_TOO_LONG.
int16_t journal_parse_text(std::string_view bytes, JournalText* out);

// The newest entries of a journal, for the writes that only append to it, so
// that an edit costs the same whatever the history's length: the lines of its
// last few kilobytes, from the first whole one (from further back while they
// hold no trusted entry), each read as journal_parse_text reads it, and SEQ of
// the oldest entry. The header is checked, and a line too long to be ours
// refused, as journal_parse_text does. Lines further back are not looked at:
// an entry there that no mark follows is not seen, nor one whose SEQ a later
// one does not pass. Every write of ours marks its entry as it ends, and the
// next open of the save marks what a stop left, so our programs leave
// neither; a journal edited by hand is read whole by the commands that list,
// undo and redo. A journal of the version without marks, one that holds no
// more than those kilobytes and one with no trusted entry there are read whole
// (newest_only unset).
int16_t journal_parse_newest(std::string_view bytes, JournalText* out);
