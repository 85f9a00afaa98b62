// The open save game: its handle, and the backup that is made before the
// first byte of a run reaches it. Whoever edits a save holds one SaveFile and
// hands it to the record reads and writes; it closes the file when it goes.
#pragma once
#include <cstdint>
#include <string>

constexpr const char* SAVE_BACKUP_SUFFIX = ".bak";

class SaveFile {
 public:
  SaveFile() = default;
  ~SaveFile() { close(); }
  SaveFile(const SaveFile&) = delete;
  SaveFile& operator=(const SaveFile&) = delete;

  // Opens the save at path with DOS_READ or DOS_READWRITE, closing any save
  // held before; false, with errno's reason, when it cannot be opened.
  bool open(const char* path, uint8_t access);
  // 0 once closed. Forgetting the handle after the first close keeps a second
  // call a harmless failure (-1) that never closes whatever file has since
  // been given the same number.
  int16_t close();
  bool is_open() const { return handle_ >= 0; }
  int16_t handle() const { return handle_; }

  // NAME.bak beside the save, NAME as open was given it, made once before the
  // first write (see save_file.cpp); off until asked for (--no-backup, and
  // the default).
  void keep_backup(bool wanted);
  // The record writes call it before they write: RECORD_SAVED once a backup
  // exists or none is wanted, RECORD_BACKUP_FAILED when it could not be made
  // (then nothing may be written; the next write tries again).
  int16_t back_up_once();
  // Why the last backup could not be made ("" once one has been): the host's
  // reason, for the line beside the status text.
  const std::string& backup_failure() const { return backup_failure_; }
  // Hears of each backup that could not be made, with the backup's path and
  // the reason, as it fails. The editor names it on standard error; null
  // (the default) tells nobody.
  using BackupNotice = void (*)(const char* backup_path, const char* reason);
  static void set_backup_notice(BackupNotice notice);

 private:
  int16_t handle_ = -1;
  std::string path_;
  bool backup_wanted_ = false;
  bool backup_made_ = false;
  std::string backup_failure_;
};

// Copies the whole file that handle holds to path, whole or not at all; the
// handle's position is left anywhere. 0, or -1 with path as it was.
int16_t copy_file_whole(int16_t handle, const char* path);
