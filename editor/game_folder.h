// Files in the game's folder (game_dir), for the archive readers of the
// dialogs and of the command-line tool alike.
#pragma once
#include <cstddef>

// The game folder's file name as a path (game_dir, a backslash, name) in out. False,
// with out empty, when the path would not fit in size bytes.
bool game_path(char* out, size_t size, const char* name);
