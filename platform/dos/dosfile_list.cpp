// Folder listings, whole paths and state folders for the save browser and
// plimtool list (see dosfile_list.h).
#include "platform/dos/dosfile_list.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>


namespace {

constexpr mode_t STATE_FOLDER_MODE = 0700;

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
  errno = error_number;
  return error_number == 0;
}

bool dos_entry_at(const char* path, DosEntry* entry) {
  std::string host = host_form(path);
  size_t slash = host.find_last_of('/');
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

bool dos_write_state_file(const char* path, const std::string& bytes) {
  std::string target = host_form(path);
  size_t slash = target.find_last_of('/');
  std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
  std::string temporary = folder + "/.plim-XXXXXX";
  int fd = mkstemp(temporary.data());
  if (fd < 0) return false;
  bool whole = true;
  for (size_t done = 0; done < bytes.size() && whole;) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    whole = n > 0;
    if (whole) done += size_t(n);
  }
  whole = whole && fsync(fd) == 0;
  whole = close(fd) == 0 && whole;
  if (!whole || rename(temporary.c_str(), target.c_str()) != 0) {
    unlink(temporary.c_str());
    return false;
  }
  int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
  return true;
}

bool dos_make_folders(const char* folder) {
  std::string host = host_form(folder);
  if (host.empty()) return false;
  struct stat st;
  if (stat(host.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return true;
    errno = ENOTDIR;
    return false;
  }
  size_t slash = host.find_last_of('/');
  if (slash != std::string::npos && slash > 0 && !dos_make_folders(host.substr(0, slash).c_str())) return false;
  return mkdir(host.c_str(), STATE_FOLDER_MODE) == 0 || errno == EEXIST;
}
