// The history journal's file, one per save, shared by every program that
// writes records (the editor, plimtool), so that undo and redo can reach back
// past the current run. The journal lives outside the game's folder, in
// $XDG_STATE_HOME/plimedit/ (when that is unset or not absolute,
// $HOME/.local/state/plimedit/), named after the save's resolved path:
// NAME-HHHHHHHHHHHHHHHH.journal, NAME the save's file name (bytes other than
// letters, digits, '.', '_' and '-' as '_', at most 64 of them) and H a
// 64-bit FNV-1a of the resolved path. A save that is moved or renamed thus
// starts a fresh journal; the old one stays where it was, unused. Its text is
// the line format of journal_line.h.
//
// An append reaches the disk (written in one go, flushed, the folder flushed
// when the file is new) before it returns, so that a caller writes the record
// only once its history is safe. When the file ends in a torn line, the append
// first ends that line with ` torn`, so that it stays untrusted for good.
// Appends take the file's lock, so that two programs appending at once each
// get their own SEQ. The newest JOURNAL_KEEP entries are kept: once
// JOURNAL_COMPACT_AT are reached, the newest JOURNAL_KEEP are rewritten
// through a temporary file renamed over the journal. A journal of another
// version, or a file that is no journal, is refused and never written.
//
// A journal is read whole (and parsed whole, or near its end alone for its
// newest entries), and only when it is a regular file of at most
// JOURNAL_MAX_BYTES: a FIFO, a device, a folder (or a link to one), at the
// journal's path or at its folder's, is refused without waiting on it or
// reading it, as is a line over JOURNAL_MAX_LINE; a journal whose next SEQ
// would not fit is full, and nothing more is appended.
//
// Every function returns a JOURNAL_ code; the errno of a failure, and what
// was found where, stay readable for the caller's message.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "platform/host/host_file.h"
#include "records/journal_line.h"

// The errno of this thread's last failure, 0 when it succeeded or failed for a
// reason of its own (JOURNAL_BAD_VERSION, JOURNAL_NOT_JOURNAL, JOURNAL_BAD_ENTRY).
int journal_errno();
// This thread's last failure as the path at fault (the journal, or its
// folder) and one short reason that names what was found there: "the history
// file is a FIFO, not a file". error_number is the errno to add, when the
// code has one (journal_errno() of the failing call).
struct JournalFailure {
  std::string path, reason;
};
JournalFailure journal_failure(int16_t code, const std::string& journal, int error_number);
// The same as one line, "PATH: REASON".
std::string journal_failure_line(int16_t code, const std::string& journal, int error_number);

// 64 MB: some sixty times the trimmed journal's size.
constexpr size_t JOURNAL_MAX_BYTES = 64u << 20;
constexpr size_t JOURNAL_KEEP = 1000;
constexpr size_t JOURNAL_COMPACT_AT = 1100;
constexpr size_t JOURNAL_NAME_BYTES = 64;     // of the save's name, in the journal's name

// The journal's path for the save at save_path, which must exist: the path is
// resolved (symbolic links, "..") before it is hashed. Makes no folder.
int16_t journal_path(const char* save_path, std::string* out);
// The folder journals are kept in, from the environment (no folder made).
int16_t journal_folder(std::string* out);

// How much of a journal a reader needs: every entry (to list the history,
// to undo and redo), or its newest ones (to append, and to find a write a
// stopped run left unmarked), which are read from the file's end alone, so
// that an edit costs the same whatever the history's length (see
// journal_parse_newest).
enum JournalScope : uint8_t { JOURNAL_WHOLE, JOURNAL_NEWEST };

// Every trusted entry, oldest first (or the newest ones); a journal that does
// not exist is empty.
int16_t journal_read(const std::string& journal, std::vector<JournalEntry>* out, JournalScope scope = JOURNAL_WHOLE);
// The same without a copy: *out points at the entries as this thread last
// read them, which last until its next call of the journal's functions. A
// journal whose file is unchanged since this thread last read or wrote it is
// not read again.
int16_t journal_view(const std::string& journal, const std::vector<JournalEntry>** out,
                     JournalScope scope = JOURNAL_WHOLE);
// Appends the entry (its seq, and its time when 0, set here; its mark
// JOURNAL_PENDING), making the folders (0700) and the file (0600) when
// missing; durable on JOURNAL_OK. A failure leaves the file as it was (a file
// made for it is taken away). A journal of the version without marks is
// rewritten in this one, its entries marked done.
int16_t journal_append(const std::string& journal, JournalEntry* entry);
// Appends the mark line of entry seq: written, not flushed, since an entry
// whose mark a power cut takes away is resolved again from the save's bytes.
// JOURNAL_OK when the journal is gone.
int16_t journal_mark(const std::string& journal, uint64_t seq, JournalMark mark);
// Removes the journal; JOURNAL_OK when there was none.
int16_t journal_clear(const std::string& journal);

// A journal opened with its lock held and read once, for a reader that then
// appends on what it read: no other program appends in between, so that a
// step chosen from the entries is still the one to take when its entry is
// written. The lock goes with the object.
class JournalFile {
 public:
  JournalFile() = default;
  ~JournalFile() { close(); }
  JournalFile(const JournalFile&) = delete;
  JournalFile& operator=(const JournalFile&) = delete;
  // With create set the folders and the file are made when missing; without,
  // a missing journal opens as one with no entries (made by the first append).
  // With JOURNAL_NEWEST, entries() holds the newest entries alone.
  int16_t open(const std::string& journal, bool create, JournalScope scope = JOURNAL_WHOLE);
  const std::vector<JournalEntry>& entries() const { return text_.entries; }
  const std::string& path() const { return path_; }
  // As journal_append, on the entries read: the entry joins entries().
  int16_t append(JournalEntry* entry);
  // As journal_mark, on the entries read.
  int16_t mark(uint64_t seq, JournalMark mark);
  void close();

 private:
  void trim();
  HostLockedFile file_;
  JournalScope scope_ = JOURNAL_WHOLE;
  std::string path_;
  std::string bytes_;
  JournalText text_;
  bool read_ = false;      // text_ is the file's, whole and trusted
  bool missing_ = false;
};
