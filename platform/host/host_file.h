// The host's files, for the few places above the file layer that keep files
// of their own (the history journal, plimtool's inputs and outputs, the
// console) and for the file layer's own outputs: one room for every open,
// read, write, flush, rename and lock, so that each is written once and
// written safely.
//   * A whole file is read up to a limit. Unless streams are allowed, what is
//     not a regular file is refused before a byte is read: the open does not
//     wait (a FIFO with no writer), and a device is never read.
//   * A whole file is written or nothing is: a temporary file of ours
//     (HOST_TEMPORARY_PREFIX, beside the target) is written, flushed, renamed
//     over the target, and the folder flushed.
//   * A locked file is opened for reading and appending with an exclusive
//     lock held, and is the very file at its path once the lock is had.
//   * Every write retries on EINTR and on short counts.
// Failures are small codes; the errno of the call that failed, and what stood
// at the path when that was the reason, are kept beside the code.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

constexpr int16_t HOST_FILE_OK = 0;
constexpr int16_t HOST_FILE_MISSING = 1;       // nothing at the path (or a folder on the way)
constexpr int16_t HOST_FILE_NOT_REGULAR = 2;   // a folder, FIFO, device or socket: see found
constexpr int16_t HOST_FILE_TOO_BIG = 3;       // over the limit given
constexpr int16_t HOST_FILE_CANT_OPEN = 4;
constexpr int16_t HOST_FILE_CANT_READ = 5;
constexpr int16_t HOST_FILE_CANT_WRITE = 6;    // a write, flush, truncation or rename failed
constexpr int16_t HOST_FILE_CANT_CREATE = 7;   // a file or folder could not be made
constexpr int16_t HOST_FILE_CANT_LOCK = 8;
constexpr int16_t HOST_FILE_CANT_REMOVE = 9;
constexpr int16_t HOST_FILE_INTERRUPTED = 10;  // a quit signal came while a stream was read

// What stands at a path.
enum HostFileKind : uint8_t {
  HOST_KIND_NONE,     // nothing
  HOST_KIND_FILE,     // a regular file
  HOST_KIND_FOLDER,
  HOST_KIND_FIFO,
  HOST_KIND_DEVICE,   // character or block
  HOST_KIND_SOCKET,
  HOST_KIND_LINK,     // a symbolic link, where links are not followed
  HOST_KIND_OTHER,
};
// "a regular file", "a folder", "a FIFO", "a device", ...
const char* host_kind_name(HostFileKind kind);

struct HostFileResult {
  int16_t code = HOST_FILE_OK;
  int error = 0;                        // errno of the failing call; 0 for a reason of our own
  HostFileKind found = HOST_KIND_NONE;  // for HOST_FILE_NOT_REGULAR
  uint64_t limit = 0;                   // for HOST_FILE_TOO_BIG
  bool ok() const { return code == HOST_FILE_OK; }
};
// One short reason for a message after the path: "is a FIFO, not a file",
// "is larger than 67108864 bytes", or the errno's text.
std::string host_file_reason(const HostFileResult& result);

// mkstemp's pattern for our temporary files; the dot keeps them out of
// listings, and a later run can tell them by it.
constexpr const char* HOST_TEMPORARY_PREFIX = ".plim-";
constexpr const char* HOST_TEMPORARY_NAME = ".plim-XXXXXX";

// What tells one state of a file from another without reading it: which
// file, how long, and when it last changed. Our appends change the length,
// a rewrite renamed over it the file.
struct HostFileStamp {
  uint64_t device = 0, inode = 0, size = 0;
  int64_t changed_ns = 0;   // its last change (data or status), in nanoseconds
  bool operator==(const HostFileStamp&) const = default;
};

// ---- Reading ----------------------------------------------------------------------
struct HostReadOptions {
  // Also read FIFOs, pipes and devices (a change file from a pipe), as far
  // as the limit; the open then waits as a plain open does.
  bool streams = false;
  // Asked between reads of a stream; true stops with HOST_FILE_INTERRUPTED.
  bool (*stop)() = nullptr;
  // Given, the stamp of the file read (of a regular file, once it is read).
  HostFileStamp* stamp = nullptr;
};
// The whole file at path, at most limit bytes. HOST_FILE_TOO_BIG when it is
// longer: a regular file is refused by its size before it is read; with
// streams allowed, any file once limit + 1 bytes are read, which *out holds.
HostFileResult host_read_file(const char* path, size_t limit, std::string* out, HostReadOptions options = {});
// The stamp of the file at path (links followed); false when there is none.
bool host_path_stamp(const char* path, HostFileStamp* out);
// What stands at path, following links unless follow is unset.
HostFileKind host_path_kind(const char* path, bool follow = true);
// What stands at path and what tells one file from another: its device and
// inode, its count of hard links, and whether any write permission bit is
// set. kind HOST_KIND_NONE, with error the errno, when nothing can be found.
struct HostFileStatus {
  HostFileKind kind = HOST_KIND_NONE;
  int error = 0;
  uint64_t device = 0, inode = 0, links = 0;
  bool writable = false;
  bool same_file(const HostFileStatus& other) const { return device == other.device && inode == other.inode; }
};
HostFileStatus host_file_status(const char* path, bool follow = true);
// The path with every link and "." or ".." resolved; false, with errno, when
// it leads nowhere.
bool host_real_path(const char* path, std::string* out);

// ---- Writing ----------------------------------------------------------------------
// Every byte to the descriptor, retrying on EINTR and short counts; 0 or the
// errno of the write that failed.
int host_write_all(int fd, std::string_view bytes);
constexpr int HOST_STDOUT = 1;
constexpr int HOST_STDERR = 2;
// Whether the descriptor is a terminal, where a person watches.
bool host_is_terminal(int fd);

// A temporary file of ours beside a target, written and then either renamed
// over the target or taken away.
struct HostTemporary {
  int fd = -1;
  std::string path;     // the temporary file's own
  std::string target;
};
// Makes it with the given permission bits (the umask is not applied).
HostFileResult host_temporary_create(const std::string& target, unsigned mode, HostTemporary* out);
// Flushes and closes it, renames it over its target and flushes the folder;
// on a failure it is taken away and the target is as it was.
HostFileResult host_temporary_commit(HostTemporary* file);
void host_temporary_abandon(HostTemporary* file);
// Takes away the temporary files of ours in folder that a stopped run left
// (a crash while a backup or an output was being made): every one that no
// running program holds. The number taken away.
int host_remove_stale_temporaries(const std::string& folder);
// The whole file, or nothing: through a temporary file as above.
HostFileResult host_write_file(const std::string& path, std::string_view bytes, unsigned mode);

// ---- Folders ------------------------------------------------------------------------
// Flushes the folder, so that a name made, changed or removed in it lasts.
HostFileResult host_sync_folder(const std::string& folder);
// The folder part of a path ("." for a bare name).
std::string host_folder_of(const std::string& path);
// Makes the folder and those above it that are missing, each with mode, each
// new one flushed into its parent. HOST_FILE_NOT_REGULAR (found set) when
// something other than a folder stands on the way.
HostFileResult host_make_folders(const std::string& folder, unsigned mode);
// Swaps two files' names in one step, whole or not at all; 0, or the errno
// (EXDEV, EINVAL, ENOSYS or EOPNOTSUPP where the host cannot do it there).
int host_swap_files(const std::string& a, const std::string& b);
// Removes a file and flushes its folder; OK when there was none.
HostFileResult host_remove_file(const std::string& path);
// The user's home folder: HOME when absolute, else the password database's;
// false when there is none.
bool host_home_folder(std::string* out);

// ---- Locks ------------------------------------------------------------------------
// The advisory write lock on the whole of an open file, waited for (a quit
// signal only wakes the wait). It belongs to the open file, not the process:
// two opens in one program exclude each other as two programs do, and closing
// some other descriptor of the file keeps it. 0, or -1 with errno.
int host_lock(int fd);
int host_unlock(int fd);

// A file open for reading and appending, with its lock held, closed (the lock
// let go) when it goes.
class HostLockedFile {
 public:
  HostLockedFile() = default;
  ~HostLockedFile() { close(); }
  HostLockedFile(const HostLockedFile&) = delete;
  HostLockedFile& operator=(const HostLockedFile&) = delete;

  // Opens path, made with mode when missing and create is set, and locks it:
  // the very file at the path once the lock is had (one renamed over it in
  // the meantime is opened in its turn). What is not a regular file is
  // refused without waiting.
  HostFileResult open(const std::string& path, bool create, unsigned mode);
  bool is_open() const { return fd_ >= 0; }
  // Whether the open made the file.
  bool created() const { return created_; }
  const std::string& path() const { return path_; }
  // The whole file from its start, at most limit bytes (else HOST_FILE_TOO_BIG).
  HostFileResult read_all(size_t limit, std::string* out);
  // The file's stamp as it is now; false when it cannot be had.
  bool stamp(HostFileStamp* out) const;
  // Writes bytes at the end and flushes them to the disk; when either fails,
  // the file is cut back to the length it had and the failure returned.
  HostFileResult append(std::string_view bytes, bool flush = true);
  HostFileResult truncate(uint64_t size);
  // Takes away a file that this open made (after a failure, so that nothing
  // half begun stays behind), then closes it.
  void remove_created();
  void close();

 private:
  int fd_ = -1;
  bool created_ = false;
  std::string path_;
};

// ---- Faults, for the tests ------------------------------------------------------------
// The operations, each asked of the hook, when one is set, before it is made.
enum HostFileOp : uint8_t {
  HOST_OP_OPEN, HOST_OP_READ, HOST_OP_WRITE, HOST_OP_SYNC, HOST_OP_RENAME, HOST_OP_REMOVE,
  HOST_OP_TRUNCATE, HOST_OP_LOCK, HOST_OP_SYNC_FOLDER,
};
// Returns 0 to let the operation go on, or an errno to fail it with (it may
// also end the program, to stand for a crash at that point). Null: none.
using HostFileHook = int (*)(HostFileOp op, const char* path);
void host_file_set_hook(HostFileHook hook);
