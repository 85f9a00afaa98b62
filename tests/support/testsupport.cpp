// The shared test helpers: golden PNG comparison on decoded pixels, files,
// and the program runner over posix_spawn and poll.
#include "tests/support/testsupport.h"

#include <fcntl.h>
#include <png.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/pc/modex.h"
#include "platform/pc/vga.h"

extern char** environ;

namespace plimtest {

namespace {

fs::path from_source(const std::string& path) {
  fs::path p(path);
  return p.is_absolute() ? p : fs::path(PLIM_SOURCE_DIR) / p;
}

// Beside the build, never in the source tree: tests/golden/x/y.png leaves
// BUILD/golden-actual/tests/golden/x/y-ACTUAL.png.
fs::path actual_path_for(const fs::path& golden) {
  fs::path relative = golden.lexically_relative(PLIM_SOURCE_DIR);
  if (relative.empty() || *relative.begin() == "..") relative = golden.filename();
  relative.replace_filename(golden.stem().string() + "-ACTUAL.png");
  return fs::path(PLIM_BINARY_DIR) / "golden-actual" / relative;
}

// Every test program keeps the save histories of the programs it runs (and
// of the commands it calls in process) in a folder of its own, never in the
// real home: XDG_STATE_HOME is set before any test runs, to a fresh folder
// removed at the end. Its plimedit/ folder is open to all, as /tmp is, so
// that a test that runs a program as nobody keeps a history there too; a
// test that means another folder names it in run_program's extra_env.
class StateHome {
 public:
  StateHome() {
    // Where the folder cannot be made, a folder that cannot exist: the
    // histories then fail, loudly, rather than land in the home.
    std::string pattern = (fs::temp_directory_path() / "plimtest-state-XXXXXX").string();
    if (mkdtemp(pattern.data())) {
      path_ = pattern;
      fs::path journals = path_ / "plimedit";
      if (chmod(path_.c_str(), 0755) == 0 && mkdir(journals.c_str(), 0700) == 0) chmod(journals.c_str(), 01777);
    }
    setenv("XDG_STATE_HOME", path_.empty() ? "/nonexistent/plimtest-state" : path_.c_str(), 1);
  }
  ~StateHome() {
    std::error_code ignored;
    if (!path_.empty() && getpid() == owner_) fs::remove_all(path_, ignored);
  }

 private:
  fs::path path_;
  pid_t owner_ = getpid();
};
StateHome state_home;

bool update_requested() {
  const char* v = std::getenv("PLIM_UPDATE_GOLDEN");
  return v && std::strcmp(v, "1") == 0;
}

}  // namespace

bool read_png_rgb(const std::string& path, std::vector<uint8_t>* rgb, int* width, int* height) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  image.format = PNG_FORMAT_RGB;
  rgb->assign(PNG_IMAGE_SIZE(image), 0);
  bool ok = png_image_finish_read(&image, nullptr, rgb->data(), 0, nullptr) != 0;
  *width = static_cast<int>(image.width);
  *height = static_cast<int>(image.height);
  png_image_free(&image);
  return ok;
}

bool write_png_rgb(const std::string& path, const uint8_t* rgb, int width, int height) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGB;
  bool ok = png_image_write_to_file(&image, path.c_str(), 0, rgb, 0, nullptr) != 0;
  png_image_free(&image);
  return ok;
}

::testing::AssertionResult rgb_matches_golden(const uint8_t* rgb, int width, int height,
                                              const std::string& golden_path) {
  fs::path golden = from_source(golden_path);
  fs::path actual = actual_path_for(golden);
  std::error_code ec;
  fs::remove(actual, ec);
  if (update_requested()) {
    // A reference that matches is left as it is, byte for byte. Either way the
    // comparison fails: a run that rewrites references must never pass, or a
    // drawing fault could be written into them and pass from then on.
    std::vector<uint8_t> old;
    int ow = 0, oh = 0;
    if (read_png_rgb(golden.string(), &old, &ow, &oh) && ow == width && oh == height &&
        std::memcmp(old.data(), rgb, old.size()) == 0)
      return ::testing::AssertionFailure()
             << golden << " already matches; run again without PLIM_UPDATE_GOLDEN";
    fs::create_directories(golden.parent_path(), ec);
    if (!write_png_rgb(golden.string(), rgb, width, height))
      return ::testing::AssertionFailure() << "cannot write " << golden;
    return ::testing::AssertionFailure()
           << "rewrote " << golden << "; look at it, commit it, run again";
  }
  std::vector<uint8_t> expected;
  int ew = 0, eh = 0;
  std::ostringstream why;
  if (!read_png_rgb(golden.string(), &expected, &ew, &eh)) {
    why << "cannot read reference " << golden << " (PLIM_UPDATE_GOLDEN=1 writes it)";
  } else if (ew != width || eh != height) {
    why << golden << " is " << ew << " x " << eh << ", the picture is " << width << " x " << height;
  } else {
    long differing = 0;
    int first_x = -1, first_y = -1;
    for (int i = 0; i < width * height; ++i) {
      if (std::memcmp(&expected[3 * i], &rgb[3 * i], 3) != 0) {
        if (differing++ == 0) {
          first_x = i % width;
          first_y = i / width;
        }
      }
    }
    if (differing == 0) return ::testing::AssertionSuccess();
    int i = first_y * width + first_x;
    why << differing << " pixels differ from " << golden << "; first at (" << first_x << ", "
        << first_y << "): expected " << int(expected[3 * i]) << "," << int(expected[3 * i + 1])
        << "," << int(expected[3 * i + 2]) << " got " << int(rgb[3 * i]) << ","
        << int(rgb[3 * i + 1]) << "," << int(rgb[3 * i + 2]);
  }
  fs::create_directories(actual.parent_path(), ec);
  if (write_png_rgb(actual.string(), rgb, width, height)) why << "; wrote " << actual;
  return ::testing::AssertionFailure() << why.str();
}

::testing::AssertionResult frame_matches_golden(const headless::Frame& frame,
                                                const std::string& golden_path) {
  std::vector<uint8_t> rgb(MODEX_SCREEN_WIDTH * MODEX_SCREEN_HEIGHT * 3);
  headless::frame_rgb(frame, rgb.data());
  return rgb_matches_golden(rgb.data(), MODEX_SCREEN_WIDTH, MODEX_SCREEN_HEIGHT, golden_path);
}

void expect_frame_matches_golden(const headless::Frame& frame, const std::string& golden_path) {
  EXPECT_TRUE(frame_matches_golden(frame, golden_path));
}

void expect_rgb_matches_golden(const uint8_t* rgb, int width, int height,
                               const std::string& golden_path) {
  EXPECT_TRUE(rgb_matches_golden(rgb, width, height, golden_path));
}

const headless::Frame& page_frame(int page) {
  static headless::Frame frame;
  frame.number = 0;
  const uint8_t* p = vga::page(page);
  for (int y = 0; y < MODEX_SCREEN_HEIGHT; ++y)
    std::memcpy(&frame.pixels[y * MODEX_SCREEN_WIDTH], p + y * MODEX_PAGE_WIDTH,
                MODEX_SCREEN_WIDTH);
  std::memcpy(frame.dac, vga::dac(), sizeof frame.dac);
  return frame;
}

bool write_file(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

fs::path source_path(const std::string& relative) { return fs::path(PLIM_SOURCE_DIR) / relative; }

RunResult run_program(const std::string& exe, const std::vector<std::string>& args,
                      const fs::path& cwd, int timeout_seconds,
                      const std::vector<std::string>& extra_env) {
  RunResult result;
  int out_pipe[2], err_pipe[2];
  if (pipe2(out_pipe, O_CLOEXEC) != 0) return result;
  if (pipe2(err_pipe, O_CLOEXEC) != 0) {
    close(out_pipe[0]);
    close(out_pipe[1]);
    return result;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
  posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());

  std::vector<char*> argv{const_cast<char*>(exe.c_str())};
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // A given entry replaces an inherited one of its name: the child's getenv
  // would find the inherited one first.
  std::vector<std::string> env_strings;
  for (char** e = environ; *e; ++e) {
    std::string entry = *e;
    std::string name = entry.substr(0, entry.find('=') + 1);
    bool replaced = false;
    for (const auto& given : extra_env) replaced = replaced || given.rfind(name, 0) == 0;
    if (!replaced) env_strings.push_back(entry);
  }
  for (const auto& e : extra_env) env_strings.push_back(e);
  std::vector<char*> envp;
  for (auto& e : env_strings) envp.push_back(e.data());
  envp.push_back(nullptr);

  pid_t pid = 0;
  int spawned = posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(out_pipe[1]);
  close(err_pipe[1]);
  if (spawned != 0) {
    close(out_pipe[0]);
    close(err_pipe[0]);
    return result;
  }

  timespec start;
  clock_gettime(CLOCK_MONOTONIC, &start);
  pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int open_count = 2;
  while (open_count > 0) {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    long elapsed_ms = (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
    long left_ms = timeout_seconds * 1000L - elapsed_ms;
    if (left_ms <= 0) {
      result.timed_out = true;
      kill(pid, SIGKILL);
      break;
    }
    if (poll(fds, 2, static_cast<int>(left_ms)) < 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buffer[4096];
      ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open_count;
      }
    }
  }
  for (auto& f : fds)
    if (f.fd >= 0) close(f.fd);
  // A program may close its output before it ends; wait for it in short naps.
  int wstatus = 0;
  for (;;) {
    pid_t done = waitpid(pid, &wstatus, result.timed_out ? 0 : WNOHANG);
    if (done == pid || (done < 0 && errno != EINTR)) break;
    if (done == 0) {
      timespec now;
      clock_gettime(CLOCK_MONOTONIC, &now);
      if (now.tv_sec - start.tv_sec >= timeout_seconds) {
        result.timed_out = true;
        kill(pid, SIGKILL);
        continue;
      }
      timespec nap = {0, 5 * 1000 * 1000};
      nanosleep(&nap, nullptr);
    }
  }
  result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  return result;
}

}  // namespace plimtest
