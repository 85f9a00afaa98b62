// Emulated DOS file access over the host's file system: DOS paths resolved
// component by component without regard to case, small handle numbers handed
// out lowest first from 5 on (0..4 are the standard devices), unbuffered
// reads and writes, and the directory search with DOS wildcards over 8.3 names.
// Outputs go to a temporary file that is renamed over the target only when
// complete; the observer and the write faults serve the tests.
#include "platform/dosfile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int FIRST_HANDLE = 5;
constexpr int HANDLE_LIMIT = 64;

struct Slot {
  int fd_plus_one = 0;     // host descriptor + 1; 0 = the number is free
  std::string path;        // the host path it was opened by
  std::string temporary;   // an output's temporary file; empty for other files
  bool failed = false;     // an output's write came up short
  bool data = false;       // one of the program's own data files
};
Slot slots[HANDLE_LIMIT];

DosObserver observer = nullptr;
void* observer_context = nullptr;
DosFault fault;
uint32_t writes_since_fault = 0;
uint64_t bytes_since_fault = 0;
uint32_t faults_injected = 0;

// The host descriptor behind a handle, or -1.
int fd_of(int16_t handle) {
  if (handle < FIRST_HANDLE || handle >= HANDLE_LIMIT) return -1;
  return slots[handle].fd_plus_one - 1;
}

int16_t take_handle(int fd, const std::string& path, const std::string& temporary = {}) {
  for (int16_t h = FIRST_HANDLE; h < HANDLE_LIMIT; ++h) {
    if (slots[h].fd_plus_one == 0) {
      slots[h] = Slot{fd + 1, path, temporary, false};
      return h;
    }
  }
  close(fd);
  if (!temporary.empty()) unlink(temporary.c_str());
  errno = EMFILE;
  return -1;
}

void notify(DosCall call, int16_t handle, uint32_t position, uint16_t count) {
  if (observer) observer(DosCallEvent{call, handle, position, count}, observer_context);
}

// How many of count bytes the fault switch lets the next write put down, and
// the errno it fails with when that is fewer (0 for a short write).
uint16_t allowed_by_fault(uint16_t count, int* error) {
  *error = 0;
  if (fault.kind == DOS_FAULT_NONE) return count;
  ++writes_since_fault;
  if (fault.kind == DOS_FAULT_SIGNAL) {
    bool due = fault.nth_write != 0 ? writes_since_fault == fault.nth_write
                                    : bytes_since_fault <= fault.after_bytes &&
                                          bytes_since_fault + count > fault.after_bytes;
    if (due) std::raise(fault.signal);
    return count;
  }
  uint16_t allowed = count;
  if (fault.nth_write != 0) {
    if (writes_since_fault == fault.nth_write)
      allowed = fault.kind == DOS_FAULT_SHORT ? uint16_t(count / 2) : 0;
  } else if (bytes_since_fault + count > fault.after_bytes) {
    allowed = uint16_t(fault.after_bytes > bytes_since_fault ? fault.after_bytes - bytes_since_fault : 0);
  }
  if (allowed < count) {
    ++faults_injected;
    *error = fault.kind == DOS_FAULT_NO_SPACE ? ENOSPC : fault.kind == DOS_FAULT_IO ? EIO : 0;
  }
  return allowed;
}

bool is_separator(char c) { return c == '\\' || c == '/'; }

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool same_name(const char* a, const std::string& b) {
  size_t n = std::strlen(a);
  if (n != b.size()) return false;
  for (size_t i = 0; i < n; ++i)
    if (upper(a[i]) != upper(b[i])) return false;
  return true;
}

// The name in dir that matches component without regard to case: the exact
// spelling when it exists, else the first match in name order, else the
// component as given (for a file about to be created, or a failure later).
std::string match_component(const std::string& dir, const std::string& component) {
  std::string exact = dir.empty() ? component : dir + "/" + component;
  struct stat st;
  if (lstat(exact.c_str(), &st) == 0) return component;
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return component;
  std::string best;
  bool found = false;
  while (dirent* e = readdir(d)) {
    if (same_name(e->d_name, component) && (!found || best > e->d_name)) {
      best = e->d_name;
      found = true;
    }
  }
  closedir(d);
  return found ? best : component;
}

std::string join(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  if (dir == "/") return "/" + name;
  return dir + "/" + name;
}

// A DOS path as the host path of what is on disk. Both separators are taken,
// since the command line brings host paths; no length limit applies. A
// separator at the end stays, so that the host refuses it after a file's name.
std::string resolve(const char* path) {
  std::string result = is_separator(path[0]) ? "/" : "";
  const char* p = path;
  while (*p) {
    while (is_separator(*p)) ++p;
    const char* start = p;
    while (*p && !is_separator(*p)) ++p;
    std::string component(start, p);
    if (component.empty() || component == ".") continue;
    if (component == "..") {
      result = join(result, "..");
      continue;
    }
    result = join(result, match_component(result, component));
  }
  if (result.empty()) return ".";
  size_t length = std::strlen(path);
  bool names_a_folder = is_separator(path[length - 1]) ||
                        (path[length - 1] == '.' && (length == 1 || is_separator(path[length - 2])));
  if (names_a_folder && result.back() != '/') result += "/";
  return result;
}

// Whether a handle already holds this file open (for writing, when
// writers_only is set). A file open for writing is shared deny-write, as a
// sharing DOS keeps it: the save file that the program holds open can never
// be cut or overwritten through another handle.
bool held_open(const struct stat& file, bool writers_only) {
  for (int h = FIRST_HANDLE; h < HANDLE_LIMIT; ++h) {
    int fd = slots[h].fd_plus_one - 1;
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0) continue;
    if (st.st_dev == file.st_dev && st.st_ino == file.st_ino &&
        (!writers_only || (fcntl(fd, F_GETFL) & O_ACCMODE) != O_RDONLY))
      return true;
  }
  return false;
}

// Opens without blocking on a FIFO or device, then allows only regular files.
int open_regular(const std::string& host_path, int flags, mode_t mode = 0) {
  // Checked before the open too, so that a truncating create never cuts a
  // read-only file or a file in use before it is refused.
  struct stat before;
  if ((flags & O_ACCMODE) != O_RDONLY && stat(host_path.c_str(), &before) == 0) {
    if ((before.st_mode & 0222) == 0) return errno = EACCES, -1;
    if (held_open(before, true)) return errno = EBUSY, -1;
  }
  int fd = open(host_path.c_str(), flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, mode);
  if (fd < 0) return -1;
  struct stat st = {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    int error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    close(fd);
    return errno = error, -1;
  }
  // A file that nobody may write carries DOS's read-only attribute, which
  // refuses every write access, whoever asks (root included).
  if ((flags & O_ACCMODE) != O_RDONLY && (st.st_mode & 0222) == 0) {
    close(fd);
    return errno = EACCES, -1;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

// --- the program's own data ---

std::vector<std::string> data_folders;
std::string data_dir;
DosDataNotice data_notice = nullptr;

// Whether a DOS path names a file in one of the program's data folders.
bool is_data_path(const char* path) {
  if (is_separator(path[0])) return false;
  const char* end = path;
  while (*end && !is_separator(*end)) ++end;
  if (!*end) return false;
  std::string first(path, end);
  for (const std::string& folder : data_folders)
    if (same_name(folder.c_str(), first)) return true;
  return false;
}

bool missing(const std::string& host_path) {
  struct stat st;
  return lstat(host_path.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

void tell_data_notice(const std::string& host_path, const char* reason) {
  if (data_notice) data_notice(host_path.c_str(), reason);
}

// --- the directory search ---

bool valid_dos_char(unsigned char c) {
  if (c <= 0x20 || c >= 0x7F) return false;
  return std::strchr("\"*+,/:;<=>?[\\]|.", c) == nullptr;
}

// The 11-character form "NAME    EXT" of a host name, false when the name is
// no 8.3 name at all.
bool fcb_name(const char* name, char out[11]) {
  if (std::strlen(name) > 12) return false;
  std::memset(out, ' ', 11);
  const char* dot = std::strchr(name, '.');
  size_t base = dot ? static_cast<size_t>(dot - name) : std::strlen(name);
  if (base == 0 || base > 8) return false;
  for (size_t i = 0; i < base; ++i) {
    if (!valid_dos_char(static_cast<unsigned char>(name[i]))) return false;
    out[i] = upper(name[i]);
  }
  if (dot) {
    const char* ext = dot + 1;
    size_t n = std::strlen(ext);
    if (n > 3) return false;
    for (size_t i = 0; i < n; ++i) {
      if (!valid_dos_char(static_cast<unsigned char>(ext[i]))) return false;
      out[8 + i] = upper(ext[i]);
    }
  }
  return true;
}

// The pattern in the same form: '*' fills the rest of its field with '?',
// characters past a field's width are ignored, as DOS does.
void fcb_pattern(const char* pattern, char out[11]) {
  std::memset(out, ' ', 11);
  const char* p = pattern;
  auto field = [&](int offset, int width) {
    int n = 0;
    while (*p && *p != '.') {
      if (*p == '*') {
        while (n < width) out[offset + n++] = '?';
      } else if (n < width) {
        out[offset + n++] = upper(*p);
      }
      ++p;
    }
  };
  field(0, 8);
  if (*p == '.') {
    ++p;
    field(8, 3);
  }
}

bool fcb_match(const char pattern[11], const char name[11]) {
  for (int i = 0; i < 11; ++i)
    if (pattern[i] != '?' && pattern[i] != name[i]) return false;
  return true;
}

struct Found {
  std::string name;
  uint8_t attributes;
  uint32_t size;
};

struct Search {
  std::vector<Found> entries;
  size_t next = 0;
};

int16_t deliver(DosFind* find) {
  auto* search = static_cast<Search*>(find->state);
  if (!search) return 18;
  if (search->next >= search->entries.size()) {
    dos_find_end(find);
    return 18;
  }
  const Found& f = search->entries[search->next++];
  std::memset(find->name, 0, sizeof find->name);
  std::memcpy(find->name, f.name.data(), std::min(f.name.size(), sizeof find->name - 1));
  find->attributes = f.attributes;
  find->size = f.size;
  return 0;
}

}  // namespace

int16_t dos_open(const char* path, uint8_t access) {
  if (!path || !*path) return errno = ENOENT, -1;
  int flags = access == DOS_READ ? O_RDONLY : access == DOS_WRITE ? O_WRONLY
            : access == DOS_READWRITE ? O_RDWR : -1;
  if (flags < 0) return errno = EINVAL, -1;
  std::string host_path = resolve(path);
  bool data = is_data_path(path);
  if (data && access == DOS_READ && !data_dir.empty() && missing(host_path))
    host_path = resolve((data_dir + "/" + path).c_str());
  int fd = open_regular(host_path, flags);
  if (fd < 0) {
    // The caller reads the reason from errno after the notice has printed.
    int error = errno;
    if (data) tell_data_notice(host_path, std::strerror(error));
    return errno = error, -1;
  }
  int16_t handle = take_handle(fd, host_path);
  if (handle >= 0) slots[handle].data = data;
  return handle;
}

int16_t dos_create(const char* path, bool truncate) {
  if (!path || !*path) return errno = ENOENT, -1;
  int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | (truncate ? O_TRUNC : 0);
  std::string host_path = resolve(path);
  int fd = open_regular(host_path, flags, 0666);
  return fd < 0 ? -1 : take_handle(fd, host_path);
}

int16_t dos_create_output(const char* path) {
  if (!path || !*path) return errno = ENOENT, -1;
  std::string target = resolve(path);
  if (target.back() == '/') return errno = EISDIR, -1;
  struct stat st;
  mode_t mode = 0666;
  if (lstat(target.c_str(), &st) == 0) {
    if (S_ISLNK(st.st_mode)) return errno = ELOOP, -1;
    if (!S_ISREG(st.st_mode)) return errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL, -1;
    if ((st.st_mode & 0222) == 0) return errno = EACCES, -1;
    if (held_open(st, false)) return errno = EBUSY, -1;
    mode = st.st_mode & 07777;
  } else {
    mode_t mask = umask(0);
    umask(mask);
    mode &= ~mask;
  }
  size_t slash = target.rfind('/');
  std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  std::string temporary = folder + "." + name + ".XXXXXX";
  int fd = mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return -1;
  fchmod(fd, mode);
  return take_handle(fd, target, temporary);
}

void dos_abandon(int16_t handle) {
  int fd = fd_of(handle);
  if (fd < 0) return;
  close(fd);
  if (!slots[handle].temporary.empty()) unlink(slots[handle].temporary.c_str());
  slots[handle] = Slot{};
}

uint16_t dos_read(int16_t handle, void* buffer, uint16_t count) {
  int fd = fd_of(handle);
  if (fd < 0 || !buffer) return 0;
  auto* out = static_cast<uint8_t*>(buffer);
  uint16_t done = 0;
  while (done < count) {
    ssize_t n = read(fd, out + done, size_t(count - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done = static_cast<uint16_t>(done + n);
  }
  return done;
}

// A write of 0 bytes is left alone: DOS would cut the file at the position,
// and no caller here means that.
uint16_t dos_write(int16_t handle, const void* buffer, uint16_t count) {
  int fd = fd_of(handle);
  if (fd < 0 || !buffer) return 0;
  if (observer) {
    off_t at = lseek(fd, 0, SEEK_CUR);
    notify(DOS_CALL_WRITE, handle, at < 0 ? 0 : uint32_t(at), count);
  }
  int injected = 0;
  uint16_t allowed = allowed_by_fault(count, &injected);
  const auto* in = static_cast<const uint8_t*>(buffer);
  uint16_t done = 0;
  while (done < allowed) {
    ssize_t n = write(fd, in + done, size_t(allowed - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done = static_cast<uint16_t>(done + n);
  }
  bytes_since_fault += done;
  if (done < count) {
    slots[handle].failed = true;
    if (done == allowed) errno = injected;
  }
  return done;
}

int32_t dos_seek(int16_t handle, uint32_t position) {
  int fd = fd_of(handle);
  if (fd < 0 || position > INT32_MAX) return -1;
  notify(DOS_CALL_SEEK, handle, position, 0);
  off_t at = lseek(fd, static_cast<off_t>(position), SEEK_SET);
  return at < 0 ? -1 : static_cast<int32_t>(at);
}

int32_t dos_length(int16_t handle) {
  int fd = fd_of(handle);
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0 || st.st_size > INT32_MAX) return -1;
  return static_cast<int32_t>(st.st_size);
}

int16_t dos_commit(int16_t handle) {
  int fd = fd_of(handle);
  if (fd < 0) return -1;
  notify(DOS_CALL_COMMIT, handle, 0, 0);
  return fsync(fd) == 0 ? 0 : -1;
}

int16_t dos_close(int16_t handle) {
  int fd = fd_of(handle);
  if (fd < 0) return -1;
  Slot slot = slots[handle];
  slots[handle] = Slot{};
  if (slot.temporary.empty()) return close(fd) == 0 ? 0 : -1;

  // An output: complete, on the disk and closed, or it never replaces anything.
  bool whole = !slot.failed && fsync(fd) == 0;
  int error = slot.failed ? EIO : whole ? 0 : errno;
  if (close(fd) != 0 && whole) whole = false, error = errno;
  if (whole && rename(slot.temporary.c_str(), slot.path.c_str()) != 0) whole = false, error = errno;
  if (!whole) {
    unlink(slot.temporary.c_str());
    errno = error;
    return -1;
  }
  // The rename itself is made lasting by a flush of the folder.
  size_t slash = slot.path.rfind('/');
  std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : slot.path.substr(0, slash);
  int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
  return 0;
}

void dos_set_data_folders(const char* const* folders, int count, const char* dir) {
  data_folders.assign(folders, folders + (count > 0 ? count : 0));
  data_dir = dir ? dir : "";
}

void dos_set_data_notice(DosDataNotice notice) { data_notice = notice; }

void dos_refuse(int16_t handle, const char* reason) {
  if (fd_of(handle) >= 0 && slots[handle].data) tell_data_notice(slots[handle].path, reason);
}

bool dos_still_at_path(int16_t handle) {
  int fd = fd_of(handle);
  struct stat held, named;
  if (fd < 0 || fstat(fd, &held) != 0 || held.st_nlink == 0) return false;
  if (stat(slots[handle].path.c_str(), &named) != 0) return false;
  return held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

bool dos_claim_standard_descriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free number is taken, and the lower ones are open by now.
    int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened < 0) return false;
    if (opened != fd) {
      int moved = dup2(opened, fd);
      close(opened);
      if (moved != fd) return false;
    }
  }
  return true;
}

void dos_set_observer(DosObserver callback, void* context) {
  observer = callback;
  observer_context = context;
}

void dos_set_fault(const DosFault& wanted) {
  fault = wanted;
  writes_since_fault = 0;
  bytes_since_fault = 0;
  faults_injected = 0;
}

bool dos_parse_fault(const char* text, DosFault* out) {
  if (!text || !out) return false;
  const char* first = std::strchr(text, ':');
  const char* second = first ? std::strchr(first + 1, ':') : nullptr;
  if (!second || first[1] < '0' || first[1] > '9') return false;
  std::string what(text, first), kind(second + 1);
  char* end = nullptr;
  errno = 0;
  unsigned long long n = std::strtoull(first + 1, &end, 10);
  if (end != second || errno != 0 || n > UINT32_MAX) return false;
  DosFault parsed;
  if (kind == "enospc") parsed.kind = DOS_FAULT_NO_SPACE;
  else if (kind == "eio") parsed.kind = DOS_FAULT_IO;
  else if (kind == "short") parsed.kind = DOS_FAULT_SHORT;
  else if (kind == "sigint") parsed = {.kind = DOS_FAULT_SIGNAL, .signal = SIGINT};
  else if (kind == "sigterm") parsed = {.kind = DOS_FAULT_SIGNAL, .signal = SIGTERM};
  else if (kind == "sighup") parsed = {.kind = DOS_FAULT_SIGNAL, .signal = SIGHUP};
  else return false;
  if (what == "write" && n > 0) parsed.nth_write = uint32_t(n);
  else if (what == "bytes") parsed.after_bytes = uint32_t(n);
  else return false;
  *out = parsed;
  return true;
}

uint32_t dos_faults_injected() { return faults_injected; }

int16_t dos_find_first(const char* pattern, DosFind* find) {
  if (!find) return 18;
  find->state = nullptr;
  if (!pattern) return 18;
  const char* last = pattern;
  for (const char* p = pattern; *p; ++p)
    if (is_separator(*p)) last = p + 1;
  std::string dir_part(pattern, last);
  std::string dir = dir_part.empty() ? "." : resolve(dir_part.c_str());
  char wanted[11];
  fcb_pattern(last, wanted);

  DIR* d = opendir(dir.c_str());
  if (!d) return 18;
  auto* search = new Search;
  while (dirent* e = readdir(d)) {
    char name[11];
    if (!fcb_name(e->d_name, name) || !fcb_match(wanted, name)) continue;
    struct stat st;
    if (stat(join(dir, e->d_name).c_str(), &st) != 0) continue;
    uint8_t attributes = S_ISDIR(st.st_mode) ? 0x10 : 0x20;
    if (!(st.st_mode & S_IWUSR)) attributes |= 0x01;
    uint32_t size = S_ISREG(st.st_mode)
                        ? static_cast<uint32_t>(std::min<off_t>(st.st_size, UINT32_MAX)) : 0;
    search->entries.push_back({e->d_name, attributes, size});
  }
  closedir(d);
  // Directory order on the host is arbitrary; name order keeps runs repeatable.
  std::sort(search->entries.begin(), search->entries.end(),
            [](const Found& a, const Found& b) { return a.name < b.name; });
  find->state = search;
  return deliver(find);
}

int16_t dos_find_next(DosFind* find) { return find ? deliver(find) : 18; }

void dos_find_end(DosFind* find) {
  if (!find) return;
  delete static_cast<Search*>(find->state);
  find->state = nullptr;
}
