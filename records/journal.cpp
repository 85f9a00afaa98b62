// The history journal of a save: where it lives, its lines, the append that
// reaches the disk before a record write goes on, the trim to the newest
// entries, and the replay into undo and redo stacks (see journal.h).
#include "records/journal.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <ctime>
#include <utility>

namespace {

// Keeps one append-only text file of record changes per save and turns it back into undo and redo
// stacks. journal_path hashes the save's resolved path into a file name. journal_append takes the
// file's lock, parses what is there, numbers the new entry after the last trusted one, flushes it,
// and trims the file once it grows long. journal_read parses the same text without the lock,
// journal_replay makes stacks of indices from its entries, and journal_step_of builds the entry
// that the caller appends for an undo or redo. Failures return a code, with the errno kept per
// thread.
constexpr std::string_view HEADER_WORD = "plimedit-journal ";
constexpr std::string_view STATE_SUBFOLDER = "/.local/state";
constexpr std::string_view FOLDER_NAME = "/plimedit";
constexpr std::string_view SUFFIX = ".journal";
constexpr uint64_t FNV_OFFSET = 14695981039346656037ull;
constexpr uint64_t FNV_PRIME = 1099511628211ull;
constexpr mode_t FOLDER_MODE = 0700;
constexpr mode_t FILE_MODE = 0600;
// Another program renaming a trimmed journal over the one we opened sends us
// round again; more than this many times in a row is no longer a race.
constexpr int OPEN_ATTEMPTS = 8;
constexpr size_t CRC_DIGITS = 8;
// Ends a torn last line before the next entry. Without it, a line that lost
// only its newline would become a whole line with a good CRC: an entry whose
// append never returned, for a record write that never happened.
constexpr std::string_view TORN_MARK = " torn\n";

// The errno behind the latest failure on this thread, or 0 when no system call was at fault. The
// public calls that can fail reset it on entry, so read it through journal_errno before making
// another one.
thread_local int last_errno = 0;

int16_t fail(int16_t code, int error_number) {
  last_errno = error_number;
  return code;
}

std::string header_line() { return std::string(HEADER_WORD) + std::to_string(JOURNAL_VERSION) + "\n"; }

// The bytes that stand for themselves in a label; the rest are written as % and two hex digits.
// Space is not among them, which is what lets a line be split at its spaces.
bool unreserved(uint8_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

// Takes both cases, since ranges are written in lower case and label escapes in upper case. Gives
// -1 for any other character.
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

// Empty text or an odd count of digits is refused, so a range holds at least one byte. "0a1F"
// gives 10 and 31. On a bad digit, out is left partly filled.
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

// Takes the whole text as a decimal number or refuses it. The first character must be a digit,
// because from_chars would accept a minus sign for signed types. "12x" fails for its leftover
// character, and a value too large for T fails through ec.
template <typename T>
bool take_number(std::string_view text, T* out) {
  if (text.empty() || !(text[0] >= '0' && text[0] <= '9')) return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *out);
  return ec == std::errc() && end == text.data() + text.size();
}

// Undoes the escapes of journal_format_line: "Set%20gold" becomes "Set gold". A raw byte that
// should have been escaped is refused, not passed through.
bool take_label(std::string_view text, std::string* out) {
  if (text.empty()) return false;
  out->clear();
  for (size_t i = 0; i < text.size(); i++) {
    if (text[i] == '%') {
      // Both digits must lie inside the text: in "%41" i is 0 and 2 is below the size 3, while
      // "%4" stops here.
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

// The program name goes into the line unescaped, so it may hold only letters, digits, _ and -. A
// space in it would shift every field after it.
bool program_allowed(std::string_view program) {
  if (program.empty()) return false;
  for (char c : program)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-'))
      return false;
  return true;
}

uint32_t crc_of(std::string_view bytes) {
  return uint32_t(crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(bytes.data()), uInt(bytes.size())));
}

// Two spaces in a row, or one at the end, give an empty part, and empty text gives one empty part.
// The field readers refuse empty text, so stray spaces make a line invalid.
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

// "/a/b" gives "/a", "/a" gives "/", and a bare name gives ".". Both "/" and "." give themselves
// back, which is where make_folders stops climbing.
std::string folder_of(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Flushes a folder, so that a name made or changed in it lasts; 0 or an errno.
int sync_folder(const std::string& folder) {
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  int result = fsync(fd) == 0 ? 0 : errno;
  close(fd);
  return result;
}

// Makes the folder and those above it that are missing, each 0700 (as the
// state folders are meant to be), each one new flushed into its parent.
int16_t make_folders(const std::string& folder) {
  struct stat st;
  if (stat(folder.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? JOURNAL_OK : fail(JOURNAL_CANT_CREATE, ENOTDIR);
  // Only a missing folder is worth making. Other errors, such as a denied search, are reported as
  // they are.
  if (errno != ENOENT) return fail(JOURNAL_CANT_CREATE, errno);
  std::string parent = folder_of(folder);
  if (parent != folder) {
    int16_t code = make_folders(parent);
    if (code != JOURNAL_OK) return code;
  }
  // EEXIST is no failure here: another process may have made the folder since the stat above.
  if (mkdir(folder.c_str(), FOLDER_MODE) != 0 && errno != EEXIST) return fail(JOURNAL_CANT_CREATE, errno);
  if (int error_number = sync_folder(parent)) return fail(JOURNAL_CANT_CREATE, error_number);
  return JOURNAL_OK;
}

// A file's whole content from an open descriptor, from its start.
int16_t read_all(int fd, std::string* out) {
  out->clear();
  char block[65536];
  // pread reads at its own offset and leaves the descriptor's position alone, so the read starts
  // at byte 0 wherever the descriptor stands.
  for (off_t at = 0;;) {
    ssize_t got = pread(fd, block, sizeof block, at);
    if (got < 0) {
      if (errno == EINTR) continue;
      return fail(JOURNAL_CANT_READ, errno);
    }
    if (got == 0) return JOURNAL_OK;
    out->append(block, size_t(got));
    at += got;
  }
}

// Returns 0 or an errno. A write may take only part of the bytes, so the rest is offered again; on
// an error, some bytes may already be in the file and the caller has to cut them off.
int write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t put = write(fd, bytes.data(), bytes.size());
    if (put < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes.remove_prefix(size_t(put));
  }
  return 0;
}

// What a journal's bytes hold. A file that is no more than the start of a
// header (empty, or cut while it was being made) holds nothing yet and may be
// written afresh.
struct Parsed {
  std::vector<JournalEntry> entries;
  bool fresh = false;   // empty, or only the start of a header
  bool ends_in_newline = true;
};

// Refuses the whole text only for its header. After that each line stands alone: one with a bad
// CRC or a bad field is skipped and the lines after it are still read.
int16_t parse_journal(const std::string& bytes, Parsed* parsed) {
  const std::string header = header_line();
  parsed->entries.clear();
  // "plimedit-jour" is the start of a header, so it counts as fresh. A whole header is not shorter
  // than itself, so a journal with no entries yet is not fresh and its header is kept.
  parsed->fresh = bytes.size() < header.size() && header.compare(0, bytes.size(), bytes) == 0;
  parsed->ends_in_newline = bytes.empty() || bytes.back() == '\n';
  if (parsed->fresh) return JOURNAL_OK;
  size_t end = bytes.find('\n');
  std::string_view first = std::string_view(bytes).substr(0, end);
  if (end == std::string::npos || first.substr(0, HEADER_WORD.size()) != HEADER_WORD)
    return fail(JOURNAL_NOT_JOURNAL, 0);
  int version = 0;
  if (!take_number(first.substr(HEADER_WORD.size()), &version)) return fail(JOURNAL_NOT_JOURNAL, 0);
  if (version != JOURNAL_VERSION) return fail(JOURNAL_BAD_VERSION, 0);
  uint64_t last_seq = 0;
  for (size_t start = end + 1; start < bytes.size();) {
    size_t newline = bytes.find('\n', start);
    if (newline == std::string::npos) break;   // torn: no newline, never trusted
    JournalEntry entry;
    // SEQs must strictly rise, so a repeated or lower one is dropped. Since last_seq starts at 0
    // and moves only with trusted entries, each SEQ names at most one entry, which replay relies
    // on to find its target.
    if (journal_parse_line(std::string_view(bytes).substr(start, newline - start), &entry) && entry.seq > last_seq) {
      last_seq = entry.seq;
      parsed->entries.push_back(std::move(entry));
    }
    start = newline + 1;
  }
  return JOURNAL_OK;
}

// Rewrites the journal with its newest JOURNAL_KEEP entries, through a
// temporary file in its folder renamed over it. Called with the journal's lock
// held; a failure leaves the journal as it was (it is tried again next time).
void trim(const std::string& journal, const std::vector<JournalEntry>& entries) {
  std::string text = header_line();
  // Needs at least JOURNAL_KEEP entries: the subtraction is unsigned and would wrap with fewer.
  for (size_t i = entries.size() - JOURNAL_KEEP; i < entries.size(); i++) {
    std::string line;
    if (journal_format_line(entries[i], &line) != JOURNAL_OK) return;
    text += line;
  }
  std::string folder = folder_of(journal);
  size_t slash = journal.rfind('/');
  std::string name = folder + "/." + journal.substr(slash == std::string::npos ? 0 : slash + 1) + ".XXXXXX";
  // mkostemp writes the chosen name over the X's in place, so name is afterwards the real path for
  // the rename or unlink. The file must be in the journal's own folder, as rename can't cross file
  // systems.
  int fd = mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return;
  // The content is flushed before the rename, so that a crash leaves the path naming the old
  // journal or the whole new one, not a new one with missing data.
  bool ok = fchmod(fd, FILE_MODE) == 0 && write_all(fd, text) == 0 && fsync(fd) == 0;
  // close comes first in the expression so that it runs even when an earlier step failed.
  ok = close(fd) == 0 && ok;
  if (!ok || rename(name.c_str(), journal.c_str()) != 0) {
    unlink(name.c_str());
    return;
  }
  sync_folder(folder);
}

// Opens the journal for appending, made when missing, with its lock held: the
// very file at the path, not one a trim has since renamed a new file over.
int16_t open_locked(const std::string& journal, int* fd_out, bool* created) {
  for (int attempt = 0; attempt < OPEN_ATTEMPTS; attempt++) {
    *created = false;
    // O_EXCL tells whether this call made the file, which decides whether a failed append may
    // remove it. O_APPEND sends each write to the current end, even after a truncate.
    int fd = open(journal.c_str(), O_RDWR | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, FILE_MODE);
    if (fd >= 0) {
      *created = true;
    } else if (errno == EEXIST) {
      fd = open(journal.c_str(), O_RDWR | O_APPEND | O_CLOEXEC);
      if (fd < 0) {
        if (errno == ENOENT) continue;   // removed since: make it
        return fail(JOURNAL_CANT_WRITE, errno);
      }
    } else {
      return fail(JOURNAL_CANT_CREATE, errno);
    }
    while (flock(fd, LOCK_EX) != 0) {
      if (errno != EINTR) {
        int error_number = errno;
        close(fd);
        if (*created) unlink(journal.c_str());
        return fail(JOURNAL_CANT_WRITE, error_number);
      }
    }
    struct stat held, named;
    // While we waited for the lock, its holder may have renamed a trimmed file over the path or
    // removed it. The lock then belongs to a file no longer at that path, and an entry written
    // there would be lost, so device and inode must match or we open again.
    if (fstat(fd, &held) == 0 && stat(journal.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
        held.st_ino == named.st_ino) {
      *fd_out = fd;
      return JOURNAL_OK;
    }
    close(fd);
  }
  return fail(JOURNAL_CANT_WRITE, EAGAIN);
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

// The errno of this thread's last journal call, or 0 when the failure was not a system error, such
// as a bad header.
int journal_errno() { return last_errno; }

// Tries XDG_STATE_HOME, then HOME, then the user's passwd entry. A relative path in any of them is
// passed over, as it would depend on the current folder. With HOME as /home/x and no state
// variable, the result is /home/x/.local/state/plimedit. Nothing is created here.
int16_t journal_folder(std::string* out) {
  last_errno = 0;
  const char* state = std::getenv("XDG_STATE_HOME");
  if (state && state[0] == '/') {
    *out = std::string(state) + std::string(FOLDER_NAME);
    return JOURNAL_OK;
  }
  std::string home;
  const char* home_env = std::getenv("HOME");
  if (home_env && home_env[0] == '/') {
    home = home_env;
  } else {
    struct passwd entry, *found = nullptr;
    std::vector<char> buffer(16384);
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
        found->pw_dir[0] == '/')
      home = found->pw_dir;
  }
  if (home.empty()) return fail(JOURNAL_NO_HOME, 0);
  *out = home + std::string(STATE_SUBFOLDER) + std::string(FOLDER_NAME);
  return JOURNAL_OK;
}

// The save must exist, since realpath resolves it. Reaching it by a symlink or a relative path
// gives the same journal; moving or renaming it gives another one.
int16_t journal_path(const char* save_path, std::string* out) {
  last_errno = 0;
  if (!save_path) return fail(JOURNAL_CANT_RESOLVE, EINVAL);
  char* resolved_bytes = realpath(save_path, nullptr);
  if (!resolved_bytes) return fail(JOURNAL_CANT_RESOLVE, errno);
  std::string resolved = resolved_bytes;
  std::free(resolved_bytes);
  std::string folder;
  int16_t code = journal_folder(&folder);
  if (code != JOURNAL_OK) return code;

  // FNV-1a over the whole resolved path, so that saves of the same name in different folders get
  // different journals. Changing the hash or its input would cut saves off from the journals they
  // have.
  uint64_t hash = FNV_OFFSET;
  for (char c : resolved) {
    hash ^= uint8_t(c);
    hash *= FNV_PRIME;
  }
  std::string name;
  // The readable part of the name: the save's own file name, with other bytes turned to _ and cut
  // at JOURNAL_NAME_BYTES. "My Save.dat" gives "My_Save.dat". Names that become equal this way are
  // still told apart by the hash.
  for (size_t i = resolved.rfind('/') + 1; i < resolved.size() && name.size() < JOURNAL_NAME_BYTES; i++) {
    char c = resolved[i];
    name += unreserved(uint8_t(c)) && c != '~' ? c : '_';
  }
  std::string hex(16, '0');
  // Fills the digits from the last to the first, always 16 of them, with leading zeros kept.
  for (int i = 15; i >= 0; i--, hash >>= 4) hex[size_t(i)] = HEX_DIGITS[hash & 15];
  *out = folder + "/" + name + "-" + hex + std::string(SUFFIX);
  return JOURNAL_OK;
}

// Builds one line, for example "3 50 tool undo 2 knight 7 Set%20gold 16:0a:0b" followed by its
// CRC: SEQ, time, program, action, target (not for an edit), kind, index, label, ranges. It
// refuses what journal_parse_line would not read back, except a SEQ of 0, which journal_append
// replaces beforehand. On failure, out is untouched.
int16_t journal_format_line(const JournalEntry& entry, std::string* out) {
  last_errno = 0;
  const char* action = entry.action == JOURNAL_EDIT ? "edit" : entry.action == JOURNAL_UNDO ? "undo"
                       : entry.action == JOURNAL_REDO ? "redo" : nullptr;
  const char* kind = entry.kind == RecordKind::TERRITORY ? "territory" : entry.kind == RecordKind::KNIGHT ? "knight" : nullptr;
  if (!action || !kind || !program_allowed(entry.program) || entry.label.empty() || entry.index < 0 ||
      entry.time < 0 || entry.ranges.empty() || (entry.action != JOURNAL_EDIT && entry.target == 0))
    return fail(JOURNAL_BAD_ENTRY, 0);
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
    // A step replaces bytes in place, so before and after must be of the same length and not
    // empty.
    if (range.before.empty() || range.before.size() != range.after.size()) return fail(JOURNAL_BAD_ENTRY, 0);
    line += " " + std::to_string(range.offset) + ":";
    put_hex(line, range.before);
    line += ':';
    put_hex(line, range.after);
  }
  // The CRC is taken before the separating space is added; journal_parse_line checks the same
  // span, up to but not including the last space.
  uint32_t crc = crc_of(line);
  line += ' ';
  // Highest digit first and always eight, so 0x2a is written as 0000002a. The parser needs exactly
  // CRC_DIGITS of them.
  for (int shift = 28; shift >= 0; shift -= 4) line += HEX_DIGITS[(crc >> shift) & 15];
  line += '\n';
  *out = std::move(line);
  return JOURNAL_OK;
}

// Expects the line without its newline. The CRC is checked before any field is read, and out is
// set only when the whole line is good.
bool journal_parse_line(std::string_view line, JournalEntry* out) {
  size_t last_space = line.rfind(' ');
  // The last word must be exactly eight characters long. This is how a line ended by TORN_MARK is
  // refused: its last word is "torn", only four.
  if (last_space == std::string_view::npos || line.size() - last_space - 1 != CRC_DIGITS) return false;
  uint32_t crc = 0;
  for (char c : line.substr(last_space + 1)) {
    int digit = hex_value(c);
    if (digit < 0) return false;
    crc = crc << 4 | uint32_t(digit);
  }
  std::string_view body = line.substr(0, last_space);
  if (crc_of(body) != crc) return false;

  std::vector<std::string_view> parts = split_spaces(body);
  JournalEntry entry;
  size_t at = 0;
  // Past the last part this gives empty text, which each field reader refuses, so a line that is
  // too short needs no check of its own until the ranges.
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
  if (kind == "territory") entry.kind = RecordKind::TERRITORY;
  else if (kind == "knight") entry.kind = RecordKind::KNIGHT;
  else return false;
  if (!take_number(next(), &entry.index) || !take_label(next(), &entry.label)) return false;
  if (at >= parts.size()) return false;
  for (; at < parts.size(); at++) {
    std::string_view range_text = parts[at];
    size_t colon1 = range_text.find(':');
    // For "16:0a:0b" the colons are at 2 and 5, giving offset 16, before "0a" and after "0b". A
    // third colon would fall into the after part and fail as a hex digit.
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

// A missing journal is an empty history, not an error. No lock is taken: a last line caught half
// written has no newline yet and is dropped, and a trim replaces the file by rename, so an open
// descriptor keeps seeing the old one whole.
int16_t journal_read(const std::string& journal, std::vector<JournalEntry>* out) {
  last_errno = 0;
  out->clear();
  int fd = open(journal.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? JOURNAL_OK : fail(JOURNAL_CANT_READ, errno);
  std::string bytes;
  int16_t code = read_all(fd, &bytes);
  close(fd);
  if (code != JOURNAL_OK) return code;
  Parsed parsed;
  code = parse_journal(bytes, &parsed);
  if (code == JOURNAL_OK) *out = std::move(parsed.entries);
  return code;
}

// Returns JOURNAL_OK only once the line is flushed, so the caller can go on with its record write.
// The SEQ given in entry is ignored; entry gets its real SEQ and time on success and is unchanged
// on failure.
int16_t journal_append(const std::string& journal, JournalEntry* entry) {
  last_errno = 0;
  std::string folder = folder_of(journal);
  int16_t code = make_folders(folder);
  if (code != JOURNAL_OK) return code;
  int fd = -1;
  bool created = false;
  code = open_locked(journal, &fd, &created);
  if (code != JOURNAL_OK) return code;
  // Closing drops the lock; a file made here and not written is taken away again.
  auto finish = [&](int16_t result, int error_number) {
    // Removed while the lock is still held: a process waiting for it then finds that its file is
    // no longer the one at the path, and opens again.
    if (result != JOURNAL_OK && created) unlink(journal.c_str());
    close(fd);
    return result == JOURNAL_OK ? JOURNAL_OK : fail(result, error_number);
  };

  std::string bytes;
  code = read_all(fd, &bytes);
  if (code != JOURNAL_OK) return finish(code, last_errno);
  Parsed parsed;
  code = parse_journal(bytes, &parsed);
  if (code != JOURNAL_OK) return finish(code, last_errno);

  JournalEntry written = *entry;
  // Numbered under the lock, so two programs can't take the same SEQ. It goes on from the newest
  // trusted entry, and trimming keeps the newest ones, so the numbers go on rising.
  written.seq = parsed.entries.empty() ? 1 : parsed.entries.back().seq + 1;
  if (written.time == 0) written.time = int64_t(std::time(nullptr));
  std::string line;
  code = journal_format_line(written, &line);
  if (code != JOURNAL_OK) return finish(code, 0);

  std::string text;
  if (parsed.fresh) {
    text = header_line();
    // The cut-off header is dropped first, as the append would otherwise put a whole header behind
    // it.
    if (!bytes.empty() && ftruncate(fd, 0) != 0) return finish(JOURNAL_CANT_WRITE, errno);
  } else if (!parsed.ends_in_newline) {
    text = TORN_MARK;   // the torn line ends on its own, never to be taken for whole
  }
  text += line;
  if (int error_number = write_all(fd, text)) {
    // Cuts the file back to its length before this append, or to nothing when it was fresh, so
    // that a part of the line doesn't stay behind.
    if (ftruncate(fd, parsed.fresh ? 0 : off_t(bytes.size())) == 0) fsync(fd);
    return finish(JOURNAL_CANT_WRITE, error_number);
  }
  if (fsync(fd) != 0) {
    int error_number = errno;
    // The whole line may already be in the file, readable and with a good CRC, so it is cut off
    // again: an append that reports failure should leave no entry to be replayed.
    if (ftruncate(fd, parsed.fresh ? 0 : off_t(bytes.size())) == 0) fsync(fd);
    return finish(JOURNAL_CANT_WRITE, error_number);
  }
  if (created) {
    // Flushing the file does not make its new name last; the folder has to be flushed as well.
    if (int error_number = sync_folder(folder)) return finish(JOURNAL_CANT_WRITE, error_number);
  }
  *entry = written;
  parsed.entries.push_back(std::move(written));
  // The entry is already on disk, so a failed trim does not fail the append. It runs before finish
  // because it needs the lock.
  if (parsed.entries.size() >= JOURNAL_COMPACT_AT) trim(journal, parsed.entries);
  return finish(JOURNAL_OK, 0);
}

// A journal that is already missing counts as cleared.
int16_t journal_clear(const std::string& journal) {
  last_errno = 0;
  if (unlink(journal.c_str()) != 0) return errno == ENOENT ? JOURNAL_OK : fail(JOURNAL_CANT_REMOVE, errno);
  sync_folder(folder_of(journal));
  return JOURNAL_OK;
}

// Stacks hold indices of the edit entries; undo and redo entries only move them. With edits 1 and
// 2 and then an undo of 2, done is {0} and redo is {1}; a redo of 2 gives done {0, 1} again. A new
// edit empties redo, as what was undone no longer follows from the present state.
JournalState journal_replay(const std::vector<JournalEntry>& entries) {
  JournalState state;
  // Moves the edit with SEQ seq from one stack to the top of the other; not there, nothing.
  auto move = [&](std::vector<size_t>& from, std::vector<size_t>& to, uint64_t seq) {
    // Searched from the top, where the target of a plain undo or redo lies.
    for (size_t i = from.size(); i-- > 0;) {
      if (entries[from[i]].seq == seq) {
        to.push_back(from[i]);
        from.erase(from.begin() + ptrdiff_t(i));
        return;
      }
    }
  };
  for (size_t i = 0; i < entries.size(); i++) {
    switch (entries[i].action) {
      case JOURNAL_EDIT:
        state.done.push_back(i);
        state.redo.clear();
        break;
      case JOURNAL_UNDO: move(state.done, state.redo, entries[i].target); break;
      case JOURNAL_REDO: move(state.redo, state.done, entries[i].target); break;
    }
  }
  return state;
}

// The state must come from these same entries; the size check catches an index past the end. The
// result points into entries and lasts only until that vector changes.
const JournalEntry* journal_next_undo(const std::vector<JournalEntry>& entries, const JournalState& state) {
  return state.done.empty() || state.done.back() >= entries.size() ? nullptr : &entries[state.done.back()];
}

const JournalEntry* journal_next_redo(const std::vector<JournalEntry>& entries, const JournalState& state) {
  return state.redo.empty() || state.redo.back() >= entries.size() ? nullptr : &entries[state.redo.back()];
}

// SEQ and time are left at 0 for journal_append to fill in. A null program becomes empty, which
// journal_format_line refuses.
JournalEntry journal_step_of(const JournalEntry& edit, JournalAction action, const char* program) {
  JournalEntry step = edit;
  step.seq = 0;
  step.time = 0;
  step.program = program ? program : "";
  step.action = action;
  step.target = edit.seq;
  // An undo writes the old bytes back: an edit of 16:0a:0b is undone by 16:0b:0a. A redo keeps the
  // edit's own direction.
  if (action == JOURNAL_UNDO)
    for (JournalRange& range : step.ranges) std::swap(range.before, range.after);
  return step;
}
