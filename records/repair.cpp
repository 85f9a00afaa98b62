// The repair at open: a write that a stopped run (a crash, a kill, a power
// cut) left without its mark in the history is finished or taken back from
// the bytes the history holds, before anything else reads or writes the save
// (see resolve_interrupted_writes in records.h).
#include <algorithm>
#include <string>
#include <vector>

#include "records/records.h"

#include "platform/dos/dosfile.h"
#include "platform/host/host_file.h"

namespace {

using Bytes = std::vector<uint8_t>;

enum class Found : uint8_t { AFTER, BEFORE, MIXED, CHANGED_SINCE };

// What the file holds in the entry's ranges: all its after-bytes, all its
// before-bytes, each byte one or the other (a write stopped part of the way),
// or bytes of neither somewhere (another program wrote there since).
Found look_at(int16_t file, const JournalEntry& entry) {
  int32_t length = dos_length(file);
  bool all_after = true, all_before = true;
  for (const JournalRange& range : entry.ranges) {
    if (length < 0 || uint64_t(range.offset) + range.before.size() > uint64_t(length)) return Found::CHANGED_SINCE;
    Bytes now(range.before.size());
    if (dos_seek(file, range.offset) != int32_t(range.offset) ||
        dos_read(file, now.data(), uint16_t(now.size())) != now.size())
      return Found::CHANGED_SINCE;
    for (size_t i = 0; i < now.size(); ++i) {
      if (now[i] != range.before[i] && now[i] != range.after[i]) return Found::CHANGED_SINCE;
      all_after = all_after && now[i] == range.after[i];
      all_before = all_before && now[i] == range.before[i];
    }
  }
  return all_after ? Found::AFTER : all_before ? Found::BEFORE : Found::MIXED;
}

// Every range back to its before-bytes, last first, and flushed.
bool put_back(int16_t file, const JournalEntry& entry) {
  bool whole = true;
  for (size_t k = entry.ranges.size(); k-- > 0;) {
    const JournalRange& range = entry.ranges[k];
    whole = whole && dos_seek(file, range.offset) == int32_t(range.offset) &&
            dos_write(file, range.before.data(), uint16_t(range.before.size())) == range.before.size();
  }
  return dos_commit(file) == 0 && whole;
}

constexpr size_t MAX_SAVE_BYTES = 16u << 20;


// A restore stopped on its second route: the save as it was waits in the
// copy kept beside it. Until the save holds other bytes the restore had not
// begun, and once the backup holds those bytes it was done; in between the
// backup is given them. The copy then goes. True when a restore was finished.
bool finish_restore(const char* path, bool* failed) {
  std::string save_host = dos_host_path(path);
  std::string keep = restore_keep_path(save_host);
  if (host_path_kind(keep.c_str(), false) != HOST_KIND_FILE) return false;
  std::string backup = std::string(path) + SAVE_BACKUP_SUFFIX;
  std::string kept, now, held;
  if (!host_read_file(keep.c_str(), MAX_SAVE_BYTES, &kept).ok() ||
      !host_read_file(save_host.c_str(), MAX_SAVE_BYTES, &now).ok()) {
    *failed = true;
    return false;
  }
  bool begun = now != kept;
  bool done = host_read_file(dos_host_path(backup.c_str()).c_str(), MAX_SAVE_BYTES, &held).ok() && held == kept;
  if (begun && !done && !dos_put_whole_output(backup.c_str(), kept.data(), kept.size())) {
    *failed = true;
    return false;
  }
  host_remove_file(keep);
  return begun && !done;
}

bool any_pending(const std::vector<JournalEntry>& entries) {
  for (const JournalEntry& entry : entries)
    if (entry.mark == JOURNAL_PENDING) return true;
  return false;
}

}  // namespace

int16_t resolve_interrupted_writes(const char* path, std::vector<InterruptedWrite>* told) {
  told->clear();
  host_remove_stale_temporaries(host_folder_of(dos_host_path(path)));
  bool failed = false;
  if (finish_restore(path, &failed)) told->push_back({.records = {}, .label = "", .put_back = false, .restore = true});
  if (failed) return RECORD_WRITE_FAILED;
  std::string journal;
  if (journal_path(path, &journal) != JOURNAL_OK) return RECORD_SAVED;
  // A history that cannot be read holds nothing to resolve that is known;
  // what reads or writes it next says why, in its own one line. The look is
  // kept, so that the command's own use of the history reads it no more.
  const std::vector<JournalEntry>* seen = nullptr;
  if (journal_view(journal, &seen, JOURNAL_NEWEST) != JOURNAL_OK || !any_pending(*seen)) return RECORD_SAVED;
  std::vector<JournalEntry> entries;

  int16_t file = dos_open(path, DOS_READWRITE);
  if (file < 0) return RECORD_SAVED;
  struct Closed {
    int16_t file;
    ~Closed() { dos_close(file); }
  } closed{file};
  if (dos_lock(file) != 0) return RECORD_WRITE_FAILED;
  // Read again under the lock: another program may have resolved them since.
  int16_t code = journal_read(journal, &entries, JOURNAL_NEWEST) == JOURNAL_OK ? RECORD_SAVED : RECORD_HISTORY_FAILED;
  for (size_t i = entries.size(); code == RECORD_SAVED && i-- > 0;) {
    const JournalEntry& entry = entries[i];
    if (entry.mark != JOURNAL_PENDING) continue;
    InterruptedWrite write{.records = entry_records(entry), .label = entry.label, .put_back = false};
    JournalMark mark = JOURNAL_CANCELLED;
    // Ranges that are no records' parts are no write of ours (a journal made
    // by hand): nothing is put back there, and the entry never happened.
    if (write.records.empty()) {
      if (journal_mark(journal, entry.seq, mark) != JOURNAL_OK) code = RECORD_HISTORY_FAILED;
      continue;
    }
    switch (look_at(file, entry)) {
      case Found::AFTER: mark = JOURNAL_DONE; break;
      case Found::BEFORE: break;
      case Found::MIXED:
        if (!put_back(file, entry)) {
          code = RECORD_MAY_BE_DAMAGED;
          continue;
        }
        write.put_back = true;
        told->push_back(std::move(write));
        break;
      case Found::CHANGED_SINCE: told->push_back(std::move(write)); break;
    }
    if (journal_mark(journal, entry.seq, mark) != JOURNAL_OK) code = RECORD_HISTORY_FAILED;
  }
  dos_unlock(file);
  return code;
}

std::string interrupted_write_text(const InterruptedWrite& write) {
  if (write.restore)
    return std::string("a restore was stopped part of the way; finished: the save holds what its backup held, and ") +
           "the backup the save as it was";
  std::string names;
  for (size_t i = 0; i < write.records.size(); ++i) {
    const RecordId& r = write.records[i];
    names += (i == 0 ? "" : i + 1 == write.records.size() ? " and " : ", ") + record_key(record_name(r.kind, r.index));
  }
  bool several = write.records.size() > 1;
  if (names.empty()) names = write.label;
  return names + (several ? " were" : " was") + " being written when a run stopped; " +
         (write.put_back ? (several ? "put back as they were" : "put back as it was")
                         : (several ? "changed since, so left as they are" : "changed since, so left as it is"));
}
