// Folder listings and whole paths for the save browser and plimtool list
// (see dosfile_list.h).
#include "platform/dos/dosfile_list.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>


namespace {

// Describes host files under their long names for a chooser. Paths first pass through host_form,
// which turns backslashes into slashes and null into an empty string but does not match case.
// Listing a folder and looking up one path share entry_of, so both follow links and refuse the
// same kinds of file.
std::string host_form(const char* path) {
  std::string host = path ? path : "";
  for (char& c : host)
    if (c == '\\') c = '/';
  return host;
}

// stat follows a link, so that a link to a save or a folder is listed as what
// it leads to.
bool entry_of(const std::string& host_path, DosEntry* entry) {
  struct stat st;
  if (stat(host_path.c_str(), &st) != 0) return false;
  if (S_ISDIR(st.st_mode)) {
    entry->folder = true;
    entry->size = 0;
  } else if (S_ISREG(st.st_mode)) {
    entry->folder = false;
    entry->size = uint64_t(st.st_size);
  } else {
    errno = EINVAL;
    return false;
  }
  entry->modified = int64_t(st.st_mtim.tv_sec);
  return true;
}

}  // namespace

bool dos_list_folder(const char* folder, std::vector<DosEntry>* entries) {
  entries->clear();
  std::string host = host_form(folder);
  if (host.empty()) host = ".";
  DIR* dir = opendir(host.c_str());
  if (!dir) return false;
  std::string prefix = host.back() == '/' ? host : host + "/";
  for (;;) {
    // A null from readdir means either the end or an error, told apart only by errno, which a
    // skipped entry may have left set.
    errno = 0;
    struct dirent* found = readdir(dir);
    if (!found) break;
    std::string name = found->d_name;
    if (name == "." || name == "..") continue;
    DosEntry entry;
    entry.name = name;
    if (entry_of(prefix + name, &entry)) entries->push_back(entry);
  }
  int error_number = errno;
  closedir(dir);
  std::sort(entries->begin(), entries->end(),
            [](const DosEntry& a, const DosEntry& b) { return a.name < b.name; });
  // Restored because closedir and the sort may change it; after a read error the entries gathered
  // so far stay in the list.
  errno = error_number;
  return error_number == 0;
}

bool dos_entry_at(const char* path, DosEntry* entry) {
  std::string host = host_form(path);
  size_t slash = host.find_last_of('/');
  // Set even when the lookup fails; "saves\A.DAT" gives "A.DAT", and a trailing separator gives an
  // empty name.
  entry->name = slash == std::string::npos ? host : host.substr(slash + 1);
  return entry_of(host, entry);
}

std::string dos_full_path(const char* path) {
  std::string host = host_form(path);
  if (host.empty()) host = ".";
  char* resolved = realpath(host.c_str(), nullptr);
  if (!resolved) return "";
  std::string whole = resolved;
  std::free(resolved);
  return whole;
}
