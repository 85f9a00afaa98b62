// The open save and its backup. Before the first byte of a run reaches the
// save, the whole file is copied to NAME.bak beside it, so that a player can undo the
// run by copying it back. The copy goes through the file layer's outputs, so
// it is whole or not there at all (temporary file in the same folder, flushed,
// renamed into place, the folder flushed); an older backup stays until the new
// one is complete. The copy is taken from the open file just before the run's
// first write: the save as the run found it, or as another program left it
// since (the state that the run's writes then change), so that copying it
// back undoes exactly this run's writes.
#include "records/save_file.h"

#include <cerrno>
#include <cstring>

#include "platform/dos/dosfile.h"
#include "records/journal.h"
#include "records/record_result.h"

namespace {

constexpr uint16_t COPY_BLOCK = 32768;

SaveFile::BackupNotice backup_notice = nullptr;

// errno's reason, in the words of what stands at the backup's place.
std::string failure_reason(int error) {
  switch (error) {
    case 0: return "the copy failed";
    case ELOOP: return "a symbolic link stands at its place";
    case EINVAL: return "something not a regular file stands at its place";
    case EISDIR: return "a folder stands at its place";
    case EACCES: return "it is read-only, or its folder is";
    default: return std::strerror(error);
  }
}

}  // namespace

std::string restore_keep_path(const std::string& save_host_path) {
  size_t slash = save_host_path.rfind('/');
  std::string folder = slash == std::string::npos ? "" : save_host_path.substr(0, slash + 1);
  return folder + ".plim-restoring-" + save_host_path.substr(slash == std::string::npos ? 0 : slash + 1);
}

void SaveFile::set_backup_notice(BackupNotice notice) { backup_notice = notice; }

bool SaveFile::open(const char* path, uint8_t access) {
  close();
  int16_t handle = dos_open(path, access);
  if (handle < 0) return false;
  handle_ = handle;
  path_ = path;
  backup_wanted_ = backup_made_ = false;
  history_wanted_ = false;
  history_failure_.clear();
  journal_.clear();
  journal_code_ = journal_path(path, &journal_);
  journal_errno_ = journal_errno();
  if (journal_code_ != JOURNAL_OK) journal_.clear();
  return true;
}

int16_t SaveFile::close() {
  if (handle_ < 0) return -1;
  int16_t result = dos_close(handle_);
  handle_ = -1;
  return result;
}

int16_t copy_file_whole(int16_t handle, const char* path) {
  int32_t length = dos_length(handle);
  if (length < 0 || dos_seek(handle, 0) != 0) return -1;
  int16_t out = dos_create_output(path);
  if (out < 0) return -1;
  static uint8_t block[COPY_BLOCK];
  for (int32_t left = length; left > 0;) {
    uint16_t want = left < COPY_BLOCK ? uint16_t(left) : COPY_BLOCK;
    if (dos_read(handle, block, want) != want || dos_write(out, block, want) != want) {
      int error = errno;
      dos_abandon(out);
      errno = error;
      return -1;
    }
    left -= want;
  }
  return dos_close(out) == 0 ? 0 : -1;
}

void SaveFile::keep_backup(bool wanted) {
  backup_wanted_ = wanted;
  backup_made_ = false;
}

int16_t SaveFile::back_up_once() {
  if (!backup_wanted_ || backup_made_) return RECORD_SAVED;
  std::string backup = path_ + SAVE_BACKUP_SUFFIX;
  errno = 0;
  if (copy_file_whole(handle_, backup.c_str()) != 0) {
    backup_failure_ = failure_reason(errno);
    if (backup_notice) backup_notice(backup.c_str(), backup_failure_.c_str());
    return RECORD_BACKUP_FAILED;
  }
  backup_failure_.clear();
  backup_made_ = true;
  return RECORD_SAVED;
}

void SaveFile::keep_history(bool wanted, const char* program) {
  history_wanted_ = wanted;
  if (program) program_ = program;
  if (wanted && journal_code_ != JOURNAL_OK) note_history_failure(journal_code_, journal_errno_);
}

void SaveFile::note_history_failure(int16_t code, int error_number) {
  history_failure_ = journal_failure_line(code, journal_, error_number);
}
