// For tests: the observer that sees each seek, write and commit, and the
// switch that makes chosen writes fail (or raise a signal as they begin), or
// stops the run at a chosen file operation.
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/dos/dosfile.h"
#include "platform/dos/dosfile_internal.h"
#include "platform/host/file_stops.h"

namespace {

// Keeps one observer and one armed fault for the whole process in unlocked statics. A writer asks
// allowed_by_fault how much of a request may go down, then reports what did go down through
// count_written; the byte thresholds rest on that second call. Setting a fault zeroes the
// counters, so write numbers and byte offsets count from the last dos_set_fault. Stops and power
// losses go to file_stop_arm instead and leave write sizes alone.
DosObserver observer = nullptr;
void* observer_context = nullptr;
DosFault fault;
uint32_t writes_since_fault = 0;
uint64_t bytes_since_fault = 0;
uint32_t faults_injected = 0;

}  // namespace

bool dosfile::observed() { return observer != nullptr; }

void dosfile::notify(DosCall call, int16_t handle, uint32_t position, uint16_t count) {
  if (observer) observer(DosCallEvent{call, handle, position, count}, observer_context);
}

uint16_t dosfile::allowed_by_fault(uint16_t count, int* error) {
  *error = 0;
  if (fault.kind == DOS_FAULT_NONE || fault.kind == DOS_FAULT_STOP || fault.kind == DOS_FAULT_POWER_LOSS) return count;
  ++writes_since_fault;
  if (fault.kind == DOS_FAULT_SIGNAL) {
    // The signal is raised before any byte goes down, and the full count is still allowed. With
    // after_bytes 100 and 60 written, a write of 50 is due (110 > 100), one of 40 is not.
    bool due = fault.nth_write != 0 ? writes_since_fault == fault.nth_write
                                    : bytes_since_fault <= fault.after_bytes &&
                                          bytes_since_fault + count > fault.after_bytes;
    if (due) std::raise(fault.signal);
    return count;
  }
  uint16_t allowed = count;
  if (fault.nth_write != 0) {
    // Hits one write only, while the byte limit below keeps holding: with after_bytes 100 and 90
    // written, a write of 30 gets 10 and the next gets 0.
    if (writes_since_fault == fault.nth_write)
      allowed = fault.kind == DOS_FAULT_SHORT ? uint16_t(count / 2) : 0;
  } else if (bytes_since_fault + count > fault.after_bytes) {
    allowed = uint16_t(fault.after_bytes > bytes_since_fault ? fault.after_bytes - bytes_since_fault : 0);
  }
  if (allowed < count) {
    ++faults_injected;
    *error = fault.kind == DOS_FAULT_NO_SPACE ? ENOSPC : fault.kind == DOS_FAULT_IO ? EIO : 0;
  }
  return allowed;
}

void dosfile::count_written(uint16_t bytes) { bytes_since_fault += bytes; }

void dos_set_observer(DosObserver callback, void* context) {
  observer = callback;
  observer_context = context;
}

void dos_set_fault(const DosFault& wanted) {
  fault = wanted;
  // Called for every kind, so setting another fault also disarms an earlier stop.
  file_stop_arm(wanted.kind == DOS_FAULT_STOP         ? FileStop::EXIT
                : wanted.kind == DOS_FAULT_POWER_LOSS ? FileStop::POWER_LOSS
                                                      : FileStop::NONE,
                wanted.nth_operation);
  writes_since_fault = 0;
  bytes_since_fault = 0;
  faults_injected = 0;
}

// Takes "what:number:kind", such as "write:3:eio"; out is left untouched on failure.
bool dos_parse_fault(const char* text, DosFault* out) {
  if (!text || !out) return false;
  const char* first = std::strchr(text, ':');
  const char* second = first ? std::strchr(first + 1, ':') : nullptr;
  // The digit check is needed because strtoull would accept leading spaces and a sign.
  if (!second || first[1] < '0' || first[1] > '9') return false;
  std::string what(text, first), kind(second + 1);
  char* end = nullptr;
  errno = 0;
  unsigned long long n = std::strtoull(first + 1, &end, 10);
  if (end != second || errno != 0 || n > UINT32_MAX) return false;
  DosFault parsed;
  if (kind == "enospc") parsed.kind = DOS_FAULT_NO_SPACE;
  else if (kind == "eio") parsed.kind = DOS_FAULT_IO;
  else if (kind == "short") parsed.kind = DOS_FAULT_SHORT;
  else if (kind == "sigint") parsed = {.kind = DOS_FAULT_SIGNAL, .signal = SIGINT};
  else if (kind == "sigterm") parsed = {.kind = DOS_FAULT_SIGNAL, .signal = SIGTERM};
  else if (kind == "sighup") parsed = {.kind = DOS_FAULT_SIGNAL, .signal = SIGHUP};
  else if (kind == "stop" || kind == "power") {
    if (what != "op" || n == 0) return false;
    *out = DosFault{.kind = kind == "stop" ? DOS_FAULT_STOP : DOS_FAULT_POWER_LOSS, .nth_operation = uint32_t(n)};
    return true;
  } else return false;
  // Write 0 is refused because nth_write 0 selects the byte limit; "bytes:0" is valid and acts
  // from the first byte.
  if (what == "write" && n > 0) parsed.nth_write = uint32_t(n);
  else if (what == "bytes") parsed.after_bytes = uint32_t(n);
  else return false;
  *out = parsed;
  return true;
}

uint32_t dos_faults_injected() { return faults_injected; }
