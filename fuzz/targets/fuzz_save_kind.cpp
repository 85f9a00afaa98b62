// The not-a-save rule and a save's summary over files from outside. The
// input is the file. Its kind must be the same whether the rule is given the
// bytes or the open file, must say "save" only for a length a save can have,
// and must not change when bytes past what the rule reads are added to a
// file that is already too long; the summary must read any file at all.
#include <string>

#include "fuzz/targets/fuzz_support.h"
#include "platform/dos/dosfile.h"
#include "records/save_kind.h"
#include "records/save_preview.h"

namespace {

std::string file_path;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  file_path = fuzzsupport::scratch() + "/FILE.SAV";
  fuzzsupport::power_on();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using fuzzsupport::require;
  SaveKind kind = classify_save_bytes(data, size, size);
  if (kind == SAVE_KIND_SAVE) require(size >= SAVE_LENGTHS.first && size <= SAVE_LENGTHS.last, "a save of no save's length");
  if (size > SAVE_LENGTHS.last)
    require(classify_save_bytes(data, SAVE_LENGTHS.last, size) == kind, "bytes the rule never reads changed its kind");

  fuzzsupport::write_file(file_path, data, size);
  int16_t handle = dos_open(file_path.c_str(), DOS_READ);
  require(handle >= 0, "the file cannot be opened");
  require(classify_save_file(handle) == kind, "the open file and its bytes are of different kinds");
  dos_close(handle);

  SaveSummary summary;
  require(read_save_summary(file_path.c_str(), &summary), "the summary cannot be read");
  require(summary.kind == kind && summary.length == size, "the summary is not of the file");
  if (size < SAVE_RECORDS_END) require(summary.odd, "a file too short for the records is not odd");
  return 0;
}
