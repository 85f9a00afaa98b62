// The history journal's file: where it lives, the read, the locked open that
// reads it once and appends to it, and the trim to the newest entries (see
// journal_store.h). Every file operation is the host's (host_file.h).
#include "records/journal_store.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <optional>
#include <utility>

#include "platform/host/host_file.h"

namespace {

constexpr std::string_view STATE_SUBFOLDER = "/.local/state";
constexpr std::string_view FOLDER_NAME = "/plimedit";
constexpr std::string_view SUFFIX = ".journal";
constexpr uint64_t FNV_OFFSET = 14695981039346656037ull;
constexpr uint64_t FNV_PRIME = 1099511628211ull;
constexpr unsigned FOLDER_MODE = 0700;
constexpr unsigned FILE_MODE = 0600;
// Ends a torn last line before the next entry. Without it, a line that lost
// only its newline would become a whole line with a good CRC: an entry whose
// append never returned, for a record write that never happened.
constexpr std::string_view TORN_MARK = " torn\n";

// What the last failure of this thread was about, for journal_failure.
struct Detail {
  int error = 0;
  std::string path;                     // at fault, when not the journal itself
  HostFileKind found = HOST_KIND_NONE;  // what stood there
  bool folder = false;                  // the path at fault is the state folder
};
thread_local Detail last;

int16_t fail(int16_t code, int error_number) {
  last.error = error_number;
  return code;
}

void begin() { last = Detail{}; }

// The journal's text from entries[first] on, each entry followed by its mark
// when it has one; "" when an entry cannot be written.
std::string text_of(const std::vector<JournalEntry>& entries, size_t first) {
  std::string text = journal_header_line();
  for (size_t i = first; i < entries.size(); i++) {
    std::string line;
    if (journal_format_line(entries[i], &line) != JOURNAL_OK) return "";
    text += line;
    if (entries[i].mark != JOURNAL_PENDING) text += journal_format_mark(entries[i].seq, entries[i].mark);
  }
  return text;
}

// The journal code for a host failure at path (the journal, or its folder).
int16_t from_host(const HostFileResult& result, int16_t otherwise, const std::string& path, bool folder) {
  last.error = result.error;
  if (result.code == HOST_FILE_NOT_REGULAR || (folder && result.code == HOST_FILE_MISSING)) {
    last.path = path;
    last.found = result.found;
    last.folder = folder;
    return JOURNAL_NOT_REGULAR;
  }
  if (result.code == HOST_FILE_TOO_BIG) return JOURNAL_TOO_BIG;
  return otherwise;
}

// A journal that cannot be opened because something other than a folder
// stands on its way: that, named, rather than "no such file".
int16_t blocked_folder(const std::string& journal, const HostFileResult& result, int16_t otherwise) {
  if (result.code == HOST_FILE_MISSING && result.error == ENOTDIR) {
    std::string folder = host_folder_of(journal);
    HostFileKind kind = host_path_kind(folder.c_str());
    if (kind != HOST_KIND_FOLDER) {
      last = Detail{.error = 0, .path = folder, .found = kind, .folder = true};
      return JOURNAL_NOT_REGULAR;
    }
  }
  return from_host(result, otherwise, journal, false);
}

}  // namespace

int journal_errno() { return last.error; }

JournalFailure journal_failure(int16_t code, const std::string& journal, int error_number) {
  JournalFailure out{.path = code == JOURNAL_NOT_REGULAR && !last.path.empty() ? last.path : journal,
                     .reason = journal_message(code)};
  switch (code) {
    case JOURNAL_NOT_REGULAR:
      if (last.found == HOST_KIND_NONE || last.found == HOST_KIND_OTHER)
        out.reason = last.folder ? "the history folder is not a folder" : "the history file is not a regular file";
      else
        out.reason = std::string(last.folder ? "the history folder is " : "the history file is ") +
                     host_kind_name(last.found) + (last.folder ? ", not a folder" : ", not a file");
      return out;
    case JOURNAL_TOO_BIG:
      out.reason = "the history file is larger than " + std::to_string(JOURNAL_MAX_BYTES) + " bytes";
      return out;
    case JOURNAL_LINE_TOO_LONG:
      out.reason = "the history file holds a line longer than " + std::to_string(JOURNAL_MAX_LINE) + " bytes";
      return out;
    case JOURNAL_FULL:
      out.reason += "; plimtool history --clear starts it afresh";
      return out;
    default: break;
  }
  if (error_number != 0) out.reason += std::string(" (") + std::strerror(error_number) + ")";
  return out;
}

std::string journal_failure_line(int16_t code, const std::string& journal, int error_number) {
  JournalFailure failure = journal_failure(code, journal, error_number);
  return failure.path.empty() ? failure.reason : failure.path + ": " + failure.reason;
}

int16_t journal_folder(std::string* out) {
  begin();
  const char* state = std::getenv("XDG_STATE_HOME");
  if (state && state[0] == '/') {
    *out = std::string(state) + std::string(FOLDER_NAME);
    return JOURNAL_OK;
  }
  std::string home;
  if (!host_home_folder(&home)) return fail(JOURNAL_NO_HOME, 0);
  *out = home + std::string(STATE_SUBFOLDER) + std::string(FOLDER_NAME);
  return JOURNAL_OK;
}

int16_t journal_path(const char* save_path, std::string* out) {
  begin();
  if (!save_path) return fail(JOURNAL_CANT_RESOLVE, EINVAL);
  char* resolved_bytes = realpath(save_path, nullptr);
  if (!resolved_bytes) return fail(JOURNAL_CANT_RESOLVE, errno);
  std::string resolved = resolved_bytes;
  std::free(resolved_bytes);
  std::string folder;
  int16_t code = journal_folder(&folder);
  if (code != JOURNAL_OK) return code;

  uint64_t hash = FNV_OFFSET;
  for (char c : resolved) {
    hash ^= uint8_t(c);
    hash *= FNV_PRIME;
  }
  std::string name;
  for (size_t i = resolved.rfind('/') + 1; i < resolved.size() && name.size() < JOURNAL_NAME_BYTES; i++) {
    char c = resolved[i];
    bool kept = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
                c == '_';
    name += kept ? c : '_';
  }
  std::string hex(16, '0');
  for (int i = 15; i >= 0; i--, hash >>= 4) hex[size_t(i)] = "0123456789abcdef"[hash & 15];
  *out = folder + "/" + name + "-" + hex + std::string(SUFFIX);
  return JOURNAL_OK;
}

namespace {

// The last journal this thread read or wrote, as it then was, so that a
// command reads its journal once: the repair at open, the choice of a step
// and its append, the steps of undo N, all take the text from here while the
// file's stamp shows it unchanged since.
struct Kept {
  std::string path;
  HostFileStamp stamp;
  std::string bytes;
  JournalText text;
};
thread_local std::optional<Kept> kept;
const std::vector<JournalEntry> no_entries;

int16_t parse(std::string_view bytes, JournalScope scope, JournalText* text) {
  return scope == JOURNAL_NEWEST ? journal_parse_newest(bytes, text) : journal_parse_text(bytes, text);
}

// Whether the kept text is that of the journal at path, the file still as it
// was; a reader of every entry gets them parsed from the kept bytes when only
// the newest were.
bool kept_is(const std::string& path, const HostFileStamp& stamp, JournalScope scope) {
  if (!kept || kept->path != path || kept->stamp != stamp || stamp.inode == 0) return false;
  if (scope == JOURNAL_WHOLE && kept->text.newest_only && journal_parse_text(kept->bytes, &kept->text) != JOURNAL_OK) {
    kept.reset();
    return false;
  }
  return true;
}

}  // namespace

int16_t journal_view(const std::string& journal, const std::vector<JournalEntry>** out, JournalScope scope) {
  begin();
  *out = &no_entries;
  HostFileStamp now;
  if (host_path_stamp(journal.c_str(), &now) && kept_is(journal, now, scope)) {
    *out = &kept->text.entries;
    return JOURNAL_OK;
  }
  kept.reset();
  Kept fresh{.path = journal, .stamp = {}, .bytes = {}, .text = {}};
  HostFileResult read =
      host_read_file(journal.c_str(), JOURNAL_MAX_BYTES, &fresh.bytes, {.streams = false, .stop = nullptr,
                                                                          .stamp = &fresh.stamp});
  if (read.code == HOST_FILE_MISSING && read.error != ENOTDIR) return JOURNAL_OK;
  if (!read.ok()) return blocked_folder(journal, read, JOURNAL_CANT_READ);
  int16_t code = parse(fresh.bytes, scope, &fresh.text);
  if (code != JOURNAL_OK) return code;
  kept = std::move(fresh);
  *out = &kept->text.entries;
  return JOURNAL_OK;
}

int16_t journal_read(const std::string& journal, std::vector<JournalEntry>* out, JournalScope scope) {
  const std::vector<JournalEntry>* entries = nullptr;
  int16_t code = journal_view(journal, &entries, scope);
  *out = code == JOURNAL_OK ? *entries : std::vector<JournalEntry>{};
  return code;
}

int16_t JournalFile::open(const std::string& journal, bool create, JournalScope scope) {
  begin();
  close();
  path_ = journal;
  scope_ = scope;
  if (create) {
    std::string folder = host_folder_of(journal);
    HostFileResult made = host_make_folders(folder, FOLDER_MODE);
    if (!made.ok()) return from_host(made, JOURNAL_CANT_CREATE, folder, true);
  }
  HostFileResult opened = file_.open(journal, create, FILE_MODE);
  if (opened.code == HOST_FILE_MISSING && !create && opened.error != ENOTDIR) {
    missing_ = true;
    return JOURNAL_OK;
  }
  if (!opened.ok()) {
    int16_t otherwise = !create ? JOURNAL_CANT_READ
                        : opened.code == HOST_FILE_CANT_CREATE ? JOURNAL_CANT_CREATE : JOURNAL_CANT_WRITE;
    return blocked_folder(journal, opened, otherwise);
  }
  HostFileStamp stamp;
  if (file_.stamp(&stamp) && kept_is(journal, stamp, scope)) {
    bytes_ = std::move(kept->bytes);
    text_ = std::move(kept->text);
    kept.reset();
    read_ = true;
    return JOURNAL_OK;
  }
  kept.reset();
  HostFileResult read = file_.read_all(JOURNAL_MAX_BYTES, &bytes_);
  int16_t code = read.ok() ? parse(bytes_, scope, &text_) : from_host(read, JOURNAL_CANT_READ, journal, false);
  if (code != JOURNAL_OK) {
    if (file_.created()) file_.remove_created();
    close();
    return code;
  }
  read_ = true;
  return JOURNAL_OK;
}

void JournalFile::close() {
  // What this open read and wrote is the file as it stands, for the next
  // reader in this run.
  HostFileStamp stamp;
  if (file_.is_open() && read_ && file_.stamp(&stamp))
    kept = Kept{.path = path_, .stamp = stamp, .bytes = std::move(bytes_), .text = std::move(text_)};
  read_ = false;
  file_.close();
  bytes_.clear();
  text_ = JournalText{};
  missing_ = false;
}

int16_t JournalFile::append(JournalEntry* entry) {
  begin();
  if (!file_.is_open()) {
    if (!missing_) return fail(JOURNAL_CANT_WRITE, EBADF);
    int16_t code = open(path_, true);
    if (code != JOURNAL_OK) return code;
  }
  uint64_t last_seq = text_.entries.empty() ? 0 : text_.entries.back().seq;
  if (last_seq == std::numeric_limits<uint64_t>::max()) return JOURNAL_FULL;
  JournalEntry written = *entry;
  written.seq = last_seq + 1;
  if (written.time == 0) written.time = int64_t(std::time(nullptr));
  written.mark = JOURNAL_PENDING;
  std::string line;
  int16_t code = journal_format_line(written, &line);
  if (code != JOURNAL_OK) {
    if (file_.created() && text_.entries.empty()) file_.remove_created();
    return code;
  }
  // A journal without marks is written afresh as one with them, its entries
  // marked done, the new entry at its end.
  if (!text_.fresh && text_.version != JOURNAL_VERSION) {
    std::vector<JournalEntry> entries = text_.entries;
    entries.push_back(written);
    size_t first = entries.size() >= JOURNAL_COMPACT_AT ? entries.size() - JOURNAL_KEEP : 0;
    std::string text = text_of(entries, first);
    if (text.empty()) return JOURNAL_BAD_ENTRY;
    HostFileResult put = host_write_file(path_, text, FILE_MODE);
    if (!put.ok()) return from_host(put, JOURNAL_CANT_WRITE, path_, false);
    *entry = written;
    std::string path = path_;
    return open(path, true, scope_);
  }

  std::string text;
  if (text_.fresh) {
    text = journal_header_line();
    if (!bytes_.empty()) {
      HostFileResult cut = file_.truncate(0);
      if (!cut.ok()) return from_host(cut, JOURNAL_CANT_WRITE, path_, false);
      bytes_.clear();
    }
  } else if (!text_.ends_in_newline) {
    text = TORN_MARK;   // the torn line ends on its own, never to be taken for whole
  }
  text += line;
  HostFileResult put = file_.append(text);
  if (!put.ok()) {
    bool made = file_.created() && text_.entries.empty();
    if (made) file_.remove_created();
    return from_host(put, JOURNAL_CANT_WRITE, path_, false);
  }
  if (file_.created() && text_.entries.empty()) {
    HostFileResult synced = host_sync_folder(host_folder_of(path_));
    if (!synced.ok()) return from_host(synced, JOURNAL_CANT_WRITE, path_, false);
  }
  bytes_ += text;
  text_.fresh = false;
  text_.ends_in_newline = true;
  *entry = written;
  text_.entries.push_back(std::move(written));
  if (text_.held() >= JOURNAL_COMPACT_AT) trim();
  return JOURNAL_OK;
}

// Rewrites the journal with its newest JOURNAL_KEEP entries, through a
// temporary file in its folder renamed over it, the lock held; a failure
// leaves the journal as it was (it is tried again next time). The file this
// open holds is then no longer the one at the path: it is opened and read
// again, so that a later append goes into the journal that others read.
void JournalFile::trim() {
  // Read for its newest entries alone, the journal is parsed whole for the trim.
  if (text_.newest_only &&
      (journal_parse_text(bytes_, &text_) != JOURNAL_OK || text_.entries.size() < JOURNAL_COMPACT_AT))
    return;
  std::string text = text_of(text_.entries, text_.entries.size() - JOURNAL_KEEP);
  // A trim that a stopped run left half made is taken away first.
  host_remove_stale_temporaries(host_folder_of(path_));
  if (text.empty() || !host_write_file(path_, text, FILE_MODE).ok()) return;
  std::string path = path_;
  open(path, true, scope_);
}

int16_t JournalFile::mark(uint64_t seq, JournalMark mark) {
  begin();
  if (!file_.is_open()) return missing_ ? JOURNAL_OK : fail(JOURNAL_CANT_WRITE, EBADF);
  std::string text = text_.ends_in_newline ? "" : std::string(TORN_MARK);
  text += journal_format_mark(seq, mark);
  HostFileResult put = file_.append(text, false);
  if (!put.ok()) return from_host(put, JOURNAL_CANT_WRITE, path_, false);
  bytes_ += text;
  text_.ends_in_newline = true;
  for (size_t i = text_.entries.size(); i-- > 0;)
    if (text_.entries[i].seq == seq) {
      text_.entries[i].mark = mark;
      break;
    }
  return JOURNAL_OK;
}

int16_t journal_mark(const std::string& journal, uint64_t seq, JournalMark mark) {
  JournalFile file;
  int16_t code = file.open(journal, false, JOURNAL_NEWEST);
  return code == JOURNAL_OK ? file.mark(seq, mark) : code;
}

int16_t journal_append(const std::string& journal, JournalEntry* entry) {
  JournalFile file;
  int16_t code = file.open(journal, true, JOURNAL_NEWEST);
  return code == JOURNAL_OK ? file.append(entry) : code;
}

int16_t journal_clear(const std::string& journal) {
  begin();
  HostFileResult removed = host_remove_file(journal);
  return removed.ok() ? JOURNAL_OK : from_host(removed, JOURNAL_CANT_REMOVE, journal, false);
}
