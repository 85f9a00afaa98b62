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

#include "platform/dosfile.h"
#include "records/records.h"

namespace {

constexpr uint16_t COPY_BLOCK = 32768;

}  // namespace

bool SaveFile::open(const char* path, uint8_t access) {
  close();
  int16_t handle = dos_open(path, access);
  if (handle < 0) return false;
  handle_ = handle;
  path_ = path;
  backup_wanted_ = backup_made_ = false;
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
      dos_abandon(out);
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
  if (copy_file_whole(handle_, (path_ + SAVE_BACKUP_SUFFIX).c_str()) != 0) return RECORD_BACKUP_FAILED;
  backup_made_ = true;
  return RECORD_SAVED;
}
