// Every write path stopped at each of its file operations in turn: the
// editor's OK through the headless runner (the backup made first), plimtool
// set (the backup made first) and apply, undo, redo, and restore with the
// one-step swap and without it. The file layer's stop switch ends the run at
// its Nth operation (op:N:stop), or as a power cut that also loses the writes
// no flush had made lasting (op:N:power); then the next run starts, and the
// state must be one the history can stand behind:
//   * the save (and for a restore its backup) wholly as before the run or
//     wholly as after it, every record of a transaction together;
//   * no temporary file of ours left beside it;
//   * the journal's claims match the file: no entry left unresolved, and the
//     entries not cancelled, replayed from the sample, give the save;
//   * the message said once: by the next run when, and only when, the stop
//     left the files half written; never by the run after;
//   * the next undo and redo work: each either takes its step, and the other
//     puts it back, or finds nothing to take; after an edit stopped once
//     whole, undo gives back the save as it was.
// The count of stopped states checked is printed at the end. A second run
// measures from outside the programs' own counting: plimtool killed by
// SIGKILL at each call of each of the system calls that change a file, as
// strace injects it, with the same checks after.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fenwy/fenwy.h"
#include "platform/host/file_stops.h"
#include "records/journal.h"
#include "tests/support/look.h"
#include "tests/support/pcx.h"
#include "tests/support/testsupport.h"
#include "tests/support/xserver.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::string;

constexpr const char* STOPPED_LINE = "when a run stopped";
constexpr const char* RESTORE_LINE = "a restore was stopped part of the way";
// No write path of ours takes anywhere near this many operations.
constexpr uint32_t MAX_OPERATIONS = 400;

// The territory dialog's peasants box and OK, as the dialog tests place them.
constexpr int MAP_X = 10, MAP_Y = 31;
constexpr int YORK = 8;
constexpr int T_PEASANTS_XY[2] = {140, 100}, T_OK_XY[2] = {130, 154};

// A pixel in York's colour on the map: the middle one of its pixels.
std::pair<int, int> york_point() {
  static plimtest::PcxPicture map = plimtest::read_pcx(plimtest::source_path("plimgfx/map_x180.pcx"));
  std::vector<std::pair<int, int>> points;
  for (int y = 0; y < map.height; ++y)
    for (int x = 0; x < map.width; ++x)
      if (map.pixels[size_t(y) * map.width + x] == 200 + YORK) points.push_back({MAP_X + x, MAP_Y + y});
  return points.at(points.size() / 2);
}

size_t count_of(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

std::string click(int x, int y) {
  return "move " + std::to_string(x) + " " + std::to_string(y) + "\npress\nidle 2\nrelease\nidle 2\n";
}

// A write path: how the save and its history are made ready, and the run
// that is stopped.
struct WritePath {
  const char* name;
  std::vector<std::vector<std::string>> before;   // plimtool commands, run first
  std::vector<std::string> run;                   // plimtool's arguments; empty: the editor's OK
  bool restore = false;                           // compare the backup too
  bool edit = false;                              // an edit: undo after it gives the save before it
};

const WritePath write_paths[] = {
    {"set, with the backup made first", {}, {"set", "GAME.SAV", "territory.york.peasants=1234",
                                              "knight.lancelot.gold=999"}, false, true},
    {"apply", {{"set", "GAME.SAV", "territory.kendal.owner=gareth"}},
     {"apply", "GAME.SAV", "change.json", "--no-backup"}, false, true},
    {"undo", {{"set", "GAME.SAV", "territory.york.peasants=1234", "knight.gawain.luck=3"}},
     {"undo", "GAME.SAV", "--no-backup"}},
    {"redo", {{"set", "GAME.SAV", "territory.york.peasants=1234"}, {"undo", "GAME.SAV"}},
     {"redo", "GAME.SAV", "--no-backup"}},
    {"the editor's OK, with the backup made first", {}, {}, false, true},
    {"restore, swapping", {{"set", "GAME.SAV", "territory.york.peasants=1234", "knight.lancelot.gold=999"}},
     {"restore", "GAME.SAV"}, true, true},
    {"restore, without the swap", {{"set", "GAME.SAV", "territory.york.peasants=1234", "knight.lancelot.gold=999"}},
     {"restore", "GAME.SAV", "--without-swap"}, true, true},
};

class Crash : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* folder : {"boxgfx", "plimgfx"})
      fs::copy(plimtest::source_path(folder), dir / folder, fs::copy_options::recursive);
    sample = plimtest::read_file(plimtest::source_path("samples/SAMPLE.SAV"));
    ASSERT_FALSE(sample.empty());
    // The journal's path, as the programs find it for the save.
    ASSERT_TRUE(plimtest::write_file(at("GAME.SAV"), sample));
    setenv("XDG_STATE_HOME", at("state").c_str(), 1);
    std::string journal;
    ASSERT_EQ(journal_path(at("GAME.SAV").c_str(), &journal), JOURNAL_OK);
    journal_of_save = journal;
  }

  fs::path at(const std::string& name) const { return dir / name; }
  std::vector<std::string> env() const { return {"XDG_STATE_HOME=" + at("state").string()}; }
  plimtest::RunResult tool(const std::vector<std::string>& args) {
    return plimtest::run_program(PLIMTOOL_EXE, args, dir.path(), 60, env());
  }
  // The editor with the script's steps, then Esc; options before the save.
  plimtest::RunResult editor(const std::string& steps, std::vector<std::string> options = {}) {
    plimtest::write_file(at("script.txt"), steps + "key esc\nidle 2\n");
    std::vector<std::string> args = options;
    args.insert(args.end(), {"--script", at("script.txt").string(), "--", "GAME.SAV"});
    return plimtest::run_program(PLIM_HEADLESS_EXE, args, dir.path(), 60, env());
  }
  static std::string edit_york() {
    auto [x, y] = york_point();
    std::string s = click(x, y) + click(T_PEASANTS_XY[0], T_PEASANTS_XY[1]);
    for (int i = 0; i < 7; ++i) s += "key backspace\n";
    return s + "type 1234\nidle 1\nkey enter\nidle 1\n" + click(T_OK_XY[0], T_OK_XY[1]);
  }

  // Everything a run may change: the save, its backup, the journal, and
  // whatever else stands in the folder (a temporary file of ours).
  struct Files {
    Bytes save, backup, journal;
    std::vector<std::string> names;   // of the folder, ours among them
  };
  Files files() const {
    Files f{plimtest::read_file(at("GAME.SAV")), plimtest::read_file(at("GAME.SAV.bak")), {}, {}};
    f.journal = plimtest::read_file(journal_of_save);
    for (const auto& e : fs::directory_iterator(dir.path())) f.names.push_back(e.path().filename().string());
    std::sort(f.names.begin(), f.names.end());
    return f;
  }
  // Puts back the files as they were, nothing else beside them.
  void put_back(const Files& f) {
    for (const auto& e : fs::directory_iterator(dir.path())) {
      std::string name = e.path().filename().string();
      if (name != "boxgfx" && name != "plimgfx" && name != "change.json") fs::remove_all(e.path());
    }
    fs::remove_all(journal_of_save.parent_path());
    plimtest::write_file(at("GAME.SAV"), f.save);
    if (!f.backup.empty()) plimtest::write_file(at("GAME.SAV.bak"), f.backup);
    if (!f.journal.empty()) {
      fs::create_directories(at("state/plimedit"));
      plimtest::write_file(journal_of_save, f.journal);
    }
  }
  std::vector<std::string> ours_left() const {
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(dir.path())) {
      std::string name = e.path().filename().string();
      if (name.rfind(".plim-", 0) == 0) left.push_back(name);
    }
    return left;
  }

  // "" when the history tells the truth: no entry left unresolved, and the
  // entries not cancelled, replayed in order from the sample, give the save.
  std::string history_untrue() const {
    std::vector<JournalEntry> entries;
    if (journal_read(journal_of_save.string(), &entries) != JOURNAL_OK) return "the journal does not read";
    Bytes replay = sample;
    for (const JournalEntry& entry : entries) {
      if (entry.mark == JOURNAL_PENDING) return "entry " + std::to_string(entry.seq) + " is left unresolved";
      if (entry.mark == JOURNAL_CANCELLED) continue;
      for (const JournalRange& range : entry.ranges) {
        Bytes before(range.before.begin(), range.before.end());
        if (replay.compare(range.offset, before.size(), before) != 0)
          return "entry " + std::to_string(entry.seq) + " was not written over the bytes it names";
        replay.replace(range.offset, before.size(), Bytes(range.after.begin(), range.after.end()));
      }
    }
    return replay == plimtest::read_file(at("GAME.SAV")) ? "" : "the save is not what its history makes of it";
  }

  // The stopped or finished run of the path, with the fault given.
  plimtest::RunResult run(const WritePath& path, const std::string& fault) {
    std::vector<std::string> faulted;
    if (!fault.empty()) faulted = {"--write-fault", fault};
    if (path.run.empty()) return editor(edit_york(), faulted);
    std::vector<std::string> args = faulted;
    args.insert(args.end(), path.run.begin(), path.run.end());
    return tool(args);
  }

  // plimtool's run of the path under strace, killed at the nth call of the
  // system call named.
  plimtest::RunResult killed_at(const WritePath& path, const std::string& call, uint32_t n) {
    std::vector<std::string> args{"-f", "-o", "/dev/null", "-e", "trace=" + call,
                                  "-e", "inject=" + call + ":signal=KILL:when=" + std::to_string(n), PLIMTOOL_EXE};
    args.insert(args.end(), path.run.begin(), path.run.end());
    // The leak check of a sanitizer build cannot run under a tracer.
    std::vector<std::string> traced = env();
    const char* asan = std::getenv("ASAN_OPTIONS");
    traced.push_back(std::string("ASAN_OPTIONS=") + (asan && *asan ? std::string(asan) + ":" : "") + "detect_leaks=0");
    return plimtest::run_program(strace, args, dir.path(), 60, traced);
  }
  std::string strace = plimtest::find_in_path("strace");

  // Every check of one stopped state; the trace names it. True when the
  // stop had left the files half written, for the next run to put right.
  bool check_stopped_state(const WritePath& path, const Files& before, const Files& after) {
    Files stopped = files();
    auto same = [&](const Files& a, const Files& b) { return a.save == b.save && (!path.restore || a.backup == b.backup); };
    bool half_made = !same(stopped, before) && !same(stopped, after);

    // The next run: the editor's start for the editor's path, else a command
    // that only reads.
    plimtest::RunResult next = path.run.empty() ? editor("idle 2\nsnap " + at("start.png").string() + "\n")
                                                : tool({"history", "GAME.SAV"});
    EXPECT_EQ(next.status, 0) << next.err;
    size_t told = count_of(next.err, STOPPED_LINE) + count_of(next.err, RESTORE_LINE);
    EXPECT_EQ(told, half_made ? 1u : 0u) << next.err;
    if (path.run.empty() && half_made) {
      EXPECT_TRUE(plimtest::shows_text(plimtest::read_screen(at("start.png")), TEXT_INDENT, STATUS_TOP + TEXT_DROP,
                                       318, "Interrupted write put back: York"));
    }
    Files now = files();
    EXPECT_TRUE(same(now, before) || same(now, after)) << "the save is neither as before nor as after";
    EXPECT_EQ(ours_left(), std::vector<std::string>{}) << "a file of ours left beside the save";
    EXPECT_EQ(history_untrue(), "");
    plimtest::RunResult again = tool({"check", "GAME.SAV"});
    EXPECT_EQ(count_of(again.err, STOPPED_LINE) + count_of(again.err, RESTORE_LINE), 0u) << again.err;

    // Undo and redo: each takes its step or finds none, never refuses.
    Files ready = files();
    for (const char* first : {"undo", "redo"}) {
      put_back(ready);
      plimtest::RunResult step = tool({first, "GAME.SAV", "--no-backup"});
      EXPECT_TRUE(step.status == 0 || step.status == 1) << first << ": " << step.err;
      if (path.edit && same(ready, after) && std::string(first) == "undo") {
        EXPECT_EQ(step.status, 0) << step.err;
        EXPECT_EQ(plimtest::read_file(at("GAME.SAV")), before.save) << "undo gives back the save as it was";
      }
      if (step.status != 0) continue;
      plimtest::RunResult back = tool({std::string(first) == "undo" ? "redo" : "undo", "GAME.SAV", "--no-backup"});
      EXPECT_EQ(back.status, 0) << back.err;
      EXPECT_EQ(plimtest::read_file(at("GAME.SAV")), ready.save) << "the step and its reverse give the save back";
    }
    return half_made;
  }

  plimtest::TempDir dir;
  Bytes sample;
  fs::path journal_of_save;   // where the programs keep the save's history
};

TEST_F(Crash, EveryWritePathStoppedAtEachOperationLeavesAStateTheHistoryCanStandBehind) {
  plimtest::write_file(at("change.json"),
                       R"({"version": 1, "territories": [{"name": "York", "peasants": 77}, )"
                       R"({"index": 0, "knights": 5}], "knights": [{"index": 2, "gold": 450}]})");
  size_t states = 0, put_right = 0;
  for (const WritePath& path : write_paths) {
    SCOPED_TRACE(path.name);
    put_back(Files{sample, {}, {}, {}});
    for (const auto& command : path.before) ASSERT_EQ(tool(command).status, 0) << command[0];
    const Files before = files();
    plimtest::RunResult whole = run(path, "");
    ASSERT_EQ(whole.status, 0) << whole.err;
    const Files after = files();
    ASSERT_NE(after.save, before.save);

    for (const char* kind : {"stop", "power"}) {
      uint32_t n = 1;
      for (; n < MAX_OPERATIONS; ++n) {
        SCOPED_TRACE(std::string(kind) + " at operation " + std::to_string(n));
        put_back(before);
        plimtest::RunResult stopped = run(path, "op:" + std::to_string(n) + ":" + kind);
        if (stopped.status != FILE_STOP_STATUS) {
          EXPECT_EQ(stopped.status, 0) << stopped.err;
          break;
        }
        ++states;
        put_right += check_stopped_state(path, before, after);
        if (HasFatalFailure()) return;
      }
      EXPECT_GT(n, 3u) << "the run has its operations";
      EXPECT_LT(n, MAX_OPERATIONS);
      std::printf("%s, %s: %u operations\n", path.name, kind, n - 1);
    }
  }
  std::printf("crash states checked: %zu (%zu of them half written, put right by the next run)\n", states,
              put_right);
  RecordProperty("crash_states", int(states));
  EXPECT_GT(put_right, 0u) << "some stops leave the files half written, for the next run to put right";
}

// The system calls by which a run changes a file or a folder.
const char* const changing_calls[] = {"write", "pwrite64", "fsync", "fdatasync", "ftruncate", "rename", "renameat",
                                      "renameat2", "unlink", "unlinkat", "mkdir", "mkdirat"};
constexpr int KILLED = 128 + 9;

TEST_F(Crash, PlimtoolKilledAtEachCallThatChangesAFileLeavesAStateTheHistoryCanStandBehind) {
  if (strace.empty() || plimtest::run_program(strace, {"-o", "/dev/null", "true"}, dir.path()).status != 0)
    GTEST_SKIP() << "strace cannot trace here";
  plimtest::write_file(at("change.json"), R"({"version": 1, "knights": [{"index": 2, "gold": 450}]})");
  size_t states = 0;
  for (const WritePath& path : write_paths) {
    if (path.run.empty()) continue;   // the editor's OK: its own counting above
    SCOPED_TRACE(path.name);
    put_back(Files{sample, {}, {}, {}});
    for (const auto& command : path.before) ASSERT_EQ(tool(command).status, 0) << command[0];
    const Files before = files();
    ASSERT_EQ(run(path, "").status, 0);
    const Files after = files();
    for (const char* call : changing_calls) {
      for (uint32_t n = 1; n < MAX_OPERATIONS; ++n) {
        SCOPED_TRACE(std::string("killed at ") + call + " " + std::to_string(n));
        put_back(before);
        plimtest::RunResult killed = killed_at(path, call, n);
        if (killed.status != KILLED) {
          EXPECT_EQ(killed.status, 0) << killed.err;
          break;
        }
        ++states;
        check_stopped_state(path, before, after);
        if (HasFatalFailure()) return;
      }
    }
  }
  std::printf("kill states checked: %zu\n", states);
  RecordProperty("kill_states", int(states));
  EXPECT_GT(states, 0u);
}

}  // namespace
