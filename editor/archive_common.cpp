// What the sound and picture tools share: the path of a file in the game's
// folder, and the emptying of the list a tool shows its archive's files in.
#include <cstring>

#include "editor/editor.h"
#include "shell/session.h"

bool game_path(char* out, size_t size, const char* name) {
  // A path cut to fit could name some other file, so one too long is none.
  if (std::strlen(game_dir) + 1 + std::strlen(name) >= size) {
    if (size > 0) out[0] = 0;
    return false;
  }
  std::strcpy(out, game_dir);
  std::strcat(out, "\\");
  std::strcat(out, name);
  return true;
}

void clear_list(Selector& list) {
  list.items = nullptr;
  list.count = 0;
  list.current = 0;
}
