// What the parts of the file layer share behind dosfile.h: the handle table,
// DOS path resolution, and the hooks each part offers the others (the
// observer and the faults, the data folders, an output's commit). No file
// outside platform/dos/dosfile*.cpp includes it.
#pragma once
#include <sys/stat.h>

#include <cstdint>
#include <string>

#include "platform/dos/dosfile.h"

namespace dosfile {

constexpr int FIRST_HANDLE = 5;
constexpr int HANDLE_LIMIT = 64;

struct Slot {
  int fd_plus_one = 0;     // host descriptor + 1; 0 = the number is free
  std::string path;        // the host path it was opened by
  std::string temporary;   // an output's temporary file; empty for other files
  bool failed = false;     // an output's write came up short
  bool data = false;       // one of the program's own data files
};
extern Slot slots[HANDLE_LIMIT];

// The host descriptor behind a handle, or -1.
int fd_of(int16_t handle);
// The lowest free handle for fd; -1 with errno EMFILE (fd closed, the
// temporary file removed) when every number is taken.
int16_t take_handle(int fd, const std::string& path, const std::string& temporary = {});
// Whether a handle already holds this file open (for writing, when
// writers_only is set).
bool held_open(const struct stat& file, bool writers_only);

bool is_separator(char c);
char upper(char c);
bool same_name(const char* a, const std::string& b);
// A name in one case, as the name search compares names.
std::string folded(const std::string& name);
std::string join(const std::string& dir, const std::string& name);
// A DOS path as the host path of what is on disk.
std::string resolve(const char* path);

// ---- dosfile_faults.cpp ----
bool observed();
void notify(DosCall call, int16_t handle, uint32_t position, uint16_t count);
// How many of count bytes the fault switch lets the next write put down, and
// the errno it fails with when that is fewer (0 for a short write).
uint16_t allowed_by_fault(uint16_t count, int* error);
void count_written(uint16_t bytes);

// ---- dosfile_data.cpp ----
// Whether a DOS path names a file in one of the program's data folders.
bool is_data_path(const char* path);
// Where a read of the data file at path (host_path from the current folder)
// is made: host_path when that is there, else the first data place that has
// the file, else the last place tried, whose failure is then told.
std::string data_path(const char* path, const std::string& host_path);
bool missing(const std::string& host_path);
void tell_data_notice(const std::string& host_path, const char* reason);

// ---- dosfile_folders.cpp ----
// The name in dir (a host folder; "" is the current one) that matches name
// without regard to case, the first in name order; null when none does. The
// folder is read once and its listing kept while nobody else changes it.
const std::string* folded_name(const std::string& dir, const std::string& name);
// The time of host_path's folder, taken just before the layer changes it.
struct timespec folder_time(const std::string& host_path);
// Tells the kept listings of a file the layer has just made at host_path
// (created, or renamed into place; with add unset, a change that adds no
// name a lookup could want, such as a temporary file), with the folder's
// time from just before.
void note_created(const std::string& host_path, const struct timespec& before, bool add = true);

// ---- dosfile_output.cpp ----
// Closes an output's descriptor and renames its temporary file over its path
// when it is whole: 0, else -1 with the temporary file removed.
int16_t commit_output(int fd, const Slot& slot);

}  // namespace dosfile
