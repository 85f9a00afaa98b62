// The tool's direct dealings with the host's files: whole-file reads, outputs
// that are written whole or not at all, the save's backup, the standard
// streams at start-up, and where the program's data files are.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "shell/plimtool/tool.h"

#ifndef PLIM_DATA_DIR
#define PLIM_DATA_DIR ""
#endif

namespace plimtool {

namespace {

// A write may take fewer bytes than asked, so the loop resumes at done until the whole string is
// out.
bool write_all(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

// A bare name such as "A.SAV" has an empty parent, which becomes "." so that a path can be built
// on it.
std::string folder_of(const std::string& path) {
  std::filesystem::path parent = std::filesystem::path(path).parent_path();
  return parent.empty() ? "." : parent.string();
}

}  // namespace

// On failure reason is set and bytes is not to be used: it is untouched if the open failed, and
// may hold part of the file if a read did.
bool read_host_file(const std::string& path, std::string* bytes, std::string* reason) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *reason = std::strerror(errno);
    return false;
  }
  bytes->clear();
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *reason = std::strerror(errno);
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    bytes->append(buffer, size_t(n));
  }
  ::close(fd);
  return true;
}

// Fills a temporary file, then gives it the final name, so path never shows a half-written file.
// The temporary lies in the same folder because neither rename() nor link() can cross file
// systems. A negative mode asks for the default permissions.
bool write_whole_file(const std::string& path, const std::string& bytes, bool replace, int mode,
                      std::string* reason) {
  std::string folder = folder_of(path);
  std::string temp = folder + "/.plimtool-XXXXXX";
  // mkstemp() writes the chosen name over the X's, so it needs a writable buffer with a closing
  // zero.
  std::vector<char> name(temp.begin(), temp.end());
  name.push_back(0);
  int fd = ::mkstemp(name.data());
  if (fd < 0) {
    *reason = std::strerror(errno);
    return false;
  }
  temp = name.data();
  if (mode < 0) {
    // The mask can be read only by setting it, hence the second call that puts it back. A mask of
    // 022 gives mode 0644.
    mode_t mask = ::umask(0);
    ::umask(mask);
    mode = int(0666 & ~mask);
  }
  // The data is synced before the file gets its name, so that a crash can't leave the name on
  // missing contents.
  bool ok = ::fchmod(fd, mode_t(mode)) == 0 && write_all(fd, bytes) && ::fsync(fd) == 0;
  int saved = errno;
  // A close error counts only if all went well before; otherwise the earlier reason is kept.
  if (::close(fd) != 0 && ok) {
    ok = false;
    saved = errno;
  }
  if (ok) {
    // link() refuses an existing name, so no file that appears meanwhile is
    // replaced; rename() replaces a name, never a file a link points to.
    if (replace) {
      ok = ::rename(temp.c_str(), path.c_str()) == 0;
    } else {
      ok = ::link(temp.c_str(), path.c_str()) == 0;
    }
    // Taken before the unlink, which may change errno: after a rename the temporary name is
    // already gone.
    saved = errno;
  }
  ::unlink(temp.c_str());
  if (!ok) {
    *reason = saved == EEXIST ? "already exists; give --force to replace it" : std::strerror(saved);
    return false;
  }
  // Syncing the folder makes the new name itself last. The file is in place by now, so a failure
  // here is not reported.
  int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

std::string backup_path(const std::string& save) { return save + ".bak"; }

// Replaces an earlier backup and gives the copy the save's permission bits, or the default ones if
// stat() fails.
bool back_up_save(const std::string& save, std::string* reason) {
  std::string bytes;
  if (!read_host_file(save, &bytes, reason)) return false;
  struct stat st;
  int mode = ::stat(save.c_str(), &st) == 0 ? int(st.st_mode & 07777) : -1;
  return write_whole_file(backup_path(save), bytes, true, mode, reason);
}

// Has to run before other files are opened, or one could take number 0, 1 or 2 and receive the
// program's output. Going upwards, open() normally returns the very number that is free; dup2
// covers the other case.
void open_standard_streams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    int opened = ::open("/dev/null", O_RDWR);
    if (opened >= 0 && opened != fd) {
      ::dup2(opened, fd);
      ::close(opened);
    }
  }
}

// A file under the current folder wins over the installed one; "" means neither exists. With the
// error argument a failed check counts as not found instead of throwing.
std::string find_data_file(const std::string& relative) {
  std::error_code error;
  if (std::filesystem::exists(relative, error)) return relative;
  std::string installed = std::string(PLIM_DATA_DIR);
  if (!installed.empty()) {
    std::string path = installed + "/" + relative;
    if (std::filesystem::exists(path, error)) return path;
  }
  return "";
}

}  // namespace plimtool
