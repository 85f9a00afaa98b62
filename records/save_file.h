// The open save game: its handle, the backup that is made before the first
// byte of a run reaches it, and the history journal (records/journal.h) that
// every record write is entered in before it is made. Whoever edits a save
// holds one SaveFile and hands it to the record reads and writes; it closes
// the file when it goes.
#pragma once
#include <cstdint>
#include <string>

constexpr const char* SAVE_BACKUP_SUFFIX = ".bak";

// Where a restore that cannot swap the save and its backup in one step keeps
// the save as it was until both files are in place: .plim-restoring-NAME
// beside the save (host paths). Found there by the next open, it is what the
// backup must still be given (records.h: resolve_interrupted_writes).
std::string restore_keep_path(const std::string& save_host_path);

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
  // The path open was given, for messages.
  const std::string& path() const { return path_; }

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

  // The history: off until asked for after each open (--no-history, and the
  // default), then
  // every record write that changes the file is entered in the journal, as
  // done by program, before its bytes are written. The journal's path is
  // found once, when the save is opened (its resolved path names it), so a
  // save renamed while open keeps the journal it was opened with.
  void keep_history(bool wanted, const char* program);
  bool history_wanted() const { return history_wanted_; }
  const std::string& program() const { return program_; }
  // The journal's path, or "" when it could not be found (history_failure
  // then says why).
  const std::string& journal() const { return journal_; }
  // Why the last history read or write failed, for standard error:
  // "JOURNAL: REASON" (or the reason alone when the path is unknown).
  const std::string& history_failure() const { return history_failure_; }
  // Notes a failure of the journal: code and errno as journal.h gives them.
  void note_history_failure(int16_t code, int error_number);

 private:
  int16_t handle_ = -1;
  std::string path_;
  bool backup_wanted_ = false;
  bool backup_made_ = false;
  std::string backup_failure_;
  bool history_wanted_ = false;
  std::string program_ = "plimedit";
  std::string journal_;
  int16_t journal_code_ = 0;     // of finding the journal's path
  int journal_errno_ = 0;
  std::string history_failure_;
};

// Copies the whole file that handle holds to path, whole or not at all; the
// handle's position is left anywhere. 0, or -1 with path as it was.
int16_t copy_file_whole(int16_t handle, const char* path);
