// What a chooser of files needs from the host beside DOS's own calls: a
// folder's entries with long names, kinds, sizes and times of change, and a
// path made whole (absolute, links resolved). Paths are taken as the file
// layer takes them (either separator).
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
