// What a chooser of files needs from the host beside DOS's own calls: a
// folder's entries with long names, kinds, sizes and times of change; a path
// made whole (absolute, links resolved); and folders made for the program's
// own state. Paths are taken as the file layer takes them (either separator).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct DosEntry {
  std::string name;        // as on disk, any length
  bool folder = false;     // a folder, or a link to one
  uint64_t size = 0;       // bytes; 0 for a folder
  int64_t modified = 0;    // time of the last change, seconds since 1970 (UTC)
};

// The entries of folder, without "." and "..", in name order (bytes
// compared). Entries that vanish while listed, or that are neither a regular
// file nor a folder (devices, sockets, dangling links), are left out. False,
// with errno's reason, when the folder cannot be read.
bool dos_list_folder(const char* folder, std::vector<DosEntry>* entries);

// The one entry at path, as dos_list_folder would give it; false with errno.
bool dos_entry_at(const char* path, DosEntry* entry);

// The absolute path with links and "." / ".." resolved, or "" (errno set)
// when it does not lead to anything.
std::string dos_full_path(const char* path);

// Writes one of the program's own state files (the recent list) whole or
// not at all: a temporary file beside it, flushed and renamed over it. It is
// no output of the user's, so the write faults (dos_set_fault) leave it be.
bool dos_write_state_file(const char* path, const std::string& bytes);

// Makes folder and the missing folders above it, each readable by its owner
// alone; true when folder exists as a folder afterwards.
bool dos_make_folders(const char* folder);
