// Emulated DOS file access over the host's file system: DOS paths resolved
// component by component without regard to case, small handle numbers handed
// out lowest first from 5 on (0..4 are the standard devices), unbuffered
// reads and writes, and the directory search with DOS wildcards over 8.3 names.
#include "platform/dosfile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int FIRST_HANDLE = 5;
constexpr int HANDLE_LIMIT = 64;
int open_fd[HANDLE_LIMIT];  // host descriptor + 1; 0 = the number is free

// The host descriptor behind a handle, or -1.
int fd_of(int16_t handle) {
  if (handle < FIRST_HANDLE || handle >= HANDLE_LIMIT) return -1;
  return open_fd[handle] - 1;
}

int16_t take_handle(int fd) {
  for (int16_t h = FIRST_HANDLE; h < HANDLE_LIMIT; ++h) {
    if (open_fd[h] == 0) {
      open_fd[h] = fd + 1;
      return h;
    }
  }
  close(fd);
  return -1;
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
// since the command line brings host paths; no length limit applies.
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
  return result.empty() ? "." : result;
}

// Whether a handle already holds this file open for writing. Such a file is
// shared deny-write, as a sharing DOS keeps it: the save file that the
// program holds open can never be cut or overwritten through another handle.
bool open_for_writing(const struct stat& file) {
  for (int h = FIRST_HANDLE; h < HANDLE_LIMIT; ++h) {
    int fd = open_fd[h] - 1;
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0) continue;
    if (st.st_dev == file.st_dev && st.st_ino == file.st_ino &&
        (fcntl(fd, F_GETFL) & O_ACCMODE) != O_RDONLY)
      return true;
  }
  return false;
}

// Opens without blocking on a FIFO or device, then allows only regular files.
int open_regular(const std::string& host_path, int flags, mode_t mode = 0) {
  // Checked before the open too, so that a truncating create never cuts a
  // read-only file or a file in use before it is refused.
  struct stat before;
  if ((flags & O_ACCMODE) != O_RDONLY && stat(host_path.c_str(), &before) == 0 &&
      ((before.st_mode & 0222) == 0 || open_for_writing(before)))
    return -1;
  int fd = open(host_path.c_str(), flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, mode);
  if (fd < 0) return -1;
  struct stat st = {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    return -1;
  }
  // A file that nobody may write carries DOS's read-only attribute, which
  // refuses every write access, whoever asks (root included).
  if ((flags & O_ACCMODE) != O_RDONLY && (st.st_mode & 0222) == 0) {
    close(fd);
    return -1;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

// --- the program's own data ---

std::vector<std::string> data_folders;
std::string data_dir;
DosDataNotice data_notice = nullptr;
std::string data_path_of[HANDLE_LIMIT];  // host path of a data file a handle holds, else empty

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
  if (!path || !*path) return -1;
  int flags = access == DOS_READ ? O_RDONLY : access == DOS_WRITE ? O_WRONLY
            : access == DOS_READWRITE ? O_RDWR : -1;
  if (flags < 0) return -1;
  std::string host_path = resolve(path);
  bool data = is_data_path(path);
  if (data && access == DOS_READ && !data_dir.empty() && missing(host_path))
    host_path = resolve((data_dir + "/" + path).c_str());
  int fd = open_regular(host_path, flags);
  if (fd < 0) {
    if (data) tell_data_notice(host_path, std::strerror(errno));
    return -1;
  }
  int16_t handle = take_handle(fd);
  if (handle >= 0 && data) data_path_of[handle] = host_path;
  return handle;
}

int16_t dos_create(const char* path, bool truncate) {
  if (!path || !*path) return -1;
  int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | (truncate ? O_TRUNC : 0);
  int fd = open_regular(resolve(path), flags, 0666);
  return fd < 0 ? -1 : take_handle(fd);
}

uint16_t dos_read(int16_t handle, void* buffer, uint16_t count) {
  int fd = fd_of(handle);
  if (fd < 0 || !buffer) return 0;
  auto* out = static_cast<uint8_t*>(buffer);
  uint16_t done = 0;
  while (done < count) {
    ssize_t n = read(fd, out + done, count - done);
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
  const auto* in = static_cast<const uint8_t*>(buffer);
  uint16_t done = 0;
  while (done < count) {
    ssize_t n = write(fd, in + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done = static_cast<uint16_t>(done + n);
  }
  return done;
}

int32_t dos_seek(int16_t handle, uint32_t position) {
  int fd = fd_of(handle);
  if (fd < 0 || position > INT32_MAX) return -1;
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
  return (fd >= 0 && fsync(fd) == 0) ? 0 : -1;
}

int16_t dos_close(int16_t handle) {
  int fd = fd_of(handle);
  if (fd < 0) return -1;
  int result = close(fd);
  open_fd[handle] = 0;
  data_path_of[handle].clear();
  return result == 0 ? 0 : -1;
}

void dos_set_data_folders(const char* const* folders, int count, const char* dir) {
  data_folders.assign(folders, folders + (count > 0 ? count : 0));
  data_dir = dir ? dir : "";
}

void dos_set_data_notice(DosDataNotice notice) { data_notice = notice; }

void dos_refuse(int16_t handle, const char* reason) {
  if (fd_of(handle) >= 0 && !data_path_of[handle].empty()) tell_data_notice(data_path_of[handle], reason);
}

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
