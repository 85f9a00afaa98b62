// The history journal's file: where it lives, the read, the append that
// reaches the disk before a record write goes on, and the trim to the newest
// entries (see journal_store.h).
#include "records/journal_store.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <utility>

namespace {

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
// Ends a torn last line before the next entry. Without it, a line that lost
// only its newline would become a whole line with a good CRC: an entry whose
// append never returned, for a record write that never happened.
constexpr std::string_view TORN_MARK = " torn\n";

thread_local int last_errno = 0;

int16_t fail(int16_t code, int error_number) {
  last_errno = error_number;
  return code;
}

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
  if (errno != ENOENT) return fail(JOURNAL_CANT_CREATE, errno);
  std::string parent = folder_of(folder);
  if (parent != folder) {
    int16_t code = make_folders(parent);
    if (code != JOURNAL_OK) return code;
  }
  if (mkdir(folder.c_str(), FOLDER_MODE) != 0 && errno != EEXIST) return fail(JOURNAL_CANT_CREATE, errno);
  if (int error_number = sync_folder(parent)) return fail(JOURNAL_CANT_CREATE, error_number);
  return JOURNAL_OK;
}

// A file's whole content from an open descriptor, from its start.
int16_t read_all(int fd, std::string* out) {
  out->clear();
  char block[65536];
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

// Rewrites the journal with its newest JOURNAL_KEEP entries, through a
// temporary file in its folder renamed over it. Called with the journal's lock
// held; a failure leaves the journal as it was (it is tried again next time).
void trim(const std::string& journal, const std::vector<JournalEntry>& entries) {
  std::string text = journal_header_line();
  for (size_t i = entries.size() - JOURNAL_KEEP; i < entries.size(); i++) {
    std::string line;
    if (journal_format_line(entries[i], &line) != JOURNAL_OK) return;
    text += line;
  }
  std::string folder = folder_of(journal);
  size_t slash = journal.rfind('/');
  std::string name = folder + "/." + journal.substr(slash == std::string::npos ? 0 : slash + 1) + ".XXXXXX";
  int fd = mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return;
  bool ok = fchmod(fd, FILE_MODE) == 0 && write_all(fd, text) == 0 && fsync(fd) == 0;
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

int journal_errno() { return last_errno; }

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

int16_t journal_read(const std::string& journal, std::vector<JournalEntry>* out) {
  last_errno = 0;
  out->clear();
  int fd = open(journal.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? JOURNAL_OK : fail(JOURNAL_CANT_READ, errno);
  std::string bytes;
  int16_t code = read_all(fd, &bytes);
  close(fd);
  if (code != JOURNAL_OK) return code;
  JournalText parsed;
  code = journal_parse_text(bytes, &parsed);
  if (code == JOURNAL_OK) *out = std::move(parsed.entries);
  return code;
}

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
    if (result != JOURNAL_OK && created) unlink(journal.c_str());
    close(fd);
    return result == JOURNAL_OK ? JOURNAL_OK : fail(result, error_number);
  };

  std::string bytes;
  code = read_all(fd, &bytes);
  if (code != JOURNAL_OK) return finish(code, last_errno);
  JournalText parsed;
  code = journal_parse_text(bytes, &parsed);
  if (code != JOURNAL_OK) return finish(code, last_errno);

  JournalEntry written = *entry;
  written.seq = parsed.entries.empty() ? 1 : parsed.entries.back().seq + 1;
  if (written.time == 0) written.time = int64_t(std::time(nullptr));
  std::string line;
  code = journal_format_line(written, &line);
  if (code != JOURNAL_OK) return finish(code, 0);

  std::string text;
  if (parsed.fresh) {
    text = journal_header_line();
    if (!bytes.empty() && ftruncate(fd, 0) != 0) return finish(JOURNAL_CANT_WRITE, errno);
  } else if (!parsed.ends_in_newline) {
    text = TORN_MARK;   // the torn line ends on its own, never to be taken for whole
  }
  text += line;
  if (int error_number = write_all(fd, text)) {
    if (ftruncate(fd, parsed.fresh ? 0 : off_t(bytes.size())) == 0) fsync(fd);
    return finish(JOURNAL_CANT_WRITE, error_number);
  }
  if (fsync(fd) != 0) {
    int error_number = errno;
    if (ftruncate(fd, parsed.fresh ? 0 : off_t(bytes.size())) == 0) fsync(fd);
    return finish(JOURNAL_CANT_WRITE, error_number);
  }
  if (created) {
    if (int error_number = sync_folder(folder)) return finish(JOURNAL_CANT_WRITE, error_number);
  }
  *entry = written;
  parsed.entries.push_back(std::move(written));
  if (parsed.entries.size() >= JOURNAL_COMPACT_AT) trim(journal, parsed.entries);
  return finish(JOURNAL_OK, 0);
}

int16_t journal_clear(const std::string& journal) {
  last_errno = 0;
  if (unlink(journal.c_str()) != 0) return errno == ENOENT ? JOURNAL_OK : fail(JOURNAL_CANT_REMOVE, errno);
  sync_folder(folder_of(journal));
  return JOURNAL_OK;
}
