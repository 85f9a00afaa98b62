// The saves a player can pick from: a folder's parent and subfolders, the
// files in it that can be saves (by content, save_kind.h), and the saves
// opened last, kept in the state folder beside the history. The save
// browser shows this list and plimtool list prints it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "records/save_preview.h"

enum SaveListKind : uint8_t { LIST_PARENT, LIST_FOLDER, LIST_SAVE, LIST_RECENT };

struct SaveListEntry {
  SaveListKind kind = LIST_SAVE;
  std::string name;          // as shown: the file's or folder's own name
  std::string path;          // what opening it takes
  int64_t modified = 0;      // seconds since 1970, UTC
  SaveSummary summary;       // saves and recent saves
};

// The folder's entries: "..", unless it is the root; its subfolders; then
// its files that can be saves, each in name order. Names that begin with a
// dot are hidden, as file managers hide them. False, with errno's reason,
// when the folder cannot be read.
bool list_save_folder(const std::string& folder, std::vector<SaveListEntry>* entries);

// The recent list: at most RECENT_LIMIT whole paths, the newest first, one a
// line in RECENT_FILE_NAME under the journal folder.
constexpr size_t RECENT_LIMIT = 10;
constexpr const char* RECENT_FILE_NAME = "recent";
// "" when there is no state folder (no home).
std::string recent_file_path();
// The saves of the list that still are files that can be saves, as entries.
std::vector<SaveListEntry> recent_saves();
// Puts the save's whole path first (once); false when the list could not be
// written (nothing else depends on it).
bool note_recent_save(const std::string& save_path);

// "2027-01-01 12:03" in local time.
std::string list_time_text(int64_t seconds);
// The folder a path lies in, as an absolute path ("/" for the root's).
std::string folder_of_path(const std::string& path);
