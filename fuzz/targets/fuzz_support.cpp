// Scratch folders, the machine's power-on state and the finding report for
// the fuzz targets.
#include "fuzz/targets/fuzz_support.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

#include "fenwy/fenwy.h"
#include "platform/pc/dosmem.h"
#include "platform/backends/headless/host_headless.h"
#include "platform/pc/modex.h"

namespace fs = std::filesystem;

namespace fuzzsupport {

namespace {

std::string made_scratch;   // empty until made, and again once removed

// The walks take error codes, not exceptions: what cannot be listed or
// removed is passed over, and the checks then see what is left.
void remove_below(const std::string& dir) {
  std::error_code error;
  for (fs::directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) {
    std::error_code ignored;
    fs::remove_all(it->path(), ignored);   // a link goes, not what it points at
  }
}

void remove_scratch() {
  if (made_scratch.empty()) return;
  std::error_code error;
  fs::remove_all(made_scratch, error);
  made_scratch.clear();
}

}  // namespace

const std::string& scratch() {
  static const std::string dir = [] {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/plimfuzz-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back(0);
    if (!mkdtemp(name.data())) fail("cannot make the scratch folder", pattern);
    // libFuzzer ends a timed run through exit(), as does the replay: the
    // folder goes with the process.
    made_scratch = name.data();
    std::atexit(remove_scratch);
    return std::string(name.data());
  }();
  return dir;
}

void power_on() {
  headless::install();
  modex_set_mode(MODEX_320X240, 340, 260, 3);
}

void load_real_font() {
  std::string font;
  if (!read_file(std::string(PLIM_SOURCE_DIR) + "/boxgfx/small.fnt", &font) ||
      font.size() != sizeof fenwy.font_table)
    fail("cannot read the library's font");
  std::memcpy(fenwy.font_table, font.data(), sizeof fenwy.font_table);
}

void make_dir(const std::string& dir) { mkdir(dir.c_str(), 0777); }

void clear_dir(const std::string& dir) {
  make_dir(dir);
  remove_below(dir);
}

void write_file(const std::string& path, const uint8_t* data, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  if (!out) fail("cannot write a scratch file", path);
}

bool read_file(const std::string& path, std::string* bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

std::string list_tree(const std::string& dir) {
  std::vector<std::string> names;
  std::error_code error;
  for (fs::recursive_directory_iterator it(dir, error), end; !error && it != end; it.increment(error))
    if (!fs::is_directory(it->symlink_status()))
      names.push_back(it->path().lexically_relative(dir).string());
  std::sort(names.begin(), names.end());
  std::string text;
  for (const auto& n : names) text += n + "\n";
  return text;
}

std::vector<std::string> list_lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  return lines;
}

void fail(const char* what, const std::string& detail) {
  std::fprintf(stderr, "FINDING: %s%s%s\n", what, detail.empty() ? "" : ": ", detail.c_str());
  // The input is kept as the finding's artifact; the scratch copies of it are not needed.
  remove_scratch();
  std::abort();
}

}  // namespace fuzzsupport
