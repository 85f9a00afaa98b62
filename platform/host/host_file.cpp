// The host's files: whole reads with a limit, whole-or-nothing writes through
// a temporary file, folders made and flushed, and locked appends (see
// host_file.h).
#include "platform/host/host_file.h"

#include "platform/host/file_stops.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// One hook serves the whole process. While it is null, refused_by_hook answers 0 and each
// operation goes on to the system.
HostFileHook hook = nullptr;

// The hook's word on an operation: 0 to go on, else the errno to fail with.
int refused_by_hook(HostFileOp op, const std::string& path) { return hook ? hook(op, path.c_str()) : 0; }

HostFileResult failure(int16_t code, int error) { return HostFileResult{.code = code, .error = error}; }

HostFileResult not_regular(HostFileKind kind) {
  return HostFileResult{.code = HOST_FILE_NOT_REGULAR, .found = kind};
}

// A link shows up here only when the mode came from lstat, since stat and fstat report what the
// link leads to.
HostFileKind kind_of(mode_t mode) {
  if (S_ISREG(mode)) return HOST_KIND_FILE;
  if (S_ISDIR(mode)) return HOST_KIND_FOLDER;
  if (S_ISFIFO(mode)) return HOST_KIND_FIFO;
  if (S_ISCHR(mode) || S_ISBLK(mode)) return HOST_KIND_DEVICE;
  if (S_ISSOCK(mode)) return HOST_KIND_SOCKET;
  if (S_ISLNK(mode)) return HOST_KIND_LINK;
  return HOST_KIND_OTHER;
}

// The rest of an open file from offset, at most limit bytes.
HostFileResult read_from(int fd, off_t offset, size_t limit, std::string* out, const HostReadOptions& options,
                         bool positioned) {
  out->clear();
  char block[65536];
  while (true) {
    if (options.stop && options.stop()) return failure(HOST_FILE_INTERRUPTED, 0);
    // Asks for up to one byte past the limit, which tells a file of exactly limit bytes from a
    // longer one. With limit 10 and 10 bytes read, want is 1: an end of file then means success,
    // one more byte makes 11 and the file too big. The size is at most limit here, so the
    // subtraction never goes below 1.
    size_t want = std::min(sizeof block, limit + 1 - out->size());
    // pread leaves the descriptor's own position alone, but pipes and terminals cannot seek, so
    // streams need plain read. The offset counts only for pread.
    ssize_t got = positioned ? pread(fd, block, want, offset) : read(fd, block, want);
    if (got < 0) {
      // A signal sends the loop back to the stop check, so a stop asked for by a signal handler is
      // seen before the next read blocks.
      if (errno == EINTR) continue;
      return failure(HOST_FILE_CANT_READ, errno);
    }
    // A stop asked for while the read waited counts even when the read then
    // ended: what came may be cut short.
    if (got == 0) return options.stop && options.stop() ? failure(HOST_FILE_INTERRUPTED, 0) : HostFileResult{};
    out->append(block, size_t(got));
    offset += got;
    if (out->size() > limit) return HostFileResult{.code = HOST_FILE_TOO_BIG, .limit = limit};
  }
}

// Opens for reading without waiting on a FIFO, and refuses what is not a
// regular file before anything is read; the descriptor then blocks as usual.
HostFileResult open_regular(const char* path, int flags, int* fd_out, struct stat* st) {
  if (int error = refused_by_hook(HOST_OP_OPEN, path)) return failure(HOST_FILE_CANT_OPEN, error);
  int fd;
  // O_NOCTTY keeps a terminal opened by path from becoming the controlling one, and O_CLOEXEC
  // keeps the descriptor out of programs started later.
  do fd = ::open(path, flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    // ENOTDIR means that a part of the path before its last name is no folder, so the file cannot
    // exist either.
    if (errno == ENOENT || errno == ENOTDIR) return failure(HOST_FILE_MISSING, errno);
    // Only an open for writing fails this way. A folder opened read-only gets a descriptor and is
    // refused by the S_ISREG test below.
    if (errno == EISDIR) return not_regular(HOST_KIND_FOLDER);
    if (errno == ENXIO) return not_regular(HOST_KIND_OTHER);   // a socket, or a FIFO opened to write
    return failure(HOST_FILE_CANT_OPEN, errno);
  }
  if (fstat(fd, st) != 0) {
    // Saved first, because close may overwrite errno.
    int error = errno;
    ::close(fd);
    return failure(HOST_FILE_CANT_OPEN, error);
  }
  if (!S_ISREG(st->st_mode)) {
    ::close(fd);
    return not_regular(kind_of(st->st_mode));
  }
  // Takes away O_NONBLOCK alone and keeps the other status flags, such as the O_APPEND that
  // HostLockedFile::open passes.
  int status = fcntl(fd, F_GETFL);
  if (status < 0 || fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) {
    int error = errno;
    ::close(fd);
    return failure(HOST_FILE_CANT_OPEN, error);
  }
  *fd_out = fd;
  return {};
}

// Describes the open file and not whatever its path names by now. On failure *out is left as it
// was.
bool stamp_of(int fd, HostFileStamp* out) {
  struct stat st;
  if (fstat(fd, &st) != 0) return false;
  // Both times become nanoseconds: 5 s and 20 ns give 5000000020. The later one is kept, because a
  // program can set the modification time back, while the change time moves on whenever the inode
  // changes.
  int64_t modified = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  int64_t changed = int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
  *out = HostFileStamp{.device = uint64_t(st.st_dev), .inode = uint64_t(st.st_ino), .size = uint64_t(st.st_size),
                       .changed_ns = std::max(modified, changed)};
  return true;
}

// Device and inode together identify a file. A path that no longer exists fails the stat and
// counts as a different file, which sends HostLockedFile::open round again.
bool same_file(int fd, const std::string& path) {
  struct stat held, named;
  return fstat(fd, &held) == 0 && stat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
         held.st_ino == named.st_ino;
}

// A renamed-over journal sends a locked open round again; more than this many
// times in a row is no longer a race.
constexpr int OPEN_ATTEMPTS = 8;

// The web edition's C library knows process locks alone; a page runs one
// program in one process, where they exclude as the others do.
#ifdef __EMSCRIPTEN__
constexpr int LOCK_WAIT = F_SETLKW;
#else
// These locks belong to the open file description and not to the process, so two opens within one
// program exclude each other, and closing another descriptor of the same file does not drop the
// lock.
constexpr int LOCK_WAIT = F_OFD_SETLKW;
#endif

#ifdef __EMSCRIPTEN__
constexpr int LOCK_TRY = F_SETLK;
#else
constexpr int LOCK_TRY = F_OFD_SETLK;
#endif

// The lock a temporary file of ours holds while it is written: taken without
// waiting, so that a file it cannot be had on is one a run is writing.
bool try_lock(int fd) {
  // The zeroed start and length cover the file from its first byte to its end, however far it
  // grows. An open file description lock also requires l_pid to be 0. A write lock needs a
  // descriptor open for writing.
  struct flock lock = {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  return fcntl(fd, LOCK_TRY, &lock) == 0;
}

// Serves both locking and unlocking, by type. A signal does not end the wait; on other errors
// errno stays set for the caller.
int set_lock(int fd, short type) {
  struct flock lock = {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;   // from the start, to the end whatever it grows to
  while (fcntl(fd, LOCK_WAIT, &lock) != 0)
    if (errno != EINTR) return -1;
  return 0;
}

}  // namespace

const char* host_kind_name(HostFileKind kind) {
  switch (kind) {
    case HOST_KIND_NONE: return "nothing";
    case HOST_KIND_FILE: return "a regular file";
    case HOST_KIND_FOLDER: return "a folder";
    case HOST_KIND_FIFO: return "a FIFO";
    case HOST_KIND_DEVICE: return "a device";
    case HOST_KIND_SOCKET: return "a socket";
    case HOST_KIND_LINK: return "a symbolic link";
    case HOST_KIND_OTHER: break;
  }
  return "not a regular file";
}

std::string host_file_reason(const HostFileResult& result) {
  switch (result.code) {
    case HOST_FILE_OK: return "";
    case HOST_FILE_NOT_REGULAR:
      // HOST_KIND_OTHER is worded apart, since its name would give "is not a regular file, not a
      // file".
      return result.found == HOST_KIND_OTHER ? "is not a regular file"
                                             : std::string("is ") + host_kind_name(result.found) + ", not a file";
    case HOST_FILE_TOO_BIG: return "is larger than " + std::to_string(result.limit) + " bytes";
    case HOST_FILE_INTERRUPTED: return "interrupted";
    default: break;
  }
  if (result.error) return std::strerror(result.error);
  return result.code == HOST_FILE_MISSING ? "does not exist" : "cannot be used";
}

// Empties *out first, so a failed open leaves no old content behind. A failure during the read can
// leave the bytes that had come by then.
HostFileResult host_read_file(const char* path, size_t limit, std::string* out, HostReadOptions options) {
  out->clear();
  if (!path || !*path) return failure(HOST_FILE_MISSING, ENOENT);
  int fd = -1;
  if (options.streams) {
    if (int error = refused_by_hook(HOST_OP_OPEN, path)) return failure(HOST_FILE_CANT_OPEN, error);
    // A FIFO's open waits for a writer, as a plain open does, until asked to stop.
    do fd = ::open(path, O_RDONLY | O_NOCTTY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR && !(options.stop && options.stop()));
    if (fd < 0) {
      // The loop above gives up on EINTR only when options.stop said so, hence an interruption and
      // not a failed open.
      if (errno == EINTR) return failure(HOST_FILE_INTERRUPTED, 0);
      if (errno == ENOENT || errno == ENOTDIR) return failure(HOST_FILE_MISSING, errno);
      return failure(HOST_FILE_CANT_OPEN, errno);
    }
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {   // opens for reading, and reads as EISDIR
      ::close(fd);
      return not_regular(HOST_KIND_FOLDER);
    }
  } else {
    struct stat st;
    HostFileResult opened = open_regular(path, O_RDONLY, &fd, &st);
    if (!opened.ok()) return opened;
    // Refuses by size before reading anything. read_from still applies the limit, since the file
    // may grow after this test.
    if (uint64_t(st.st_size) > limit) {
      ::close(fd);
      return HostFileResult{.code = HOST_FILE_TOO_BIG, .limit = limit};
    }
  }
  HostFileResult result;
  if (int error = refused_by_hook(HOST_OP_READ, path)) result = failure(HOST_FILE_CANT_READ, error);
  else result = read_from(fd, 0, limit, out, options, false);
  // Taken from the descriptor after the read, so it belongs to the file that was read even if
  // another has been renamed over the path. A stamp that cannot be had is reset; after a failed
  // read it is not touched.
  if (result.ok() && options.stamp && !stamp_of(fd, options.stamp)) *options.stamp = HostFileStamp{};
  ::close(fd);
  return result;
}

bool host_path_stamp(const char* path, HostFileStamp* out) {
  // O_NONBLOCK lets the open of a FIFO return without a writer; nothing is read here.
  int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  bool got = stamp_of(fd, out);
  ::close(fd);
  return got;
}

HostFileKind host_path_kind(const char* path, bool follow) {
  struct stat st;
  // For a link that leads nowhere, follow gives HOST_KIND_NONE and no follow gives HOST_KIND_LINK.
  if (!path || (follow ? stat(path, &st) : lstat(path, &st)) != 0) return HOST_KIND_NONE;
  return kind_of(st.st_mode);
}

HostFileStatus host_file_status(const char* path, bool follow) {
  struct stat st;
  if (!path || (follow ? stat(path, &st) : lstat(path, &st)) != 0) return HostFileStatus{.error = path ? errno : EINVAL};
  // writable means that some write bit is set, for owner, group or others: 0444 gives false, 0644
  // true. It does not say whether this process may write.
  return HostFileStatus{.kind = kind_of(st.st_mode), .error = 0, .device = uint64_t(st.st_dev),
                        .inode = uint64_t(st.st_ino), .links = uint64_t(st.st_nlink),
                        .writable = (st.st_mode & 0222) != 0};
}

bool host_real_path(const char* path, std::string* out) {
  char* real = path ? realpath(path, nullptr) : nullptr;
  if (!real) return false;
  *out = real;
  // realpath allocated the string, so it is freed once copied.
  std::free(real);
  return true;
}

// Returns 0 or an errno value. On failure a first part of the bytes may already be in the file,
// and the caller has to deal with it: host_write_file drops its temporary, append cuts the file
// back.
int host_write_all(int fd, std::string_view bytes) {
  // Announced once for the whole span, so it counts as one operation however many write calls
  // follow. Empty bytes count as none.
  if (!bytes.empty()) file_write_coming(fd, -1, bytes.size());
  while (!bytes.empty()) {
    ssize_t put = ::write(fd, bytes.data(), bytes.size());
    if (put < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    // A write that takes nothing would otherwise repeat forever.
    if (put == 0) return EIO;
    // A write may take only a part: of 10 bytes with 4 put, the next round offers the remaining 6.
    bytes.remove_prefix(size_t(put));
  }
  return 0;
}

bool host_is_terminal(int fd) { return isatty(fd) == 1; }

int host_swap_files(const std::string& a, const std::string& b) {
  if (int error = refused_by_hook(HOST_OP_RENAME, a)) return error;
  file_operation();
#if defined(RENAME_EXCHANGE) && !defined(__EMSCRIPTEN__)
  // Exchanges both names in one step, so neither is missing at any moment; both must exist. Where
  // the build has no such call, ENOSYS tells the caller.
  return renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0 ? 0 : errno;
#else
  (void)b;
  return ENOSYS;
#endif
}

// Works on the text alone: "a/b" gives "a", "/b" gives "/", "b" gives ".".
std::string host_folder_of(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

HostFileResult host_sync_folder(const std::string& folder) {
  if (int error = refused_by_hook(HOST_OP_SYNC_FOLDER, folder)) return failure(HOST_FILE_CANT_WRITE, error);
  // O_DIRECTORY makes the open fail on anything but a folder.
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return failure(HOST_FILE_CANT_WRITE, errno);
  file_operation();
  HostFileResult result = fsync(fd) == 0 ? HostFileResult{} : failure(HOST_FILE_CANT_WRITE, errno);
  ::close(fd);
  return result;
}

// Works from the top down by recursion: for "x/y" with neither there, it goes up to ".", which
// exists, then makes "x" and then "y". Folders already made stay when a later one fails.
HostFileResult host_make_folders(const std::string& folder, unsigned mode) {
  struct stat st;
  if (stat(folder.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? HostFileResult{} : not_regular(kind_of(st.st_mode));
  if (errno != ENOENT && errno != ENOTDIR) return failure(HOST_FILE_CANT_CREATE, errno);
  std::string parent = host_folder_of(folder);
  // "/" is its own parent; without this test the recursion would not end there.
  if (parent != folder) {
    HostFileResult made = host_make_folders(parent, mode);
    if (!made.ok()) return made;
  }
  file_operation();
  // EEXIST is accepted because another process may have made the folder since the stat.
  if (mkdir(folder.c_str(), mode_t(mode)) != 0 && errno != EEXIST) return failure(HOST_FILE_CANT_CREATE, errno);
  // The new name is an entry in the parent, so the parent is what needs flushing. A failed flush
  // is reported as a failed creation, with its errno kept.
  HostFileResult synced = host_sync_folder(parent);
  if (!synced.ok()) synced.code = HOST_FILE_CANT_CREATE;
  return synced;
}

HostFileResult host_remove_file(const std::string& path) {
  if (int error = refused_by_hook(HOST_OP_REMOVE, path)) return failure(HOST_FILE_CANT_REMOVE, error);
  file_operation();
  // A file already gone counts as removed, so a caller may repeat the call. The folder flush after
  // a removal does not change the result.
  if (unlink(path.c_str()) != 0) return errno == ENOENT ? HostFileResult{} : failure(HOST_FILE_CANT_REMOVE, errno);
  host_sync_folder(host_folder_of(path));
  return {};
}

bool host_home_folder(std::string* out) {
  const char* home = std::getenv("HOME");
  // A HOME that is unset, empty or relative is passed over for the user database entry.
  if (home && home[0] == '/') {
    *out = home;
    return true;
  }
  struct passwd entry, *found = nullptr;
  std::vector<char> buffer(16384);
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_dir ||
      found->pw_dir[0] != '/')
    return false;
  *out = found->pw_dir;
  return true;
}

HostFileResult host_temporary_create(const std::string& target, unsigned mode, HostTemporary* out) {
  size_t slash = target.rfind('/');
  // The temporary goes into the target's own folder, because rename cannot move a file between
  // file systems. For "a/b" the name is "a/" followed by HOST_TEMPORARY_NAME.
  std::string name = (slash == std::string::npos ? std::string() : target.substr(0, slash + 1)) + HOST_TEMPORARY_NAME;
  if (int error = refused_by_hook(HOST_OP_OPEN, name)) return failure(HOST_FILE_CANT_CREATE, error);
  file_operation();
  // mkostemp writes the name it chose back into name, which is why the path is recorded only
  // afterwards.
  int fd = mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return failure(HOST_FILE_CANT_CREATE, errno);
  // Held until the file is renamed or taken away: a later run's clean-up
  // leaves alone what a running one is writing.
  try_lock(fd);
  // mkostemp makes the file readable and writable by its owner alone. fchmod sets exactly the
  // wanted mode, which the umask does not reduce.
  fchmod(fd, mode_t(mode));
  *out = HostTemporary{.fd = fd, .path = name, .target = target};
  return {};
}

// Closes and removes only what the struct still holds, then resets it, so a second call does
// nothing.
void host_temporary_abandon(HostTemporary* file) {
  if (file->fd >= 0) ::close(file->fd);
  if (!file->path.empty()) {
    file_operation();
    unlink(file->path.c_str());
  }
  *file = HostTemporary{};
}

// The content is flushed before the rename. In the other order a power cut could leave the
// target's name on a file whose bytes never reached the disk. On failure before or at the rename,
// the old target stays as it was.
HostFileResult host_temporary_commit(HostTemporary* file) {
  HostFileResult result;
  if (int error = refused_by_hook(HOST_OP_SYNC, file->path)) result = failure(HOST_FILE_CANT_WRITE, error);
  else if (file_operation(), fsync(file->fd) != 0) result = failure(HOST_FILE_CANT_WRITE, errno);
  else file_synced(file->fd);
  if (::close(file->fd) != 0 && result.ok()) result = failure(HOST_FILE_CANT_WRITE, errno);
  // Cleared at once, so that abandon does not close a number that may since belong to another
  // file.
  file->fd = -1;
  if (result.ok()) {
    if (int error = refused_by_hook(HOST_OP_RENAME, file->target)) result = failure(HOST_FILE_CANT_WRITE, error);
    else if (file_operation(), rename(file->path.c_str(), file->target.c_str()) != 0)
      result = failure(HOST_FILE_CANT_WRITE, errno);
  }
  if (!result.ok()) {
    host_temporary_abandon(file);
    return result;
  }
  // Read out before the reset below empties target.
  std::string folder = host_folder_of(file->target);
  *file = HostTemporary{};
  // The rename itself lasts once the folder is flushed; the file is whole
  // whether or not that flush goes through.
  host_sync_folder(folder);
  return {};
}

int host_remove_stale_temporaries(const std::string& folder) {
  DIR* dir = opendir(folder.c_str());
  if (!dir) return 0;
  const size_t name_length = std::strlen(HOST_TEMPORARY_NAME);
  const size_t prefix_length = std::strlen(HOST_TEMPORARY_PREFIX);
  int removed = 0;
  while (const dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    // The created names keep the template's length and prefix, so other files in the folder are
    // passed over.
    if (name.size() != name_length || name.compare(0, prefix_length, HOST_TEMPORARY_PREFIX) != 0) continue;
    std::string path = folder + "/" + name;
    // Opened for writing because the write lock needs it. O_NOFOLLOW makes a link of that name
    // fail to open, so its target is not touched.
    int fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st;
    // A lock that cannot be had means that a running program still holds the file, which is then
    // left in place.
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && try_lock(fd)) {
      file_operation();
      if (unlink(path.c_str()) == 0) ++removed;
    }
    ::close(fd);
  }
  closedir(dir);
  // One flush covers all the removals.
  if (removed > 0) host_sync_folder(folder);
  return removed;
}

HostFileResult host_write_file(const std::string& path, std::string_view bytes, unsigned mode) {
  HostTemporary file;
  HostFileResult result = host_temporary_create(path, mode, &file);
  if (!result.ok()) return result;
  // The hook sees the temporary's path here, not the target's.
  int error = refused_by_hook(HOST_OP_WRITE, file.path);
  if (!error) error = host_write_all(file.fd, bytes);
  if (error) {
    host_temporary_abandon(&file);
    return failure(HOST_FILE_CANT_WRITE, error);
  }
  return host_temporary_commit(&file);
}

int host_lock(int fd) {
  // Only a descriptor is known, so the hook gets an empty path. Its refusal looks to the caller
  // like a failed lock: errno set and -1 returned.
  if (int error = refused_by_hook(HOST_OP_LOCK, "")) return errno = error, -1;
  return set_lock(fd, F_WRLCK);
}

int host_unlock(int fd) { return set_lock(fd, F_UNLCK); }

// Opens or makes the file, waits for its lock, then checks that the path still names the locked
// file. The wait can be long, and a holder may rename a new file over the path meanwhile; writes
// to the old one would then be lost from view.
HostFileResult HostLockedFile::open(const std::string& path, bool create, unsigned mode) {
  close();
  path_ = path;
  for (int attempt = 0; attempt < OPEN_ATTEMPTS; attempt++) {
    created_ = false;
    int fd = -1;
    struct stat st;
    if (create) {
      if (int error = refused_by_hook(HOST_OP_OPEN, path)) return failure(HOST_FILE_CANT_CREATE, error);
      file_operation();
      // O_EXCL tells a file made here from one that was there, which created_ records for
      // remove_created. EEXIST goes on to the plain open below.
      fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, mode_t(mode));
      if (fd >= 0) {
        created_ = true;
      } else if (errno != EEXIST) {
        return failure(errno == ENOENT ? HOST_FILE_MISSING : HOST_FILE_CANT_CREATE, errno);
      }
    }
    if (fd < 0) {
      HostFileResult opened = open_regular(path.c_str(), O_RDWR | O_APPEND, &fd, &st);
      if (opened.code == HOST_FILE_MISSING && create) continue;   // removed since: make it
      if (!opened.ok()) return opened;
    }
    if (host_lock(fd) != 0) {
      int error = errno;
      ::close(fd);
      // A file made by this call is taken away again, so that a failed open leaves no empty file
      // behind.
      if (created_) file_operation(), unlink(path.c_str());
      created_ = false;
      return failure(HOST_FILE_CANT_LOCK, error);
    }
    if (same_file(fd, path)) {
      fd_ = fd;
      return {};
    }
    ::close(fd);
  }
  created_ = false;
  return failure(HOST_FILE_CANT_OPEN, EAGAIN);
}

bool HostLockedFile::stamp(HostFileStamp* out) const { return fd_ >= 0 && stamp_of(fd_, out); }

// Needs an open file. It reads by position from the start, so it can be called repeatedly with the
// same lock held.
HostFileResult HostLockedFile::read_all(size_t limit, std::string* out) {
  if (int error = refused_by_hook(HOST_OP_READ, path_)) return failure(HOST_FILE_CANT_READ, error);
  struct stat st;
  if (fstat(fd_, &st) == 0 && uint64_t(st.st_size) > limit)
    return HostFileResult{.code = HOST_FILE_TOO_BIG, .limit = limit};
  return read_from(fd_, 0, limit, out, {}, true);
}

// Needs the lock held throughout: st holds the size before the write, and the cut back below would
// also remove bytes that another program added since. If 100 bytes are there and a 30-byte entry
// fails after 12, the file goes from 112 back to 100.
HostFileResult HostLockedFile::append(std::string_view bytes, bool flush) {
  struct stat st;
  if (fstat(fd_, &st) != 0) return failure(HOST_FILE_CANT_WRITE, errno);
  int error = refused_by_hook(HOST_OP_WRITE, path_);
  if (!error) error = host_write_all(fd_, bytes);
  // Without flush the bytes may still sit in the system's cache when this returns success.
  if (!error && flush) {
    error = refused_by_hook(HOST_OP_SYNC, path_);
    if (!error && (file_operation(), fsync(fd_) != 0)) error = errno;
    if (!error) file_synced(fd_);
  }
  if (!error) return {};
  // Cut back to the bytes that were there, so that no part of the failed
  // write is ever read as an entry.
  file_operation();
  // The cut is flushed too, so that the failed bytes do not return after a power cut. The caller
  // gets the error of the write, whatever happens here.
  if (ftruncate(fd_, st.st_size) == 0 && fsync(fd_) == 0) file_synced(fd_);
  return failure(HOST_FILE_CANT_WRITE, error);
}

// The new size is not flushed here; a later append with flush also makes it lasting.
HostFileResult HostLockedFile::truncate(uint64_t size) {
  if (int error = refused_by_hook(HOST_OP_TRUNCATE, path_)) return failure(HOST_FILE_CANT_WRITE, error);
  file_operation();
  return ftruncate(fd_, off_t(size)) == 0 ? HostFileResult{} : failure(HOST_FILE_CANT_WRITE, errno);
}

void HostLockedFile::remove_created() {
  // Removes only a file that this open made, and does so before the lock is released: another
  // program waiting for the lock then finds the path changed and tries again.
  if (fd_ >= 0 && created_) file_operation(), unlink(path_.c_str());
  close();
}

void HostLockedFile::close() {
  if (fd_ >= 0) ::close(fd_);   // the lock goes with the last descriptor of the open
  fd_ = -1;
  created_ = false;
}

// Null takes the hook away.
void host_file_set_hook(HostFileHook wanted) { hook = wanted; }
