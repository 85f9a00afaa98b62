// restore: the backup put back in the save's place by swapping the two files,
// so that the save as it was becomes the backup and a second restore undoes
// the first. The backup must be a plain file that looks like a save (the
// backup writer never makes anything else, so a link or an odd file was put
// there by hand), a save reached through a link is restored where the link
// leads, as set writes through it, and a save with other hard links is left
// alone unless --force: the swap would leave them holding the save as it is.
#include <cerrno>
#include <cstring>
#include <string>

#include "platform/dos/dosfile.h"
#include "platform/host/host_file.h"
#include "records/records.h"
#include "plimtool/save.h"
#include "plimtool/tool.h"

namespace plimtool {

bool restore_without_swap = false;

namespace {

constexpr size_t MAX_SAVE_BYTES = 16u << 20;

int refuse(const std::string& what, const std::string& reason, const std::string& hint = "") {
  return fail(EXIT_FILE, what, reason + "; nothing restored" + hint);
}

constexpr const char* FORCE_HINT = "; give --force to restore it anyway";

void flush_folder_of(const std::string& host_path) { host_sync_folder(host_folder_of(host_path)); }


// The backup: a regular file, not a link, that looks like a save (unless
// forced). EXIT_OK, or the refusal told.
int check_backup(const std::string& backup, const std::string& host_path, bool force, HostFileStatus* held) {
  *held = host_file_status(host_path.c_str(), false);
  if (held->kind == HOST_KIND_NONE) return refuse(backup, std::string("cannot be read: ") + std::strerror(held->error));
  if (held->kind == HOST_KIND_LINK) return refuse(backup, "is a symbolic link, which no backup is");
  if (held->kind != HOST_KIND_FILE) return refuse(backup, "is not a regular file");
  SaveState state;
  int status = load_save(backup, &state);
  if (status != EXIT_OK) return status;
  bool refusing = false;
  std::vector<std::string> problems = save_problems(state, &refusing);
  if (refusing && !force)
    return refuse(backup, "does not look like a save game (" + problems.front() + ")", FORCE_HINT);
  // Read through its name: it must still be the file looked at above.
  HostFileStatus again = host_file_status(host_path.c_str(), false);
  if (again.kind != HOST_KIND_FILE || !again.same_file(*held)) return refuse(backup, "was replaced while it was read");
  return EXIT_OK;
}

}  // namespace

int restore_from(const std::string& save, const std::string& backup, int16_t from, bool force) {
  struct Held {
    int16_t handle;
    ~Held() { dos_close(handle); }
  } held_backup{from};
  std::string backup_host = dos_host_path(backup.c_str());
  HostFileStatus held;
  int status = check_backup(backup, backup_host, force, &held);
  if (status != EXIT_OK) return status;

  std::string reason;
  std::string save_host = dos_host_path(save.c_str());
  HostFileStatus link = host_file_status(save_host.c_str(), false);
  if (link.kind == HOST_KIND_NONE) {
    if (link.error != ENOENT) return refuse(save, std::string("cannot be read: ") + std::strerror(link.error));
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
  if (link.kind == HOST_KIND_LINK && !host_real_path(save_host.c_str(), &target))
    return refuse(save, std::string("leads nowhere: ") + std::strerror(errno));
  HostFileStatus st = host_file_status(target.c_str());
  if (st.kind == HOST_KIND_NONE) return refuse(save, std::string("cannot be read: ") + std::strerror(st.error));
  if (st.kind != HOST_KIND_FILE) return refuse(save, "is not a regular file");
  if (st.same_file(held)) return refuse(save, "is its backup itself");
  if (!st.writable) return refuse(save, "is read-only");
  if (st.links > 1 && !force)
    return refuse(save, "has " + std::to_string(st.links - 1) +
                            " other hard link(s), which would keep the save as it is", FORCE_HINT);

  // Both files whole, for the history's entry and the second route.
  std::string old_bytes, new_bytes;
  if (!read_host_file(target, MAX_SAVE_BYTES, &old_bytes, &reason) || old_bytes.size() > MAX_SAVE_BYTES)
    return refuse(save, "cannot be read: " + reason);
  if (!read_host_file(backup_host, MAX_SAVE_BYTES, &new_bytes, &reason) || new_bytes.size() > MAX_SAVE_BYTES)
    return refuse(backup, "cannot be read: " + reason);

  // Told before anything changes, so that a report that cannot be told
  // changes nothing.
  std::fprintf(out_stream, "%s: restored from %s; %s now holds the save as it was\n", save.c_str(), backup.c_str(),
               backup.c_str());
  if (!report_reached(&reason)) return refuse("standard output", reason + "; " + save);
  if (interrupted()) return report_interrupted(save + ": not restored; it holds the save as it was");
  const std::string swapped = save + ": restored; it holds what " + backup + " held, and " + backup + " the save as it was";

  // A step of the history like an edit, undone as one: entered and on the
  // disk before either file changes, marked once both are in place.
  SaveFile history;
  JournalEntry entry;
  bool entered = false;
  if (history.open(save.c_str(), DOS_READ)) {
    history.keep_history(true, "plimtool");
    if (!history.journal().empty() && enter_restore(history, old_bytes, new_bytes, &entry, &entered) != RECORD_SAVED)
      return refuse(save, "its history cannot be kept (" + history.history_failure() + ")");
    // Not held open while the files change: the file layer refuses to
    // replace a file one of its handles holds.
    history.close();
  }
  auto finish = [&](JournalMark mark) {
    if (entered) journal_mark(history.journal(), entry.seq, mark);
  };

  // One step, whole or not at all, whatever comes.
  int error = restore_without_swap ? ENOSYS : host_swap_files(target, backup_host);
  if (error == 0) {
    flush_folder_of(target);
    flush_folder_of(backup_host);
    finish(JOURNAL_DONE);
    return interrupted() ? report_interrupted(swapped) : EXIT_OK;
  }
  if (error != EXDEV && error != EINVAL && error != ENOSYS && error != EOPNOTSUPP) {
    finish(JOURNAL_CANCELLED);
    return fail(EXIT_FILE, save, std::string("cannot be restored: ") + std::strerror(error) + "; it is as it was");
  }

  // Two folders the swap cannot span (or a file system without it): the save
  // as it was is first kept whole beside it, under a name the next open of
  // the save knows; then the backup's bytes go over the save and the save's
  // old bytes over the backup, each whole. Whatever stops the run, the save
  // is whole, and the save as it was is in the keep or the backup: the next
  // open finishes the backup from the keep (records.h).
  const std::string keep = restore_keep_path(save_host);
  if (!host_write_file(keep, old_bytes, 0600).ok()) {
    finish(JOURNAL_CANCELLED);
    return fail(EXIT_FILE, save, "cannot keep the save as it was beside it; it is as it was");
  }
  if (copy_file_whole(from, target.c_str()) != 0) {
    int reason_errno = errno;
    host_remove_file(keep);
    finish(JOURNAL_CANCELLED);
    return fail(EXIT_FILE, save, std::string("cannot be written: ") + std::strerror(reason_errno) + "; it is as it was");
  }
  dos_close(from);
  held_backup.handle = -1;
  if (!dos_put_whole_output(backup_host.c_str(), old_bytes.data(), old_bytes.size())) {
    finish(JOURNAL_DONE);
    return fail(EXIT_FILE, backup,
                std::string("holds the save restored, but the save as it was could not be kept there: ") +
                    std::strerror(errno) + "; it is kept in " + keep + " until the next run puts it there");
  }
  host_remove_file(keep);
  finish(JOURNAL_DONE);
  return interrupted() ? report_interrupted(swapped) : EXIT_OK;
}

}  // namespace plimtool
