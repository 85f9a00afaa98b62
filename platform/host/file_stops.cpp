// The stop at the Nth file operation, and the small model of a disk cache
// that a power cut empties: each write not yet flushed is kept with the bytes
// and the length its file had before it, and put back, newest first, as the
// run stops.
#include "platform/host/file_stops.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

FileStop armed = FileStop::NONE;
uint32_t stop_at = 0;
uint32_t counted = 0;

// One write that no flush has made lasting yet.
struct Unflushed {
  dev_t device;
  ino_t inode;
  std::string path;      // where the file was when it was written
  int64_t offset;
  std::vector<uint8_t> before;   // the bytes it wrote over
  int64_t length_before;
};
std::vector<Unflushed> unflushed;

std::string path_of(int fd) {
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  char target[4096];
  ssize_t n = readlink(link, target, sizeof target - 1);
  return n > 0 ? std::string(target, size_t(n)) : std::string();
}

// The file the write went to, opened again at its path while it is still
// the same file; -1 once it is gone from there.
int reach(const Unflushed& write) {
  int fd = open(write.path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st;
  if (fstat(fd, &st) != 0 || st.st_dev != write.device || st.st_ino != write.inode) {
    close(fd);
    return -1;
  }
  return fd;
}

void lose_unflushed_writes() {
  for (size_t i = unflushed.size(); i-- > 0;) {
    const Unflushed& write = unflushed[i];
    int fd = reach(write);
    if (fd < 0) continue;
    if (!write.before.empty()) (void)!pwrite(fd, write.before.data(), write.before.size(), write.offset);
    (void)!ftruncate(fd, write.length_before);
    close(fd);
  }
  unflushed.clear();
}

}  // namespace

void file_stop_arm(FileStop kind, uint32_t nth) {
  armed = kind;
  stop_at = nth;
  counted = 0;
  unflushed.clear();
}

uint32_t file_operations_counted() { return counted; }

void file_operation() {
  ++counted;
  if (armed == FileStop::NONE || counted != stop_at) return;
  if (armed == FileStop::POWER_LOSS) lose_unflushed_writes();
  _exit(FILE_STOP_STATUS);
}

void file_write_coming(int fd, int64_t offset, size_t count) {
  file_operation();
  if (armed != FileStop::POWER_LOSS) return;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return;
  int64_t at = offset;
  if (at < 0) {
    int flags = fcntl(fd, F_GETFL);
    at = flags >= 0 && (flags & O_APPEND) ? int64_t(st.st_size) : int64_t(lseek(fd, 0, SEEK_CUR));
  }
  if (at < 0) return;
  Unflushed write{.device = st.st_dev, .inode = st.st_ino, .path = path_of(fd), .offset = at, .before = {},
                  .length_before = int64_t(st.st_size)};
  if (at < st.st_size) {
    size_t kept = size_t(std::min<int64_t>(int64_t(count), st.st_size - at));
    write.before.resize(kept);
    ssize_t got = pread(fd, write.before.data(), kept, at);
    write.before.resize(got > 0 ? size_t(got) : 0);
  }
  unflushed.push_back(std::move(write));
}

void file_synced(int fd) {
  if (unflushed.empty()) return;
  struct stat st;
  if (fstat(fd, &st) != 0) return;
  std::erase_if(unflushed, [&](const Unflushed& w) { return w.device == st.st_dev && w.inode == st.st_ino; });
}
