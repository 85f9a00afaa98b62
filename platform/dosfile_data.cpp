// The program's own data, wherever it is installed: a read-only open of a
// file in one of the named data folders that finds nothing from the current
// folder is tried under the installed folder, and whoever listens hears of
// each data file that cannot be opened or that its reader refused.
#include <sys/stat.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/dosfile.h"
#include "platform/dosfile_internal.h"

using namespace dosfile;

namespace {

std::vector<std::string> data_folders;
std::string installed_dir;
DosDataNotice data_notice = nullptr;

}  // namespace

bool dosfile::is_data_path(const char* path) {
  if (is_separator(path[0])) return false;
  const char* end = path;
  while (*end && !is_separator(*end)) ++end;
  if (!*end) return false;
  std::string first(path, end);
  for (const std::string& folder : data_folders)
    if (same_name(folder.c_str(), first)) return true;
  return false;
}

const std::string& dosfile::data_dir() { return installed_dir; }

bool dosfile::missing(const std::string& host_path) {
  struct stat st;
  return lstat(host_path.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

void dosfile::tell_data_notice(const std::string& host_path, const char* reason) {
  if (data_notice) data_notice(host_path.c_str(), reason);
}

void dos_set_data_folders(const char* const* folders, int count, const char* dir) {
  data_folders.assign(folders, folders + (count > 0 ? count : 0));
  installed_dir = dir ? dir : "";
}

void dos_set_data_notice(DosDataNotice notice) { data_notice = notice; }

void dos_refuse(int16_t handle, const char* reason) {
  if (fd_of(handle) >= 0 && slots[handle].data) tell_data_notice(slots[handle].path, reason);
}
