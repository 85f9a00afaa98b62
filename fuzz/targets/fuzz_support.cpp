// Scratch folders, the machine's power-on state and the finding report for
// the fuzz targets.
#include "fuzz/targets/fuzz_support.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "fenwy/fenwy.h"
#include "platform/dosmem.h"
#include "platform/headless.h"
#include "platform/modex.h"

namespace fuzzsupport {

static void remove_below(const std::string& dir);

namespace {

std::string made_scratch;   // empty until made, and again once removed

void remove_scratch() {
  if (made_scratch.empty()) return;
  remove_below(made_scratch);
  rmdir(made_scratch.c_str());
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
      font.size() != sizeof font_table)
    fail("cannot read the library's font");
  std::memcpy(font_table, font.data(), sizeof font_table);
}

static void remove_below(const std::string& dir) {
  DIR* d = opendir(dir.c_str());
  if (!d) return;
  while (dirent* e = readdir(d)) {
    if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, "..")) continue;
    std::string path = dir + "/" + e->d_name;
    struct stat st;
    if (lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      remove_below(path);
      rmdir(path.c_str());
    } else {
      unlink(path.c_str());
    }
  }
  closedir(d);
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

static void collect(const std::string& dir, const std::string& prefix, std::vector<std::string>* out) {
  DIR* d = opendir(dir.c_str());
  if (!d) return;
  while (dirent* e = readdir(d)) {
    if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, "..")) continue;
    std::string path = dir + "/" + e->d_name;
    struct stat st;
    if (lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
      collect(path, prefix + e->d_name + "/", out);
    else
      out->push_back(prefix + e->d_name);
  }
  closedir(d);
}

std::string list_tree(const std::string& dir) {
  std::vector<std::string> names;
  collect(dir, "", &names);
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
