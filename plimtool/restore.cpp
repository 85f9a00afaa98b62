// restore: the backup put back in the save's place by swapping the two files,
// so that the save as it was becomes the backup and a second restore undoes
// the first. The backup must be a plain file that looks like a save (the
// backup writer never makes anything else, so a link or an odd file was put
// there by hand), a save reached through a link is restored where the link
// leads, as set writes through it, and a save with other hard links is left
// alone unless --force: the swap would leave them holding the save as it is.
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/dos/dosfile.h"
#include "plimtool/save.h"
#include "plimtool/tool.h"

namespace plimtool {

namespace {

constexpr size_t MAX_SAVE_BYTES = 16u << 20;

int refuse(const std::string& what, const std::string& reason, const std::string& hint = "") {
  return fail(EXIT_FILE, what, reason + "; nothing restored" + hint);
}

constexpr const char* FORCE_HINT = "; give --force to restore it anyway";

void flush_folder_of(const std::string& host_path) {
  size_t slash = host_path.rfind('/');
  std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : host_path.substr(0, slash);
  int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return;
  ::fsync(dir);
  ::close(dir);
}

// A whole file through the file layer's outputs, finished even when a signal
// comes: a restore half made is worse than one that ends a moment late.
bool put_whole(const std::string& host_path, const std::string& bytes) {
  int16_t out = dos_create_output(host_path.c_str());
  if (out < 0) return false;
  constexpr size_t BLOCK = 32768;
  for (size_t done = 0; done < bytes.size(); done += BLOCK) {
    uint16_t want = uint16_t(std::min(BLOCK, bytes.size() - done));
    if (dos_write(out, bytes.data() + done, want) != want) {
      dos_abandon(out);
      return false;
    }
  }
  return dos_close(out) == 0;
}

// The backup: a regular file, not a link, that looks like a save (unless
// forced). EXIT_OK, or the refusal told.
int check_backup(const std::string& backup, const std::string& host_path, bool force, struct stat* held) {
  if (::lstat(host_path.c_str(), held) != 0) return refuse(backup, std::string("cannot be read: ") + std::strerror(errno));
  if (S_ISLNK(held->st_mode)) return refuse(backup, "is a symbolic link, which no backup is");
  if (!S_ISREG(held->st_mode)) return refuse(backup, "is not a regular file");
  SaveState state;
  int status = load_save(backup, &state);
  if (status != EXIT_OK) return status;
  bool refusing = false;
  std::vector<std::string> problems = save_problems(state, &refusing);
  if (refusing && !force)
    return refuse(backup, "does not look like a save game (" + problems.front() + ")", FORCE_HINT);
  // Read through its name: it must still be the file looked at above.
  struct stat again;
  if (::lstat(host_path.c_str(), &again) != 0 || S_ISLNK(again.st_mode) || again.st_dev != held->st_dev ||
      again.st_ino != held->st_ino)
    return refuse(backup, "was replaced while it was read");
  return EXIT_OK;
}

}  // namespace

int restore_from(const std::string& save, const std::string& backup, int16_t from, bool force) {
  struct Held {
    int16_t handle;
    ~Held() { dos_close(handle); }
  } held_backup{from};
  std::string backup_host = dos_host_path(backup.c_str());
  struct stat held;
  int status = check_backup(backup, backup_host, force, &held);
  if (status != EXIT_OK) return status;

  std::string reason;
  std::string save_host = dos_host_path(save.c_str());
  struct stat link;
  if (::lstat(save_host.c_str(), &link) != 0) {
    if (errno != ENOENT) return refuse(save, std::string("cannot be read: ") + std::strerror(errno));
    // No save to keep: the backup is copied into its place, and stays.
    std::fprintf(out_stream, "%s: restored from %s (there was no save to keep)\n", save.c_str(), backup.c_str());
    if (!report_reached(&reason)) return refuse("standard output", reason + "; " + save);
    if (copy_file_whole(from, save_host.c_str()) != 0)
      return fail(EXIT_FILE, save, std::string("cannot be written: ") + std::strerror(errno) + "; nothing restored");
    if (interrupted()) return report_interrupted(save + ": restored; it holds what " + backup + " holds");
    return EXIT_OK;
  }
  // Through a link to the file it leads to, as set writes.
  std::string target = save_host;
  if (S_ISLNK(link.st_mode)) {
    char* real = ::realpath(save_host.c_str(), nullptr);
    if (!real) return refuse(save, std::string("leads nowhere: ") + std::strerror(errno));
    target = real;
    ::free(real);
  }
  struct stat st;
  if (::stat(target.c_str(), &st) != 0) return refuse(save, std::string("cannot be read: ") + std::strerror(errno));
  if (!S_ISREG(st.st_mode)) return refuse(save, "is not a regular file");
  if (st.st_dev == held.st_dev && st.st_ino == held.st_ino) return refuse(save, "is its backup itself");
  if ((st.st_mode & 0222) == 0) return refuse(save, "is read-only");
  if (st.st_nlink > 1 && !force)
    return refuse(save, "has " + std::to_string(st.st_nlink - 1) +
                            " other hard link(s), which would keep the save as it is", FORCE_HINT);

  // Told before anything changes, so that a report that cannot be told
  // changes nothing.
  std::fprintf(out_stream, "%s: restored from %s; %s now holds the save as it was\n", save.c_str(), backup.c_str(),
               backup.c_str());
  if (!report_reached(&reason)) return refuse("standard output", reason + "; " + save);
  if (interrupted()) return report_interrupted(save + ": not restored; it holds the save as it was");
  const std::string swapped = save + ": restored; it holds what " + backup + " held, and " + backup + " the save as it was";

  // One step, whole or not at all, whatever comes.
  if (::renameat2(AT_FDCWD, target.c_str(), AT_FDCWD, backup_host.c_str(), RENAME_EXCHANGE) == 0) {
    flush_folder_of(target);
    flush_folder_of(backup_host);
    return interrupted() ? report_interrupted(swapped) : EXIT_OK;
  }
  int error = errno;
  if (error != EXDEV && error != EINVAL && error != ENOSYS && error != EOPNOTSUPP)
    return fail(EXIT_FILE, save, std::string("cannot be restored: ") + std::strerror(error) + "; it is as it was");

  // Two folders the swap cannot span (or a file system without it): the
  // backup's bytes over the save, then the save's old bytes over the backup,
  // each whole; the save is whole at every moment.
  std::string old_bytes;
  if (!read_host_file(target, MAX_SAVE_BYTES, &old_bytes, &reason) || old_bytes.size() > MAX_SAVE_BYTES)
    return fail(EXIT_FILE, save, "cannot be read: " + reason + "; it is as it was");
  if (copy_file_whole(from, target.c_str()) != 0)
    return fail(EXIT_FILE, save, std::string("cannot be written: ") + std::strerror(errno) + "; it is as it was");
  dos_close(from);
  held_backup.handle = -1;
  if (!put_whole(backup_host, old_bytes))
    return fail(EXIT_FILE, backup, std::string("holds the save restored, but the save as it was could not be kept "
                                                "there: ") + std::strerror(errno));
  return interrupted() ? report_interrupted(swapped) : EXIT_OK;
}

}  // namespace plimtool
