// plimedit-headless: the editor on the headless backend, driven by a script.
//
//   plimedit-headless [--script FILE] [--mem BYTES] [--no-mouse] [--no-display]
//                     [--no-terminal] [--messages FILE] [--max-frames N]
//                     [--write-fault FAULT] -- SAVE [GAMEDIR] [...]
//   plimedit-headless --help | --version
//
// The options set up the emulated machine; everything after "--" is the
// editor's own command line. Without a script the run ends at its first frame.
// --write-fault makes file writes fail, for tests (see dos_parse_fault).
// --no-terminal runs as from a desktop menu, with nobody reading standard
// error; --messages writes the message boxes asked for and the window titles
// set into FILE when the run ends, one entry each (headless::messages()).
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/pc/dosmem.h"
#include "platform/backends/headless/host_headless.h"
#include "platform/dos/dosfile.h"
#include "platform/host/host.h"
#include "platform/pc/mouse.h"
#include "shell/entry.h"
#include "shell/exit_status.h"

namespace {

constexpr uint64_t DEFAULT_MAX_FRAMES = 200000;

#ifndef PLIMEDIT_VERSION
#define PLIMEDIT_VERSION "unknown"
#endif

constexpr const char* USAGE =
    "usage: plimedit-headless [--script FILE] [--mem BYTES] [--no-mouse] "
    "[--no-display] [--no-terminal] [--messages FILE] [--max-frames N] [--write-fault FAULT] "
    "-- SAVE [GAMEDIR] [...]\n";

int usage() {
  std::fputs(USAGE, stderr);
  return STATUS_HARNESS_USAGE;
}

// --help, as plimedit's: on standard output, status 0.
int help() {
  std::fputs(USAGE, stdout);
  std::fputs("       plimedit-headless --help | --version\n"
             "\n"
             "Runs plimedit with no window, taking its input from the script and writing\n"
             "the screen into PNG files where the script says snap. Everything after --\n"
             "is plimedit's own command line (plimedit-headless -- --help shows it).\n"
             "See man plimedit-headless for the script's steps.\n",
             stdout);
  return STATUS_DONE;
}

bool parse_count(const char* text, unsigned long long* value) {
  if (!text || !*text || *text == '-') return false;
  char* end = nullptr;
  errno = 0;
  *value = std::strtoull(text, &end, 0);
  return *end == 0 && errno == 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Before anything is opened, so that no file takes a standard stream's number.
  if (!dos_claim_standard_descriptors()) return STATUS_NOT_STARTED;
  const char* script = nullptr;
  const char* messages = nullptr;
  bool terminal = true;
  unsigned long long mem = DOS_DEFAULT_POOL, max_frames = DEFAULT_MAX_FRAMES;
  bool mouse = true, display = true;
  DosFault fault;
  int i = 1;
  for (; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--") {
      ++i;
      break;
    } else if (arg == "--help") {
      return help();
    } else if (arg == "--version") {
      std::fputs("plimedit-headless " PLIMEDIT_VERSION "\n", stdout);
      return STATUS_DONE;
    } else if (arg == "--script" && i + 1 < argc) {
      script = argv[++i];
    } else if (arg == "--mem" && i + 1 < argc) {
      if (!parse_count(argv[++i], &mem) || mem > 0xFFFFFFFFull) return usage();
    } else if (arg == "--max-frames" && i + 1 < argc) {
      if (!parse_count(argv[++i], &max_frames)) return usage();
    } else if (arg == "--write-fault" && i + 1 < argc) {
      if (!dos_parse_fault(argv[++i], &fault)) return usage();
    } else if (arg == "--no-mouse") {
      mouse = false;
    } else if (arg == "--no-display") {
      display = false;
    } else if (arg == "--no-terminal") {
      terminal = false;
    } else if (arg == "--messages" && i + 1 < argc) {
      messages = argv[++i];
    } else {
      return usage();
    }
  }

  headless::install();
  host_catch_signals();
  dos_mem_reset(static_cast<uint32_t>(mem));
  mouse_hw_reset(mouse);
  headless::set_display(display);
  headless::set_terminal(terminal);
  headless::set_max_frames(max_frames);
  dos_set_fault(fault);
  if (script) {
    std::string error;
    if (!headless::load_script(script, &error)) {
      std::fprintf(stderr, "plimedit-headless: %s\n", error.c_str());
      return STATUS_HARNESS_USAGE;
    }
  }

  std::vector<char*> args{argv[0]};
  for (; i < argc; ++i) args.push_back(argv[i]);
  args.push_back(nullptr);
  int status = plimedit_main(static_cast<int>(args.size() - 1), args.data());
  if (messages) {
    std::FILE* out = std::fopen(messages, "wb");
    for (const std::string& m : headless::messages())
      if (out) std::fprintf(out, "%s\n", m.c_str());
    if (!out || std::fclose(out) != 0) std::fprintf(stderr, "plimedit-headless: cannot write %s\n", messages);
  }
  return status;
}
