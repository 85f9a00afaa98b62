// What the sound and picture dialogs share: the emptying of the list a tool
// shows its archive's files in. (The path of a file in the game's folder is
// in game_folder.cpp, with the readers that need no screen.)
#include "editor/editor.h"

void clear_list(Selector& list) {
  list.items = nullptr;
  list.count = 0;
  list.current = 0;
}
