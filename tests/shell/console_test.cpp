// The shell's console and save-file calls in process, for what a run of the
// whole program can't provoke on demand: a signal landing while standard
// output is blocked, and a second close of the save file after its number
// has gone to another file.
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/dos/dosfile.h"
#include "platform/pc/console.h"
#include "editor/session.h"
#include "tests/support/testsupport.h"

namespace {

extern "C" void ignore_signal(int) {}

// Fills the pipe so that the next write blocks; returns how many bytes it took.
size_t fill_pipe(int fd) {
  int flags = fcntl(fd, F_GETFL);
  fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  char block[4096] = {};
  size_t filled = 0;
  for (;;) {
    ssize_t n = write(fd, block, sizeof block);
    if (n <= 0) break;
    filled += size_t(n);
  }
  fcntl(fd, F_SETFL, flags);
  return filled;
}

// The host's quit handler is installed without restarting calls, so a quit
// signal can interrupt a console write that is waiting for a slow reader; the
// line must still arrive whole.
TEST(Console, LineSurvivesASignalWhileStandardOutputIsBlocked) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  size_t filled = fill_pipe(fds[1]);

  struct sigaction action = {}, previous = {};
  action.sa_handler = ignore_signal;
  sigemptyset(&action.sa_mask);
  ASSERT_EQ(sigaction(SIGUSR1, &action, &previous), 0);

  int saved_stdout = dup(STDOUT_FILENO);
  ASSERT_GE(saved_stdout, 0);
  pthread_t writer = pthread_self();
  std::string received;
  std::thread reader([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    pthread_kill(writer, SIGUSR1);   // the write is blocked by now
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    char block[4096];
    pollfd p = {fds[0], POLLIN, 0};
    while (poll(&p, 1, 1000) > 0) {
      ssize_t n = read(fds[0], block, sizeof block);
      if (n <= 0) break;
      received.append(block, size_t(n));
    }
  });
  dup2(fds[1], STDOUT_FILENO);
  print_line("Ready!");
  dup2(saved_stdout, STDOUT_FILENO);
  close(saved_stdout);
  close(fds[1]);
  reader.join();
  close(fds[0]);
  sigaction(SIGUSR1, &previous, nullptr);

  ASSERT_EQ(received.size(), filled + 8);
  EXPECT_EQ(received.substr(filled), "Ready!\r\n");
}

TEST(Console, SecondCloseOfTheSaveLeavesAFileThatReusedItsNumberOpen) {
  plimtest::TempDir dir;
  ASSERT_TRUE(plimtest::write_file(dir / "GAME.SAV", "save"));
  ASSERT_TRUE(plimtest::write_file(dir / "OTHER.DAT", "other"));
  ASSERT_TRUE(session_save().open((dir / "GAME.SAV").c_str(), DOS_READWRITE));
  int16_t number = session_save().handle();
  EXPECT_EQ(close_save_file(), 0);

  int16_t other = dos_open((dir / "OTHER.DAT").c_str(), DOS_READ);
  ASSERT_EQ(other, number);   // DOS gives the lowest free number again
  EXPECT_NE(close_save_file(), 0);
  char bytes[5] = {};
  EXPECT_EQ(dos_read(other, bytes, 5), 5);
  EXPECT_EQ(std::string(bytes, 5), "other");
  EXPECT_EQ(dos_close(other), 0);
}

}  // namespace
