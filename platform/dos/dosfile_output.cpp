// The outputs written whole or not at all: a temporary file in the target's
// folder, renamed over the target only once every write was whole and the
// file is on the disk, then the folder flushed (the host's temporary files,
// platform/host/host_file.h); and the check that an open file is still the
// one at its path.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <string>

#include "platform/dos/dosfile.h"
#include "platform/dos/dosfile_internal.h"
#include "platform/host/host_file.h"

using namespace dosfile;

std::string dos_host_path(const char* path) { return path && *path ? resolve(path) : std::string(); }

std::string dos_full_host_path(const char* path) {
  std::string host = dos_host_path(path);
  if (host.empty() || host[0] == '/') return host;
  char here[4096];
  if (!getcwd(here, sizeof here)) return host;
  std::string folder = here;
  if (host == ".") return folder;
  if (host.rfind("./", 0) == 0) host.erase(0, 2);
  return folder == "/" ? "/" + host : folder + "/" + host;
}

std::string dos_home_shortened(const std::string& full_path) {
  std::string folder;
  if (!host_home_folder(&folder) || folder.size() < 2) return full_path;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  if (full_path == folder) return "~";
  if (full_path.size() > folder.size() && full_path.compare(0, folder.size(), folder) == 0 &&
      full_path[folder.size()] == '/')
    return "~" + full_path.substr(folder.size());
  return full_path;
}

void dos_time_of_day(uint8_t* hour, uint8_t* minute) {
  std::time_t now = std::time(nullptr);
  std::tm local = {};
  localtime_r(&now, &local);
  *hour = uint8_t(local.tm_hour);
  *minute = uint8_t(local.tm_min);
}

bool dos_exists(const char* path) {
  if (!path || !*path) return false;
  struct stat st;
  return lstat(resolve(path).c_str(), &st) == 0;
}

int16_t dos_create_output(const char* path) {
  if (!path || !*path) return errno = ENOENT, -1;
  std::string target = resolve(path);
  if (target.back() == '/') return errno = EISDIR, -1;
  struct stat st;
  mode_t mode = 0666;
  if (lstat(target.c_str(), &st) == 0) {
    if (S_ISLNK(st.st_mode)) return errno = ELOOP, -1;
    if (!S_ISREG(st.st_mode)) return errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL, -1;
    if ((st.st_mode & 0222) == 0) return errno = EACCES, -1;
    if (held_open(st, false)) return errno = EBUSY, -1;
    mode = st.st_mode & 07777;
  } else {
    mode_t mask = umask(0);
    umask(mask);
    mode &= ~mask;
  }
  // A short name of its own, so that any target whose name fits can be made.
  struct timespec before = folder_time(target);
  HostTemporary temporary;
  HostFileResult made = host_temporary_create(target, mode, &temporary);
  if (!made.ok()) return errno = made.error, -1;
  note_created(target, before, false);
  return take_handle(temporary.fd, target, temporary.path);
}

void dos_abandon(int16_t handle) {
  int fd = fd_of(handle);
  if (fd < 0) return;
  HostTemporary temporary{.fd = fd, .path = slots[handle].temporary, .target = slots[handle].path};
  host_temporary_abandon(&temporary);
  slots[handle] = Slot{};
}

bool dos_put_whole_output(const char* path, const void* bytes, size_t size) {
  int16_t out = dos_create_output(path);
  if (out < 0) return false;
  constexpr size_t BLOCK = 32768;
  const uint8_t* from = static_cast<const uint8_t*>(bytes);
  for (size_t done = 0; done < size; done += BLOCK) {
    uint16_t want = uint16_t(std::min(BLOCK, size - done));
    if (dos_write(out, from + done, want) != want) {
      dos_abandon(out);
      return false;
    }
  }
  return dos_close(out) == 0;
}

int16_t dosfile::commit_output(int fd, const Slot& slot) {
  // An output: complete, on the disk and closed, or it never replaces anything.
  HostTemporary temporary{.fd = fd, .path = slot.temporary, .target = slot.path};
  if (slot.failed) {
    host_temporary_abandon(&temporary);
    errno = EIO;
    return -1;
  }
  struct timespec before = folder_time(slot.path);
  HostFileResult committed = host_temporary_commit(&temporary);
  if (!committed.ok()) {
    errno = committed.error;
    return -1;
  }
  note_created(slot.path, before);
  return 0;
}

bool dos_still_at_path(int16_t handle) {
  int fd = fd_of(handle);
  struct stat held, named;
  if (fd < 0 || fstat(fd, &held) != 0 || held.st_nlink == 0) return false;
  if (stat(slots[handle].path.c_str(), &named) != 0) return false;
  return held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}
