// A page starts no processes: posix_spawnp, which emscripten's C library
// declares but does not have, fails as on a system without them, so that the
// program's one caller (the desktop's file chooser for --choose, which the
// page never asks for) takes its "no chooser" way.
#include <spawn.h>

#include <cerrno>

extern "C" int posix_spawnp(pid_t*, const char*, const posix_spawn_file_actions_t*, const posix_spawnattr_t*,
                            char* const[], char* const[]) {
  return ENOSYS;
}
