// Where the program's own data lies, and the file layer told of it: a data
// file missing from the current folder is read from the first place that has
// it, so a user's palette in ~/.local/share/plimedit outlives an upgrade.
#include "platform/dos/data_folder.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/pc/console.h"
#include "platform/dos/dosfile.h"

namespace {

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
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return "";
  exe[n] = 0;
  char* slash = std::strrchr(exe, '/');
  if (!slash) return "";
  *slash = 0;
  return exe;
}

DataPlace place(const std::string& path, const char* named_by) {
  bool exists = is_directory(path);
  return DataPlace{.path = exists ? absolute(path) : path, .named_by = named_by, .exists = exists};
}

// XDG's rule: a relative $XDG_DATA_HOME is ignored, as an unset one is.
std::string user_data_folder() {
  const char* xdg = getenv(USER_DATA_VARIABLE);
  if (xdg && xdg[0] == '/') return std::string(xdg) + "/plimedit";
  const char* home = getenv("HOME");
  return home && *home ? std::string(home) + "/.local/share/plimedit" : "";
}

std::vector<DataPlace> find_data_places() {
  const char* env = getenv(DATA_FOLDER_VARIABLE);
  std::string bin = executable_folder();
  return {place(env ? env : "", "$PLIMEDIT_DATA"), place(user_data_folder(), "$XDG_DATA_HOME/plimedit"),
          place(bin.empty() ? "" : bin + SHARE_BESIDE_BIN, "installed")};
}

std::string last_failure;

void tell_data_failure(const char* path, const char* reason) {
  last_failure = printable_text(std::string("plimedit: can't load ") + path + ": " + reason);
  print_error(last_failure.c_str());
}

}  // namespace

const std::vector<DataPlace>& data_places() {
  static const std::vector<DataPlace> places = find_data_places();
  return places;
}

const std::string& data_load_failure() { return last_failure; }

void use_data_folder() {
  std::vector<const char*> existing;
  for (const DataPlace& p : data_places())
    if (p.exists) existing.push_back(p.path.c_str());
  dos_set_data_folders(DATA_FOLDERS, 2, nullptr);
  dos_set_data_places(existing.data(), int(existing.size()));
  dos_set_data_notice(tell_data_failure);
}
