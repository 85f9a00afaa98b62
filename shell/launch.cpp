// The ways in from a desktop: the file chooser that --choose asks the
// backend for, the save's folder as the working folder, and the game folder
// beside the save. Whatever the chooser answers is a path, which only ever
// reaches the file layer as a name.
#include "shell/launch.h"

#include <unistd.h>

#include "records/picture_archive.h"
#include "records/sound_archive.h"
#include "platform/dos/dosfile.h"
#include "platform/host/host.h"
#include "platform/pc/console.h"
#include "shell/exit_status.h"

namespace {

constexpr const char* CHOOSER_TITLE = "Open a PLIM save game";
constexpr const char* MESSAGE_TITLE = "PLIM Save Game Editor";

std::string usage_message() {
  return std::string("PLIM Save Game Editor opens a PLIM save game, and no file chooser "
                     "(zenity or kdialog) could be started to ask for one.\n\n"
                     "Open a save file with this program from the file manager, or name it "
                     "on the command line:\n\n") +
         usage_text();
}

bool is_separator(char c) { return c == '/' || c == '\\'; }

// The folder and a name in it as the file layer takes a DOS path.
std::string join(const std::string& folder, const char* name) {
  if (folder.empty()) return name;
  return is_separator(folder.back()) ? folder + name : folder + "\\" + name;
}

}  // namespace

ChooseResult choose_save(std::string* path) {
  switch (host_choose_file(CHOOSER_TITLE, path)) {
    case HOST_CHOSEN: return SAVE_CHOSEN;
    case HOST_CHOICE_CANCELLED: return CHOICE_CANCELLED;
    case HOST_NO_CHOOSER: break;
  }
  return NO_CHOOSER;
}

int use_desktop_way_in(CommandLine* line) {
  static std::string save, game;
  if (!line->save) {
    switch (choose_save(&save)) {
      case SAVE_CHOSEN:
        line->save = save.c_str();
        break;
      case CHOICE_CANCELLED:
        return STATUS_DONE;
      case NO_CHOOSER: {
        std::string message = usage_message();
        if (!host_show_message(MESSAGE_TITLE, message.c_str())) print_text(message.c_str());
        return STATUS_NOT_STARTED;
      }
    }
  }

  std::string folder, name;
  split_save_path(line->save, &folder, &name);
  if (folder.empty()) return COMMAND_LINE_GO_ON;
  char here[4096];
  bool relative_game = line->game_dir && !is_separator(line->game_dir[0]);
  if (relative_game && !getcwd(here, sizeof here)) return COMMAND_LINE_GO_ON;
  std::string host_folder = folder;
  for (char& c : host_folder)
    if (c == '\\') c = '/';
  // A folder that can't be entered leaves the save's path as it was; opening
  // it then fails, or succeeds, as it would have without --choose.
  if (chdir(host_folder.c_str()) != 0) return COMMAND_LINE_GO_ON;
  save = name;
  line->save = save.c_str();
  if (relative_game) {
    game = std::string(here) + "/" + line->game_dir;
    line->game_dir = game.c_str();
  }
  return COMMAND_LINE_GO_ON;
}

void split_save_path(const std::string& save, std::string* folder, std::string* name) {
  size_t last = save.find_last_of("/\\");
  if (last == std::string::npos) {
    folder->clear();
    *name = save;
    return;
  }
  // The root keeps its separator: "/SAVE1.SAV" lies in "/".
  *folder = save.substr(0, last == 0 ? 1 : last);
  *name = save.substr(last + 1);
}

bool holds_game(const std::string& folder) {
  for (const char* pattern : {SOUND_ARCHIVE_NAME, PICTURE_PATTERN}) {
    DosFind find;
    bool found = dos_find_first(join(folder, pattern).c_str(), &find) == 0;
    dos_find_end(&find);
    if (found) return true;
  }
  return false;
}

const char* game_folder_beside(const char* save) {
  static std::string folder, name;
  split_save_path(save, &folder, &name);
  if (folder.empty() || holds_game("") || !holds_game(folder)) return ".";
  return folder.c_str();
}
