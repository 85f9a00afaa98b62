// The path of a file in the game's folder.
#include "records/game_folder.h"

#include <cstring>

bool game_path(char* out, size_t size, const char* folder, const char* name) {
  // A path cut to fit could name some other file, so one too long is none.
  if (std::strlen(folder) + 1 + std::strlen(name) >= size) {
    if (size > 0) out[0] = 0;
    return false;
  }
  std::strcpy(out, folder);
  std::strcat(out, "\\");
  std::strcat(out, name);
  return true;
}
