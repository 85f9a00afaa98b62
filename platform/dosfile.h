// DOS file access over the host's files.
//
// Paths arrive in DOS form, with the backslash as the separator. Each component
// is matched case-insensitively against what is on disk, so the game's upper
// case files and our lower-case folders are found however they are spelled.
// There is no fixed path length. Files are raw bytes; writes go straight to
// the file. Handles are small numbers, and a closed number is reused, as DOS does.
#pragma once
#include <cstdint>

constexpr uint8_t DOS_READ = 0, DOS_WRITE = 1, DOS_READWRITE = 2;

// A file without write permission is read-only: write access is refused. A
// file that a handle holds open for writing is refused to every other write
// access (DOS's deny-write sharing).
int16_t dos_open(const char* path, uint8_t access);   // existing file; handle, or -1
// Write-only; created when missing; truncated when truncate is set. A symbolic
// link standing at the path is never followed: the call then fails. -1 on failure.
int16_t dos_create(const char* path, bool truncate);
uint16_t dos_read(int16_t handle, void* buffer, uint16_t count);    // bytes read
uint16_t dos_write(int16_t handle, const void* buffer, uint16_t count);  // bytes written
int32_t dos_seek(int16_t handle, uint32_t position);  // new position, or -1
int32_t dos_length(int16_t handle);                   // -1 on a bad handle
int16_t dos_commit(int16_t handle);                   // flush to disk: 0, or -1
int16_t dos_close(int16_t handle);                    // 0, or -1 for a handle not open

// ---- The program's own data, wherever it is installed ----
// The program names the folders that hold its own read-only data, and the
// folder where an installed copy of them lies. A read-only dos_open of a
// relative path whose first component is one of these folders (matched
// without regard to case), and that finds nothing from the current folder, is
// tried under data_dir instead. Writes and every other path never fall back.
// A null or empty data_dir turns the fallback off.
void dos_set_data_folders(const char* const* folders, int count, const char* data_dir);
// Hears of each data file that cannot be opened (the reason is the host's
// error text) or that its reader refused (dos_refuse), with the host path
// that was tried last. Null: nobody hears.
using DosDataNotice = void (*)(const char* path, const char* reason);
void dos_set_data_notice(DosDataNotice notice);
// A reader that opened a file and cannot use it says so here before closing
// it; the notice hears of it when the file is one of the data files.
void dos_refuse(int16_t handle, const char* reason);

struct DosFind {
  char name[13];      // 8.3 name as found, with its terminator
  uint8_t attributes;
  uint32_t size;
  void* state;        // the search's own; released when the search ends
};
// Searches with a DOS wildcard (* and ?) in the last component, all attributes.
// 0 when an entry was found, else 18 (no more files). Host names longer than 12
// characters are skipped, since DOS could never have given them.
int16_t dos_find_first(const char* pattern, DosFind* find);
int16_t dos_find_next(DosFind* find);
void dos_find_end(DosFind* find);     // releases the state if a search is abandoned
