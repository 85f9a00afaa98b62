// The editor's command line. The options and the help text are Unix-style
// and go to standard output with plain line ends; the console's own DOS-style
// lines are printed elsewhere.
#include "shell/command_line.h"

#include <cstring>
#include <string>

#include "platform/pc/console.h"
#include "platform/dos/data_folder.h"
#include "records/journal.h"

#ifndef PLIMEDIT_VERSION
// Has to be a string literal: the --version branch joins it to its neighbours by literal
// concatenation.
#define PLIMEDIT_VERSION "unknown"
#endif

namespace {

constexpr const char* USAGE =
    "Usage: plimedit [--no-backup] [--no-history] [--choose] SAVEFILE [GAMEDIR]\n"
    "       plimedit [--no-backup] [--no-history] --choose\n"
    "       plimedit --help | --version\n";

// The places in the order they are tried, one a line, so that a user sees
// where a copy of their own would stand in front of the installed one.
std::string data_places_text() {
  std::string text = "Program data: each file of boxgfx/ and plimgfx/ is taken from the first\n"
                     "of these folders that has it:\n"
                     "  the current folder\n";
  // A place with an empty path is still listed, by what names it and "(not set)", so the printed
  // order keeps its gaps visible.
  for (const DataPlace& place : data_places())
    text += "  " + (place.path.empty() ? std::string(place.named_by) + " (not set)" : place.path) + "\n";
  const std::string& user = data_places()[USER_DATA_PLACE].path;
  // With an empty path the hint would point at /plimgfx/plim.pal in the root folder.
  if (!user.empty())
    text += "To use the game's own palette, copy its plim.pal to\n  " + user + "/plimgfx/plim.pal\n";
  return text;
}

// The result is text for the help only: on failure it is a remark in parentheses, not a path that
// could be opened.
std::string history_folder() {
  std::string folder;
  if (journal_folder(&folder) != JOURNAL_OK) return "(no home folder: set XDG_STATE_HOME)";
  return folder + "/";
}

// Built at each call because the data places and the history folder are looked up at run time.
// plimedit_main parses the command line before it calls use_data_folder(), so this text is made
// without that call.
void print_help() {
  std::string text =
      std::string(USAGE) +
      "\n"
      "Edits a PLIM save game: its territories and its knights. Every change\n"
      "accepted with OK is written into SAVEFILE at once.\n"
      "\n"
      "  SAVEFILE     the save game to edit; it must exist and be writable\n"
      "  GAMEDIR      the folder where the game is installed (PLIM.SND, PLIM_DAT.*);\n"
      "               when not given, the current folder, or the save's own folder\n"
      "               if the current one holds neither and the save's does\n"
      "  --no-backup  keep no SAVEFILE.bak\n"
      "  --no-history keep no history of the changes (Ctrl+Z and Ctrl+Y then\n"
      "               undo and redo nothing)\n"
      "  --choose     as from a desktop: without SAVEFILE, find one in the save\n"
      "               browser (F3 or Ctrl+O on the main screen opens it too);\n"
      "               work in the save's folder\n"
      "  --help       show this text\n"
      "  --version    show the program's version\n"
      "\n"
      "A save file whose name begins with -- is opened as ./--NAME.\n"
      "\n"
      + data_places_text() +
      "Outputs: before the first change, SAVEFILE.bak beside SAVEFILE keeps the\n"
      "  save as it was (copy it back to undo the run's changes); extracted\n"
      "  sounds and TGA pictures go into the current folder (with --choose, the\n"
      "  save's folder).\n"
      "History: every change is first entered in the save's history, in\n"
      "  " + history_folder() + "\n"
      "  (one file per save, named after its full path). On the main screen\n"
      "  Ctrl+Z undoes the newest change recorded for the save (of this run\n"
      "  or an earlier one, by plimedit or plimtool), Ctrl+Y or Ctrl+Shift+Z\n"
      "  redoes it; a record that changed since is left alone. A renamed or\n"
      "  moved save starts a new history.\n";
  print_text(text.c_str());
}

}  // namespace

// Arguments take effect from left to right, and the first --help, --version or unknown option ends
// the parse: "--help --bad" prints the help, "--bad --help" is an error. Options not given leave
// their fields alone, so the caller passes a fresh CommandLine. The stored pointers are argv's own
// and last only as long as it does.
int parse_command_line(int argc, char** argv, CommandLine* line) {
  int positional = 0;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    // Only two dashes make an option: "-x" counts as a name, while a bare "--" falls through to
    // the unknown option error.
    if (std::strncmp(arg, "--", 2) != 0) {
      if (positional == 0) line->save = arg;
      if (positional == 1) line->game_dir = arg;
      // For "a --no-backup b c", save is a, game_dir is b, and c is only counted.
      ++positional;   // more are ignored, as they always were
    } else if (std::strcmp(arg, "--help") == 0) {
      print_help();
      return STATUS_DONE;
    } else if (std::strcmp(arg, "--version") == 0) {
      print_text("plimedit " PLIMEDIT_VERSION "\n");
      return STATUS_DONE;
    } else if (std::strcmp(arg, "--no-backup") == 0) {
      line->backup = false;
    } else if (std::strcmp(arg, "--no-history") == 0) {
      line->history = false;
    } else if (std::strcmp(arg, "--choose") == 0) {
      line->choose = true;
    } else {
      print_error((std::string("plimedit: unknown option ") + arg + " (see plimedit --help)").c_str());
      return STATUS_NOT_STARTED;
    }
  }
  // No save is required here; line->save may still be null, which plimedit_main handles. The value
  // -1 lies outside the exit statuses, so it can't be mistaken for STATUS_DONE, which is 0.
  return COMMAND_LINE_GO_ON;
}

// Points at a constant string that lasts for the whole run; the caller doesn't free it.
const char* usage_text() { return USAGE; }
