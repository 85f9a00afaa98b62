// Files in the game's folder, for the archive readers of the dialogs and of
// the command-line tool alike.
#pragma once
#include <cstddef>

// The file name in the game folder as a path (folder, a backslash, name) in
// out. False, with out empty, when the path would not fit in size bytes.
bool game_path(char* out, size_t size, const char* folder, const char* name);
