// The desktop's file choosers, run for real with stand-ins on PATH: which one
// is asked and with what, what each way of ending gives, that a failing one is
// named and the next tried, and that a child left holding the answer's file
// holds nothing up.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/backends/desktop_chooser.h"
#include "tests/support/testsupport.h"

namespace {

namespace fs = std::filesystem;

// Standard error, caught while the chooser runs.
class CaughtErrors {
 public:
  // The saved stream is kept from the choosers, as the program's own files are.
  CaughtErrors() : file_(std::tmpfile()), saved_(fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3)) {
    // From here descriptor 2 and file_ share one open file and one offset, so whatever is written
    // to standard error in this process lands in the temporary file.
    dup2(fileno(file_), STDERR_FILENO);
  }
  ~CaughtErrors() {
    // Descriptor 2 must be pointed back before saved_ is closed, since saved_ is the sole handle
    // kept on the real stream.
    dup2(saved_, STDERR_FILENO);
    close(saved_);
    std::fclose(file_);
  }
  std::string text() {
    std::fflush(file_);
    std::string out;
    // Writing through descriptor 2 left the shared offset at the end, so reading has to start over
    // from the beginning. Call this once the chooser has returned.
    std::rewind(file_);
    for (int c; (c = std::fgetc(file_)) != EOF;) out += char(c);
    return out;
  }

 private:
  // Declared before saved_, so the file is opened first and closed last.
  std::FILE* file_;
  int saved_;
};

// Each stand-in notes its arguments beside itself, one a line, then does what
// its body says.
void stand_in(const fs::path& bin, const std::string& name, const std::string& body) {
  // With no script written, no .args file can appear for that name either.
  if (body.empty()) return;
  std::string script = "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + (bin / (name + ".args")).string() + "'\n" + body;
  plimtest::write_file(bin / name, script);
  fs::permissions(bin / name, fs::perms::owner_all);
}

TEST(DesktopChooser, EachWayOfEndingAndTheNextChooserAfterAFailure) {
  plimtest::TempDir temp;
  const fs::path bin = temp / "bin";
  const std::string answer = "/games/it's $(touch PWNED) x.SAV";
  // The backslash reaches the script, so its shell prints the dollar sign as it is instead of
  // running the touch. The newline printed after the name is not part of the expected path.
  const std::string answers = "printf '%s\\n' \"" + std::string("/games/it's \\$(touch PWNED) x.SAV") + "\"\n";
  // Status 1, or status 0 with no output, is a cancel and ends the search. Status 255, a signal or
  // an oversized answer (70000 bytes against 65536) is a failure, which costs one line of errors
  // and passes the question on.
  struct Case {
    const char* name;
    std::string zenity, kdialog;   // the stand-ins' bodies; "" none
    const char* display;
    HostChoice choice;
    std::string path, errors;
    bool zenity_asked, kdialog_asked;
  } cases[] = {
      {"zenity answers", answers, "exit 3\n", ":99", HOST_CHOSEN, answer, "", true, false},
      {"kdialog where there is no zenity", "", answers, ":99", HOST_CHOSEN, answer, "", false, true},
      {"cancelled", "exit 1\n", answers, ":99", HOST_CHOICE_CANCELLED, "", "", true, false},
      {"closed without a choice", "exit 0\n", answers, ":99", HOST_CHOICE_CANCELLED, "", "", true, false},
      {"zenity fails, kdialog answers", "exit 255\n", answers, ":99", HOST_CHOSEN, answer,
       "plimedit: the file chooser zenity failed: status 255\n", true, true},
      {"both fail", "kill -9 $$\n", "exit 255\n", ":99", HOST_NO_CHOOSER, "",
       "plimedit: the file chooser zenity failed: ended by signal 9\n"
       "plimedit: the file chooser kdialog failed: status 255\n",
       true, true},
      {"an answer longer than any path", "head -c 70000 /dev/zero | tr '\\0' a\n", "", ":99", HOST_NO_CHOOSER, "",
       "plimedit: the file chooser zenity failed: its answer is larger than 65536 bytes\n", true, false},
      {"a child left holding the answer's file", answers + "(sleep 30; echo late) 2>/dev/null &\n", "", ":99",
       HOST_CHOSEN, answer, "", true, false},
      {"no display", answers, answers, "", HOST_NO_CHOOSER, "", "", false, false},
  };
  const char* old_path = std::getenv("PATH");
  // Copied, because the setenv calls below may invalidate the pointer getenv gave.
  const std::string kept_path = old_path ? old_path : "/usr/bin:/bin";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh folder for each case, or an .args file from the case before would count as asked.
    fs::remove_all(bin);
    fs::create_directories(bin);
    stand_in(bin, "zenity", c.zenity);
    stand_in(bin, "kdialog", c.kdialog);
    setenv("PATH", (bin.string() + ":/usr/bin:/bin").c_str(), 1);
    setenv("DISPLAY", c.display, 1);
    // A Wayland session on the host would otherwise count as a display in the case that must have
    // none.
    unsetenv("WAYLAND_DISPLAY");
    // Cases without an answer expect an empty path, so this text shows that choose clears it.
    std::string path = "left from before";
    HostChoice choice;
    std::string errors;
    auto started = std::chrono::steady_clock::now();
    {
      CaughtErrors caught;
      choice = desktop_chooser::choose("Open a PLIM save game", &path);
      errors = caught.text();
    }
    // The child left behind sleeps for 30 seconds, so waiting for it to let go of the file would
    // break this limit.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
    EXPECT_EQ(choice, c.choice);
    EXPECT_EQ(path, c.path);
    EXPECT_EQ(errors, c.errors);
    EXPECT_EQ(fs::exists(bin / "zenity.args"), c.zenity_asked);
    EXPECT_EQ(fs::exists(bin / "kdialog.args"), c.kdialog_asked);
    EXPECT_FALSE(fs::exists(temp / "PWNED"));
  }
  setenv("PATH", kept_path.c_str(), 1);
}

TEST(DesktopChooser, AsksWithTheTitleAndShowsTheSavesFirst) {
  plimtest::TempDir temp;
  const fs::path bin = temp / "bin";
  fs::create_directories(bin);
  const char* old_path = std::getenv("PATH");
  const std::string kept_path = old_path ? old_path : "/usr/bin:/bin";
  setenv("PATH", (bin.string() + ":/usr/bin:/bin").c_str(), 1);
  setenv("DISPLAY", ":99", 1);
  // The failure makes one call ask both choosers, so both argument lists can be checked below.
  stand_in(bin, "zenity", "exit 255\n");
  stand_in(bin, "kdialog", "exit 1\n");
  std::string path;
  {
    CaughtErrors caught;
    EXPECT_EQ(desktop_chooser::choose("Open a PLIM save game", &path), HOST_CHOICE_CANCELLED);
  }
  setenv("PATH", kept_path.c_str(), 1);
  EXPECT_EQ(plimtest::read_file(bin / "zenity.args"),
            "--file-selection\n--title\nOpen a PLIM save game\n--file-filter=PLIM saves | *.sav *.SAV\n"
            "--file-filter=All files | *\n");
  // The two filter styles run opposite ways: label before patterns for zenity, patterns before
  // label here.
  EXPECT_EQ(plimtest::read_file(bin / "kdialog.args"),
            "--title\nOpen a PLIM save game\n--getopenfilename\n.\n*.sav *.SAV|PLIM saves\n");
}

}  // namespace
