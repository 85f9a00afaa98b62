// DOS file access over the host's files.
//
// Paths arrive in DOS form, with the backslash as the separator. Each component
// is matched case-insensitively against what is on disk, so the game's upper
// case files and our lower-case folders are found however they are spelled.
// There is no fixed path length. Files are raw bytes; writes go straight to
// the file. Handles are small numbers, and a closed number is reused, as DOS does.
//
// Beside DOS's own calls it holds what a careful host program needs: outputs
// written whole or not at all, a check that an open file is still the one at
// its path, a write lock our programs share, the standard descriptors kept
// taken, and, for tests, an observer of the calls and a switch that makes
// writes fail.
//
// One interface, one file per part: the DOS calls (dosfile.cpp), the outputs
// and the still-at-path check (dosfile_output.cpp), the descriptor claim
// (dosfile_claim.cpp), the write lock (dosfile_lock.cpp), the observer and
// the faults (dosfile_faults.cpp), the data folders (dosfile_data.cpp) and
// the name search (dosfile_find.cpp).
#pragma once
#include <cstdint>
#include <string>

constexpr uint8_t DOS_READ = 0, DOS_WRITE = 1, DOS_READWRITE = 2;

// A file without write permission is read-only: write access is refused. A
// file that a handle holds open for writing is refused to every other write
// access (DOS's deny-write sharing).
// A path with a separator after a file's name is refused. On failure errno
// tells why (EACCES read-only, EBUSY held for writing, EINVAL not a regular file).
int16_t dos_open(const char* path, uint8_t access);   // existing file; handle, or -1
// A read-only open of one of the program's own data files (see the data
// folders below): the only open that may fall back to the installed copy.
int16_t dos_open_data(const char* path);
// Whether anything stands at path as the calls above would find it, its name
// matched without regard to case (a link counts, whatever it points to).
bool dos_exists(const char* path);
// The host path that the calls above take a DOS path to (a link at the path
// is named, not followed), for a program that must look at the host's file
// itself: its links, its type, a swap of two names.
std::string dos_host_path(const char* path);
// The same made absolute (from the current folder), for telling a person
// where a file is; and such a path with the home folder written "~".
std::string dos_full_host_path(const char* path);
std::string dos_home_shortened(const std::string& full_path);
// The time of day, as DOS's clock call gives it (local time).
void dos_time_of_day(uint8_t* hour, uint8_t* minute);
// Write-only; created when missing; truncated when truncate is set. A symbolic
// link standing at the path is never followed: the call then fails. -1 on failure.
int16_t dos_create(const char* path, bool truncate);
uint16_t dos_read(int16_t handle, void* buffer, uint16_t count);    // bytes read
uint16_t dos_write(int16_t handle, const void* buffer, uint16_t count);  // bytes written
int32_t dos_seek(int16_t handle, uint32_t position);  // new position, or -1
int32_t dos_length(int16_t handle);                   // -1 on a bad handle
int16_t dos_commit(int16_t handle);                   // flush to disk: 0, or -1
// 0, or -1 for a handle not open; for an output (below), -1 when it could not be committed.
int16_t dos_close(int16_t handle);

// ---- Outputs written whole or not at all ----
// dos_create_output opens a new temporary file in path's folder; the caller
// writes it with dos_write. dos_close then commits it: only when every write
// on the handle was whole, fsync and the close succeeded, is it renamed over
// path, and dos_close returns 0. Otherwise, and on dos_abandon, the temporary
// file is removed and a file already at path stays as it was.
//
// Refused (-1, nothing created): a symbolic link, something not a regular
// file or a read-only file standing at path, a missing folder, and any file
// that a handle holds open, for reading or writing, compared by device and
// inode (so neither the open save nor an archive being read can be replaced,
// whatever the name's spelling).
//
//   int16_t out = dos_create_output("FANFARE.WAV");
//   if (out < 0) ... "Can't create file..."
//   dos_write(out, bytes, count);               // a short write marks it failed
//   if (dos_close(out) != 0) ... "Can't write file - disk full?..."
int16_t dos_create_output(const char* path);
void dos_abandon(int16_t handle);   // an output given up: removed, path untouched
// A whole output of bytes at path, through the calls above: true once it
// stands renamed over path; false leaves path as it was.
bool dos_put_whole_output(const char* path, const void* bytes, size_t size);

// True while the file that handle holds is still the file at the path it was
// opened by: same device and inode, and not deleted. False for a bad handle.
bool dos_still_at_path(int16_t handle);

// An advisory write lock on the whole file that handle holds, for the time of
// one change that must not interleave with another program's: it waits while
// another handle, of this program or another, holds it. Only our programs
// ask for it; a program that does not is not held back. 0, or -1 with errno
// (EBADF for a bad handle or one open for reading only).
int16_t dos_lock(int16_t handle);
int16_t dos_unlock(int16_t handle);

// Opens /dev/null on any of the host's descriptors 0, 1 and 2 that is closed,
// so that no file opened later takes a standard stream's number and receives
// console text. Every executable calls it first. False when one stays closed.
bool dos_claim_standard_descriptors();
// Whether descriptor fd (0, 1 or 2) was closed when the claim above found it,
// so that a program whose output is its result can refuse to run into nowhere.
bool dos_standard_descriptor_was_closed(int fd);

// ---- For tests: an observer of the calls, and write faults ----
// The observer sees each seek, write and commit before it is made; a write's
// position is where the handle stands. Null (the default): no observer.
enum DosCall : uint8_t { DOS_CALL_SEEK, DOS_CALL_WRITE, DOS_CALL_COMMIT };
struct DosCallEvent {
  DosCall call;
  int16_t handle;
  uint32_t position;   // seek target, or where a write begins
  uint16_t count;      // bytes asked to write
};
using DosObserver = void (*)(const DosCallEvent& event, void* context);
void dos_set_observer(DosObserver observer, void* context);

// Write faults, off unless set. The write numbered nth_write (from 1, counted
// from the dos_set_fault call, over every handle) fails; or, with nth_write 0,
// every write past after_bytes bytes fails, a write that crosses the mark
// writing up to it. A failing write writes nothing and sets errno to ENOSPC or
// EIO, or (DOS_FAULT_SHORT) writes half of its bytes and stops.
// DOS_FAULT_SIGNAL fails nothing: the process sends itself signal as that
// write begins (once: the write that crosses after_bytes), and the write is
// then made, so that a test can interrupt a program at a chosen point.
// DOS_FAULT_STOP and DOS_FAULT_POWER_LOSS stop the run at its file operation
// numbered nth_operation, of every file layer (platform/host/file_stops.h):
// as a crash, or as a power cut that also loses the writes not yet flushed.
enum DosFaultKind : uint8_t {
  DOS_FAULT_NONE, DOS_FAULT_NO_SPACE, DOS_FAULT_IO, DOS_FAULT_SHORT, DOS_FAULT_SIGNAL, DOS_FAULT_STOP,
  DOS_FAULT_POWER_LOSS,
};
struct DosFault {
  DosFaultKind kind = DOS_FAULT_NONE;
  uint32_t nth_write = 0;
  uint32_t after_bytes = 0;
  int signal = 0;   // DOS_FAULT_SIGNAL's
  uint32_t nth_operation = 0;   // DOS_FAULT_STOP's and DOS_FAULT_POWER_LOSS's
};
void dos_set_fault(const DosFault& fault);
// "write:N:KIND" (the Nth write) or "bytes:N:KIND" (writes past N bytes), KIND
// one of enospc, eio, short, or sigint, sigterm, sighup for DOS_FAULT_SIGNAL;
// "op:N:stop" or "op:N:power" for a stop at the Nth file operation.
// False, with fault untouched, for anything else.
bool dos_parse_fault(const char* text, DosFault* fault);
uint32_t dos_faults_injected();   // writes failed by the switch since it was set

// ---- The program's own data, wherever it is installed ----
// The program names the folders that hold its own read-only data, and the
// folder where an installed copy of them lies. A dos_open_data of a relative
// path whose first component is one of these folders (matched without regard
// to case), and that finds nothing from the current folder, is tried under
// data_dir instead. dos_open (a save, a change file, an archive), writes and
// every other path never fall back, whatever folder they name.
// A null or empty data_dir turns the fallback off.
void dos_set_data_folders(const char* const* folders, int count, const char* data_dir);
// The places tried in turn, in place of data_dir: each file is read from the
// first that has it (the layers a user's own copies stand in front of).
void dos_set_data_places(const char* const* places, int count);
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
