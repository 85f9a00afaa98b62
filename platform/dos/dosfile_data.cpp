// The program's own data, wherever it is installed: a read-only open of a
// file in one of the named data folders that finds nothing from the current
// folder is tried under each data place in turn, and whoever listens hears of
// each data file that cannot be opened or that its reader refused.
#include <sys/stat.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/dos/dosfile.h"
#include "platform/dos/dosfile_internal.h"

using namespace dosfile;

namespace {

std::vector<std::string> data_folders;
std::vector<std::string> data_places;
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

std::string dosfile::data_path(const char* path, const std::string& host_path) {
  if (data_places.empty() || !missing(host_path)) return host_path;
  std::string tried;
  for (const std::string& place : data_places) {
    tried = resolve((place + "/" + path).c_str());
    if (!missing(tried)) break;
  }
  return tried;
}

bool dosfile::missing(const std::string& host_path) {
  struct stat st;
  return lstat(host_path.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

void dosfile::tell_data_notice(const std::string& host_path, const char* reason) {
  if (data_notice) data_notice(host_path.c_str(), reason);
}

void dos_set_data_folders(const char* const* folders, int count, const char* dir) {
  data_folders.assign(folders, folders + (count > 0 ? count : 0));
  data_places.clear();
  if (dir && *dir) data_places.push_back(dir);
}

void dos_set_data_places(const char* const* places, int count) {
  data_places.clear();
  for (int i = 0; i < count; ++i)
    if (places[i] && *places[i]) data_places.push_back(places[i]);
}

void dos_set_data_notice(DosDataNotice notice) { data_notice = notice; }

void dos_refuse(int16_t handle, const char* reason) {
  if (fd_of(handle) >= 0 && slots[handle].data) tell_data_notice(slots[handle].path, reason);
}
