// For tests: a run stopped at one of its file operations, as a crash or a
// power cut would stop it. Every operation of ours that changes what a disk
// holds (a write, a flush, a rename, a removal, a file made) calls
// file_operation first; armed, the Nth of them ends the process with
// FILE_STOP_STATUS before it acts, through _exit, so that nothing of the
// program's own runs after it. A power cut (FILE_STOP_POWER_LOSS) also takes
// back every write that no flush of its file has made lasting since, as a
// disk's cache would lose them; renames and new files are taken as lasting
// at once. Off unless armed; unarmed, each call is a counter and a test.
#pragma once
#include <cstddef>
#include <cstdint>

enum class FileStop : uint8_t { NONE, EXIT, POWER_LOSS };

// The status a stopped run ends with: no exit of ours uses it.
constexpr int FILE_STOP_STATUS = 86;

// Stops at operation nth (from 1, counted from this call on); NONE disarms.
void file_stop_arm(FileStop kind, uint32_t nth);
// Operations counted since the last arm.
uint32_t file_operations_counted();

// Before an operation that changes a file or a folder.
void file_operation();
// Before a write of count bytes to fd at offset (-1: where fd stands, or at
// its end when fd appends): an operation, remembered until fd is flushed so
// that a power cut can take it back.
void file_write_coming(int fd, int64_t offset, size_t count);
// After fd was flushed: its writes so far are lasting.
void file_synced(int fd);
