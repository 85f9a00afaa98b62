// The floors of the history benchmark: the least a command that writes
// through the history, or reads it, must do, as a process of its own like
// plimtool (history_bench.sh runs both side by side).
//
//   history_floor write JOURNAL SAVE ENTRY_BYTES OFFSET LENGTH
//       an entry of ENTRY_BYTES appended to JOURNAL and fsynced, LENGTH bytes
//       of SAVE at OFFSET written in one write, SAVE fsynced, a short done
//       line appended (apply, set)
//   history_floor read JOURNAL
//       JOURNAL read whole, once (history)
//   history_floor step JOURNAL SAVE OFFSET LENGTH
//       JOURNAL read whole, once, then LENGTH bytes of SAVE at OFFSET written
//       and fsynced, and a done line appended (undo, redo)
//
// The bytes written are the ones the file holds already, so that every run
// leaves the files as it found them but the journal's growth.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

[[noreturn]] void fail(const char* what, const char* path) {
  std::fprintf(stderr, "history_floor: %s %s\n", what, path);
  std::exit(2);
}

void write_all(int fd, const char* data, size_t size, const char* path) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n <= 0) fail("cannot write", path);
    data += n;
    size -= size_t(n);
  }
}

std::string read_whole(const char* path) {
  int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) fail("cannot open", path);
  struct stat st {};
  if (::fstat(fd, &st) != 0) fail("cannot stat", path);
  std::string bytes(size_t(st.st_size), '\0');
  size_t got = 0;
  while (got < bytes.size()) {
    ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
    if (n <= 0) fail("cannot read", path);
    got += size_t(n);
  }
  ::close(fd);
  return bytes;
}

void append(const char* journal, const std::string& line, bool durably) {
  int fd = ::open(journal, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) fail("cannot open", journal);
  write_all(fd, line.data(), line.size(), journal);
  if (durably && ::fsync(fd) != 0) fail("cannot flush", journal);
  ::close(fd);
}

// The save's range rewritten with its own bytes, in one write, and flushed.
void rewrite_range(const char* save, long offset, size_t length) {
  int fd = ::open(save, O_RDWR | O_CLOEXEC);
  if (fd < 0) fail("cannot open", save);
  std::vector<char> bytes(length);
  if (::pread(fd, bytes.data(), length, offset) != ssize_t(length)) fail("cannot read", save);
  if (::pwrite(fd, bytes.data(), length, offset) != ssize_t(length)) fail("cannot write", save);
  if (::fsync(fd) != 0) fail("cannot flush", save);
  ::close(fd);
}

}  // namespace

int main(int argc, char** argv) {
  std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "write" && argc == 7) {
    std::string entry(size_t(std::atol(argv[4])), 'e');
    if (!entry.empty()) entry.back() = '\n';
    append(argv[2], entry, true);
    rewrite_range(argv[3], std::atol(argv[5]), size_t(std::atol(argv[6])));
    append(argv[2], "done\n", false);
    return 0;
  }
  if (mode == "read" && argc == 3) {
    std::string bytes = read_whole(argv[2]);
    return bytes.empty() ? 1 : 0;
  }
  if (mode == "step" && argc == 6) {
    std::string bytes = read_whole(argv[2]);
    if (bytes.empty()) return 1;
    rewrite_range(argv[3], std::atol(argv[4]), size_t(std::atol(argv[5])));
    append(argv[2], "done\n", false);
    return 0;
  }
  std::fprintf(stderr,
               "usage: history_floor write JOURNAL SAVE ENTRY_BYTES OFFSET LENGTH | read JOURNAL |"
               " step JOURNAL SAVE OFFSET LENGTH\n");
  return 64;
}
