// The path of a file in the game's folder.
#include "editor/game_folder.h"

#include <cstring>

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
