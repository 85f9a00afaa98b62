// plimtool: the save file and the game's archives from the command line. The
// commands live in a library so that the tests and the fuzz targets call them
// in process; main.cpp only parses the command line and dispatches.
//
// Every command returns an exit status and reports a failure as one line on
// the error stream, naming the file and the reason.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace plimtool {

constexpr int EXIT_OK = 0;
constexpr int EXIT_USAGE = 1;      // a bad command line or value; also "differ" / "problems found"
constexpr int EXIT_FILE = 2;       // a file that cannot be read or written
constexpr int EXIT_DAMAGED = 3;    // a damaged archive, or a save too short or implausible
// SIGINT, SIGTERM or SIGHUP ends a run with 128 + the signal's number, as a
// shell reports a program the signal killed (130 for Ctrl+C). The signal only
// raises a request: a record write or an output being made when it comes is
// finished or given up whole, and a batch stops before its next item.
constexpr int EXIT_SIGNAL_BASE = 128;

// Where the commands print; the fuzz targets point both elsewhere.
extern std::FILE* out_stream;
extern std::FILE* err_stream;
// "plimtool: WHAT: REASON" on the error stream, made printable; returns status.
int fail(int status, const std::string& what, const std::string& reason);
// Text that may come from a file, for a terminal: control bytes as '?'.
std::string printable(std::string text);
// True once a signal has asked the run to stop.
bool interrupted();
// "plimtool: interrupted: DONE" (or without DONE when it is empty); returns
// the status a signal ends the run with.
int report_interrupted(const std::string& done);
int interrupted_status();

struct EditFlags {
  bool dry_run = false;
  bool no_backup = false;
  bool no_history = false;
  bool force = false;
  bool numeric = false;   // owners and army locations as the raw words, not by name
};

// numeric: owners and army locations as the raw words the file holds rather than by name.
int show(const std::string& save, bool json, bool numeric = false);
// PATH is a field (territory.york.peasants) or a whole record (knight.2).
int get(const std::string& save, const std::string& path, bool numeric = false);
int set(const std::string& save, const std::vector<std::string>& assignments, const EditFlags& flags);
int apply(const std::string& save, const std::string& json_file, const EditFlags& flags);
// The JSON text itself, named json_name in messages.
int apply_text(const std::string& save, const std::string& json_name, const std::string& text,
               const EditFlags& flags);
int diff(const std::string& a, const std::string& b, bool json, bool numeric = false);
int check(const std::string& save);
// Swaps SAVE.bak and the save (see restore.cpp); force takes a backup that
// does not look like a save, or a save with other hard links.
int restore(const std::string& save, bool force = false);
// restore's work once the backup is open as from (closed here).
int restore_from(const std::string& save, const std::string& backup, int16_t from, bool force);
// For tests: restore takes the route it takes where the one-step swap is
// not to be had.
extern bool restore_without_swap;

struct ArchiveOptions {
  std::vector<std::string> names;
  bool all = false;
  std::string out_dir = ".";
  bool force = false;
  bool png = false;
};
int sounds_list(const std::string& game_dir);
int sounds_extract(const std::string& game_dir, const ArchiveOptions& options);
int pictures_list(const std::string& game_dir);
int pictures_export(const std::string& game_dir, const ArchiveOptions& options);

// ---- Files beyond the records ----------------------------------------------------
// Reads a whole host file, or only its first limit + 1 bytes when it is
// longer (a device that never ends, a file named by mistake), so that the
// caller can refuse it; false with errno's reason when it cannot be read.
bool read_host_file(const std::string& path, size_t limit, std::string* bytes, std::string* reason);
// Writes a whole file or nothing, through the file layer's outputs, which
// never replace the open save or an archive being read. An existing file is
// kept unless replace is set. A signal that comes during the write gives the
// output up: nothing is left of it, and the file at path stays as it was.
bool write_output(const std::string& path, const std::string& bytes, bool replace, std::string* reason);
// An 8-bit indexed PNG of width x height pixels (rows width bytes apart,
// the top one first unless bottom_up) with colours entries of palette, three
// 8-bit values each; false when libpng fails.
bool indexed_png(const uint8_t* palette, int colours, const uint8_t* pixels, int width, int height, bool bottom_up,
                 std::string* bytes);

// ---- Saves in a folder, and the owners map --------------------------------------
// The saves of folder (".." and subfolders left out) with their time of
// change, the territories each owner holds and each knight's gold.
int list(const std::string& folder, bool json);
// The owners map of save, as the save browser previews it, written to out as
// PNG; with compare, only the territories that differ keep their colours.
int preview(const std::string& save, const std::string& out, const std::string& compare, bool force);

// ---- Standard output -------------------------------------------------------------
// For a command whose output is its result (show, get, diff, check, the list
// commands): EXIT_OK, or the failure told when standard output was closed
// when the tool started (it then leads nowhere).
int require_output();
// Sends what the report printed so far on its way, before anything is
// written: false, with the reason, when it did not reach standard output
// (closed at start, a full disk), and then nothing may be written.
bool report_reached(std::string* reason);
// True once one of the two above has found standard output wanting, so that
// the run tells it once.
bool output_failure_found();

// First thing in main: the standard descriptors taken, the quit signals
// caught, the data folder named.
void start_up();

}  // namespace plimtool
