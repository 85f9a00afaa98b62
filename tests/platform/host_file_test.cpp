// The host's files: a whole read refuses what is no regular file before it
// reads (a FIFO never blocks it, a device is never read) and stops at its
// limit; a whole write leaves the old file or the new one and no temporary
// file of ours; a locked append that fails leaves the file as it was.
#include "platform/host/host_file.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "tests/support/testsupport.h"

namespace {

namespace fs = std::filesystem;

// Sorted because a directory iterator gives names in no set order; the tests compare the whole
// list, so one stray temporary file is enough to fail them.
std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& f : fs::directory_iterator(folder)) names.push_back(f.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(HostFile, AWholeReadRefusesWhatIsNoRegularFileWithoutWaiting) {
  plimtest::TempDir dir;
  plimtest::write_file(dir / "small", "hello");
  // One byte more than the limit of 100 the loop below passes.
  plimtest::write_file(dir / "big", std::string(101, 'x'));
  // With no writer at the other end, a plain blocking open for reading would wait here for ever.
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  fs::create_directory(dir / "folder");
  fs::create_symlink(dir / "fifo", dir / "link-to-fifo");
  fs::create_symlink("/dev/zero", dir / "link-to-zero");
  fs::create_symlink(dir / "folder", dir / "link-to-folder");
  fs::create_symlink(dir / "nowhere", dir / "dangling");
  // A socket's name opens to ENXIO.
  int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  // Zeroed first, so the path copied in below, without its terminator, still ends in a NUL.
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::string socket_path = (dir / "socket").string();
  // Strictly less, which leaves room for that NUL; a long temporary folder name stops the test
  // here instead of overrunning sun_path.
  ASSERT_LT(socket_path.size(), sizeof address.sun_path);
  std::copy(socket_path.begin(), socket_path.end(), address.sun_path);
  // Binding is what makes the socket's name appear in the folder; nothing has to listen on it.
  ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

  // One path and what reading it must give; found is compared only where code is
  // HOST_FILE_NOT_REGULAR, so the HOST_KIND_NONE in the other rows is a filler.
  struct Case {
    const char* name;
    fs::path path;
    int16_t code;
    HostFileKind found;
    std::string reason;
  } cases[] = {
      {"a small file", dir / "small", HOST_FILE_OK, HOST_KIND_NONE, ""},
      {"a file over the limit", dir / "big", HOST_FILE_TOO_BIG, HOST_KIND_NONE, "is larger than 100 bytes"},
      {"nothing", dir / "none", HOST_FILE_MISSING, HOST_KIND_NONE, "No such file or directory"},
      {"a dangling link", dir / "dangling", HOST_FILE_MISSING, HOST_KIND_NONE, "No such file or directory"},
      {"a FIFO nobody writes", dir / "fifo", HOST_FILE_NOT_REGULAR, HOST_KIND_FIFO, "is a FIFO, not a file"},
      {"a link to a FIFO", dir / "link-to-fifo", HOST_FILE_NOT_REGULAR, HOST_KIND_FIFO, "is a FIFO, not a file"},
      {"/dev/zero", "/dev/zero", HOST_FILE_NOT_REGULAR, HOST_KIND_DEVICE, "is a device, not a file"},
      {"/dev/full", "/dev/full", HOST_FILE_NOT_REGULAR, HOST_KIND_DEVICE, "is a device, not a file"},
      {"a link to /dev/zero", dir / "link-to-zero", HOST_FILE_NOT_REGULAR, HOST_KIND_DEVICE, "is a device, not a file"},
      {"a folder", dir / "folder", HOST_FILE_NOT_REGULAR, HOST_KIND_FOLDER, "is a folder, not a file"},
      {"a link to a folder", dir / "link-to-folder", HOST_FILE_NOT_REGULAR, HOST_KIND_FOLDER,
       "is a folder, not a file"},
      {"a socket", dir / "socket", HOST_FILE_NOT_REGULAR, HOST_KIND_OTHER, "is not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Filled beforehand, so that the check at the end of the loop proves a refused read empties
    // the caller's string and does not just leave it alone.
    std::string bytes = "left over";
    auto start = std::chrono::steady_clock::now();
    HostFileResult result = host_read_file(c.path.c_str(), 100, &bytes);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_EQ(result.code, c.code);
    if (c.code == HOST_FILE_NOT_REGULAR) {
      EXPECT_EQ(result.found, c.found);
    }
    EXPECT_EQ(host_file_reason(result), c.reason);
    // The file over the limit counts as refused too: its 101 bytes give an empty string, not the
    // first 100.
    EXPECT_EQ(bytes, c.code == HOST_FILE_OK ? "hello" : "");
  }
  close(sock);
}

// With streams set, the device refused in the test above is read, and the limit is what ends a
// source that has no end.
TEST(HostFile, AStreamIsReadUpToItsLimitAndAStopEndsTheRead) {
  std::string bytes;
  HostFileResult result = host_read_file("/dev/zero", 1000, &bytes, {.streams = true});
  EXPECT_EQ(result.code, HOST_FILE_TOO_BIG);
  // The limit plus one: the extra byte tells a stream that goes on past 1000 from one that ends
  // exactly there. Unlike a regular file over the limit, the bytes read stay in the string.
  EXPECT_EQ(bytes.size(), 1001u);

  // The stop answers true from its first call, so the read ends as interrupted before the limit
  // can make it too big.
  result = host_read_file("/dev/zero", 1000, &bytes, {.streams = true, .stop = [] { return true; }});
  EXPECT_EQ(result.code, HOST_FILE_INTERRUPTED);

  plimtest::TempDir dir;
  fs::create_directory(dir / "folder");
  // Allowing streams does not let a folder through.
  EXPECT_EQ(host_read_file((dir / "folder").c_str(), 1000, &bytes, {.streams = true}).code, HOST_FILE_NOT_REGULAR);
}

// Fails the chosen operation once, as a full disk would.
HostFileOp failing_op;
// The hook's result is the errno to fail with, and 0 lets the operation go ahead. It fails the
// chosen operation for as long as it is set, so each test clears it straight after the call it is
// about.
int fail_chosen(HostFileOp op, const char*) { return op == failing_op ? ENOSPC : 0; }

TEST(HostFile, AWholeWriteIsTheNewFileOrTheOldOneAndLeavesNoTemporary) {
  plimtest::TempDir dir;
  const fs::path target = dir / "out.txt";
  ASSERT_TRUE(host_write_file(target.string(), "first", 0640).ok());
  EXPECT_EQ(plimtest::read_file(target), "first");
  // The mask keeps the nine permission bits; 0640 is read and write for the owner (0400 + 0200)
  // and read for the group (0040).
  EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

  // Each of these steps fails before the new file has taken the target's name, so "first" must
  // survive all four passes.
  for (HostFileOp op : {HOST_OP_OPEN, HOST_OP_WRITE, HOST_OP_SYNC, HOST_OP_RENAME}) {
    SCOPED_TRACE(int(op));
    failing_op = op;
    host_file_set_hook(fail_chosen);
    HostFileResult result = host_write_file(target.string(), "second", 0600);
    host_file_set_hook(nullptr);
    EXPECT_NE(result.code, HOST_FILE_OK);
    EXPECT_EQ(result.error, ENOSPC);
    EXPECT_EQ(plimtest::read_file(target), "first");
    EXPECT_EQ(names_in(dir), std::vector<std::string>{"out.txt"});
  }
  // A folder's flush that fails once the file is renamed into place is no
  // failure of the write: the file is whole either way.
  failing_op = HOST_OP_SYNC_FOLDER;
  host_file_set_hook(fail_chosen);
  EXPECT_TRUE(host_write_file(target.string(), "third", 0600).ok());
  host_file_set_hook(nullptr);
  EXPECT_EQ(plimtest::read_file(target), "third");

  // The temporary file is made beside the target, under our prefix.
  HostTemporary temporary;
  ASSERT_TRUE(host_temporary_create(target.string(), 0600, &temporary).ok());
  // The same folder means the same file system, which a rename into place needs.
  EXPECT_EQ(fs::path(temporary.path).parent_path(), dir.path());
  // Searching backwards from position 0 can match only at the start, so a result of 0 means the
  // name begins with the prefix.
  EXPECT_EQ(fs::path(temporary.path).filename().string().rfind(HOST_TEMPORARY_PREFIX, 0), 0u);
  host_temporary_abandon(&temporary);
  EXPECT_EQ(names_in(dir), std::vector<std::string>{"out.txt"});
}

TEST(HostFile, ALockedAppendThatFailsLeavesTheFileAsItWas) {
  plimtest::TempDir dir;
  const std::string path = (dir / "log").string();
  {
    // The block ends this object's life before the loop opens the same path again, so created() is
    // true here and false there.
    HostLockedFile file;
    ASSERT_TRUE(file.open(path, true, 0600).ok());
    EXPECT_TRUE(file.created());
    ASSERT_TRUE(file.append("one\n").ok());
  }
  // A failed sync comes after the write, so there the append has to take back bytes it has already
  // put in the file.
  for (HostFileOp op : {HOST_OP_WRITE, HOST_OP_SYNC}) {
    SCOPED_TRACE(int(op));
    HostLockedFile file;
    ASSERT_TRUE(file.open(path, true, 0600).ok());
    EXPECT_FALSE(file.created());
    failing_op = op;
    host_file_set_hook(fail_chosen);
    HostFileResult result = file.append("two\n");
    host_file_set_hook(nullptr);
    EXPECT_EQ(result.code, HOST_FILE_CANT_WRITE);
    std::string bytes;
    // Read through the object whose append failed, which must still be usable; the four bytes of
    // "one\n" fit a limit of 100 but not the 3 tried next.
    ASSERT_TRUE(file.read_all(100, &bytes).ok());
    EXPECT_EQ(bytes, "one\n");
    EXPECT_EQ(file.read_all(3, &bytes).code, HOST_FILE_TOO_BIG);
  }

  // A locked open refuses what no append could go into, and makes nothing
  // when asked not to.
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  HostLockedFile other;
  HostFileResult result = other.open((dir / "fifo").string(), true, 0600);
  EXPECT_EQ(result.code, HOST_FILE_NOT_REGULAR);
  EXPECT_EQ(result.found, HOST_KIND_FIFO);
  // The same object is opened again after a refused open; the false asks it not to create the
  // file.
  EXPECT_EQ(other.open((dir / "none").string(), false, 0600).code, HOST_FILE_MISSING);
  EXPECT_FALSE(fs::exists(dir / "none"));
  // A file made by an open that then fails is taken away again.
  ASSERT_TRUE(other.open((dir / "made").string(), true, 0600).ok());
  other.remove_created();
  EXPECT_FALSE(fs::exists(dir / "made"));
}

TEST(HostFile, FoldersAreMadeOnTheWayAndNothingElseIsTakenForOne) {
  plimtest::TempDir dir;
  // None of a, b and c exists yet, so one call has to make all three.
  ASSERT_TRUE(host_make_folders((dir / "a/b/c").string(), 0700).ok());
  EXPECT_EQ(fs::status(dir / "a/b/c").permissions() & fs::perms::all, fs::perms::owner_all);
  plimtest::write_file(dir / "file", "x");
  // A regular file stands where a folder is needed; the code is the one for a wrong kind, and
  // found names what was in the way.
  HostFileResult result = host_make_folders((dir / "file/sub").string(), 0700);
  EXPECT_EQ(result.code, HOST_FILE_NOT_REGULAR);
  EXPECT_EQ(result.found, HOST_KIND_FILE);
  EXPECT_TRUE(host_remove_file((dir / "file").string()).ok());
  EXPECT_TRUE(host_remove_file((dir / "file").string()).ok());   // nothing to remove
}

}  // namespace
