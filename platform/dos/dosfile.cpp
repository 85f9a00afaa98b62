// The DOS calls over the host's files: DOS paths resolved component by
// component without regard to case, small handle numbers handed out lowest
// first from 5 on (0..4 are the standard devices), and unbuffered reads and
// writes. The outputs, the data folders, the name search, the faults and the
// descriptor claim are the other dosfile_*.cpp files.
#include "platform/dos/dosfile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>

#include "platform/dos/dosfile_internal.h"
#include "platform/host/file_stops.h"

namespace dosfile {

Slot slots[HANDLE_LIMIT];

// The host descriptor behind a handle, or -1.
int fd_of(int16_t handle) {
  if (handle < FIRST_HANDLE || handle >= HANDLE_LIMIT) return -1;
  return slots[handle].fd_plus_one - 1;
}

int16_t take_handle(int fd, const std::string& path, const std::string& temporary) {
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

bool is_separator(char c) { return c == '\\' || c == '/'; }

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

std::string folded(const std::string& name) {
  std::string key = name;
  for (char& c : key) c = upper(c);
  return key;
}

bool same_name(const char* a, const std::string& b) {
  size_t n = std::strlen(a);
  if (n != b.size()) return false;
  for (size_t i = 0; i < n; ++i)
    if (upper(a[i]) != upper(b[i])) return false;
  return true;
}

namespace {

// The name in dir that matches component without regard to case: the exact
// spelling when it exists, else the first match in name order, else the
// component as given (for a file about to be created, or a failure later).
std::string match_component(const std::string& dir, const std::string& component) {
  std::string exact = join(dir, component);
  struct stat st;
  if (lstat(exact.c_str(), &st) == 0) return component;
  const std::string* found = folded_name(dir, component);
  return found ? *found : component;
}

}  // namespace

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

namespace {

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

}  // namespace

}  // namespace dosfile

using namespace dosfile;

namespace {

// own_data: the program's own data file, which alone may fall back to the
// installed data folder.
int16_t open_file(const char* path, uint8_t access, bool own_data) {
  if (!path || !*path) return errno = ENOENT, -1;
  int flags = access == DOS_READ ? O_RDONLY : access == DOS_WRITE ? O_WRONLY
            : access == DOS_READWRITE ? O_RDWR : -1;
  if (flags < 0) return errno = EINVAL, -1;
  std::string host_path = resolve(path);
  bool data = own_data && is_data_path(path);
  if (data && access == DOS_READ) host_path = data_path(path, host_path);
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

}  // namespace

int16_t dos_open(const char* path, uint8_t access) { return open_file(path, access, false); }

int16_t dos_open_data(const char* path) { return open_file(path, DOS_READ, true); }

int16_t dos_create(const char* path, bool truncate) {
  if (!path || !*path) return errno = ENOENT, -1;
  int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | (truncate ? O_TRUNC : 0);
  std::string host_path = resolve(path);
  struct timespec before = folder_time(host_path);
  file_operation();
  int fd = open_regular(host_path, flags, 0666);
  if (fd < 0) return -1;
  note_created(host_path, before);
  return take_handle(fd, host_path);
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
  if (observed()) {
    off_t at = lseek(fd, 0, SEEK_CUR);
    notify(DOS_CALL_WRITE, handle, at < 0 ? 0 : uint32_t(at), count);
  }
  int injected = 0;
  uint16_t allowed = allowed_by_fault(count, &injected);
  file_write_coming(fd, -1, allowed);
  const auto* in = static_cast<const uint8_t*>(buffer);
  uint16_t done = 0;
  while (done < allowed) {
    ssize_t n = write(fd, in + done, size_t(allowed - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done = static_cast<uint16_t>(done + n);
  }
  count_written(done);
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
  file_operation();
  if (fsync(fd) != 0) return -1;
  file_synced(fd);
  return 0;
}

int16_t dos_close(int16_t handle) {
  int fd = fd_of(handle);
  if (fd < 0) return -1;
  Slot slot = slots[handle];
  slots[handle] = Slot{};
  if (slot.temporary.empty()) return close(fd) == 0 ? 0 : -1;
  return commit_output(fd, slot);
}
