// plimtool's apply over JSON from outside. The input is the change file; it is
// applied to a fresh copy of the sample save, and the result is checked: the
// exit status is one of the documented ones, a refused file changes no byte,
// and an accepted one changes nothing outside the records, leaves the file's
// length alone and writes each territory's two copies alike.
#include <cstdio>
#include <string>

#include "fuzz/targets/fuzz_support.h"
#include "plimtool/tool.h"

namespace {

std::string save_path;
std::string sample;

bool inside_records(size_t at) {
  return (at >= 44 && at < 212) || (at >= 240 && at < 528) || (at >= 640 && at < 928);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  save_path = fuzzsupport::scratch() + "/GAME.SAV";
  if (!fuzzsupport::read_file(std::string(PLIM_SOURCE_DIR) + "/samples/SAMPLE.SAV", &sample))
    fuzzsupport::fail("the sample save cannot be read");
  plimtool::out_stream = std::fopen("/dev/null", "w");
  plimtool::err_stream = plimtool::out_stream;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using fuzzsupport::require;
  fuzzsupport::write_file(save_path, reinterpret_cast<const uint8_t*>(sample.data()), sample.size());
  plimtool::EditFlags flags;
  flags.no_backup = true;
  flags.no_history = true;   // thousands of runs a second keep no history in the home
  std::string text(reinterpret_cast<const char*>(data), size);
  int status = plimtool::apply_text(save_path, "input.json", text, flags);
  require(status == plimtool::EXIT_OK || status == plimtool::EXIT_USAGE, "apply gave an undocumented status",
          std::to_string(status));

  std::string after;
  require(fuzzsupport::read_file(save_path, &after), "the save went away");
  require(after.size() == sample.size(), "apply changed the save's length");
  if (status != plimtool::EXIT_OK) {
    require(after == sample, "a refused change file changed the save");
    return 0;
  }
  for (size_t i = 0; i < after.size(); ++i)
    require(inside_records(i) || after[i] == sample[i], "apply changed a byte outside the records",
            std::to_string(i));
  for (size_t t = 0; t < 18; ++t)
    if (after.compare(240 + 16 * t, 16, sample, 240 + 16 * t, 16) != 0)
      require(after.compare(240 + 16 * t, 16, after, 640 + 16 * t, 16) == 0,
              "a territory written without its second copy", std::to_string(t));
  return 0;
}
