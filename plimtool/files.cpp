// The tool's dealings with files beyond the records: whole-file reads, the
// outputs of the archive commands (through the file layer's whole-or-nothing
// outputs), the data folder its palette comes from, and the quit signals,
// caught as the editor catches them so that no write is cut in two.
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "platform/dos/data_folder.h"
#include "platform/dos/dosfile.h"
#include "platform/host/host.h"
#include "platform/host/host_file.h"
#include "plimtool/tool.h"

namespace plimtool {

namespace {

constexpr uint16_t WRITE_BLOCK = 32768;

}  // namespace

bool read_host_file(const std::string& path, size_t limit, std::string* bytes, std::string* reason) {
  // A pipe that nobody fills must not hold the tool once it is asked to stop.
  HostFileResult read = host_read_file(path.c_str(), limit, bytes, {.streams = true, .stop = interrupted});
  if (read.ok() || read.code == HOST_FILE_TOO_BIG) return true;
  *reason = host_file_reason(read);
  return false;
}

bool write_output(const std::string& path, const std::string& bytes, bool replace, std::string* reason) {
  // Matched as the file layer will match the name when it writes: an
  // existing file of any case is the one the output would replace.
  if (!replace && dos_exists(path.c_str())) {
    *reason = "already exists; give --force to replace it";
    return false;
  }
  errno = 0;
  int16_t out = dos_create_output(path.c_str());
  if (out < 0) {
    *reason = errno ? std::strerror(errno) : "cannot be created";
    return false;
  }
  for (size_t done = 0; done < bytes.size() && !interrupted(); done += WRITE_BLOCK) {
    uint16_t want = uint16_t(std::min<size_t>(WRITE_BLOCK, bytes.size() - done));
    if (dos_write(out, bytes.data() + done, want) != want) {
      dos_abandon(out);
      *reason = "could not be written (disk full?)";
      return false;
    }
  }
  if (interrupted()) {
    dos_abandon(out);
    *reason = "interrupted";
    return false;
  }
  if (dos_close(out) != 0) {
    *reason = "could not be written (disk full?)";
    return false;
  }
  return true;
}

namespace {

constexpr const char* CLOSED_OUTPUT = "closed; the output would go nowhere";

bool output_closed() { return out_stream == stdout && dos_standard_descriptor_was_closed(HOST_STDOUT); }

bool output_failed = false;

}  // namespace

int require_output() {
  if (!output_closed()) return EXIT_OK;
  output_failed = true;
  return fail(EXIT_FILE, "standard output", CLOSED_OUTPUT);
}

bool report_reached(std::string* reason) {
  if (output_closed()) return output_failed = true, *reason = CLOSED_OUTPUT, false;
  errno = 0;
  if (std::fflush(out_stream) == 0 && !std::ferror(out_stream)) return true;
  *reason = errno ? std::strerror(errno) : "cannot be written";
  return output_failed = true, false;
}

bool output_failure_found() { return output_failed; }

bool interrupted() { return host_break_requested(); }

int interrupted_status() { return EXIT_SIGNAL_BASE + (host_break_signal() ? host_break_signal() : SIGINT); }

int report_interrupted(const std::string& done) {
  if (done.empty()) std::fprintf(err_stream, "plimtool: interrupted\n");
  else fail(0, "interrupted", done);
  return interrupted_status();
}

void start_up() {
  dos_claim_standard_descriptors();
  // SIGINT, SIGTERM and SIGHUP only raise the break request, which the
  // commands look at between writes; a write past the file size limit fails
  // as a write, which the record writes put back, rather than ending the tool
  // between a record's two parts.
  host_catch_signals();
  // The palette is found as the editor finds its data: here, else in the
  // installed data folder. The tool tells its own failures.
  use_data_folder();
  dos_set_data_notice(nullptr);
}

}  // namespace plimtool
