// Where the program's own data is installed, and the file layer told of it:
// a data file missing from the current folder is read from there.
#include "platform/data_folder.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "platform/console.h"
#include "platform/dosfile.h"

namespace {

// Finds the installed data folder once, from the environment variable or else from the
// executable's own place, then hands it to the file layer together with the folder names it stands
// in for and a callback that prints failures.
const char* const DATA_FOLDERS[] = {"boxgfx", "plimgfx"};
constexpr const char* SHARE_BESIDE_BIN = "/../share/plimedit";

bool is_directory(const std::string& path) {
  struct stat st;
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string absolute(const std::string& path) {
  char resolved[PATH_MAX];
  return realpath(path.c_str(), resolved) ? std::string(resolved) : path;
}

std::string executable_folder() {
  char exe[PATH_MAX];
  // readlink adds no terminator, so one byte is held back for the zero written below.
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return "";
  exe[n] = 0;
  char* slash = std::strrchr(exe, '/');
  if (!slash) return "";
  *slash = 0;
  return exe;
}

std::string find_data_folder() {
  const char* env = getenv(DATA_FOLDER_VARIABLE);
  if (env && is_directory(env)) return absolute(env);
  std::string bin = executable_folder();
  // An executable at /opt/p/bin/plimedit gives /opt/p/bin/../share/plimedit, which absolute()
  // turns into /opt/p/share/plimedit.
  if (!bin.empty() && is_directory(bin + SHARE_BESIDE_BIN)) return absolute(bin + SHARE_BESIDE_BIN);
  return "";
}

void tell_data_failure(const char* path, const char* reason) {
  print_error((std::string("plimedit: can't load ") + path + ": " + reason).c_str());
}

}  // namespace

const char* data_folder() {
  // Static, so the search runs at the first call only and the returned pointer stays valid; a
  // later change of the variable has no effect.
  static const std::string folder = find_data_folder();
  return folder.c_str();
}

void use_data_folder() {
  // The 2 must match the number of entries in DATA_FOLDERS.
  dos_set_data_folders(DATA_FOLDERS, 2, data_folder());
  dos_set_data_notice(tell_data_failure);
}
