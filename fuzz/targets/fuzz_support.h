// What the fuzz targets share: a private scratch folder for the files a
// target hands to the program, the emulated machine in its power-on state,
// and a check that makes any broken rule a finding.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fuzzsupport {

// The scratch folder, made once per process under $TMPDIR (or /tmp).
const std::string& scratch();
// Puts the emulated PC in its power-on state with a graphics screen up, as
// the program has it while its dialogs run.
void power_on();
// Loads the library's own font into font_table, so that text is drawn as it
// is in the program.
void load_real_font();
// Empties a folder (made when missing); everything in it goes.
void clear_dir(const std::string& dir);
void make_dir(const std::string& dir);
void write_file(const std::string& path, const uint8_t* data, size_t size);
bool read_file(const std::string& path, std::string* bytes);
// Every regular file below dir, as paths relative to it, sorted.
std::string list_tree(const std::string& dir);
std::vector<std::string> list_lines(const std::string& text);

// A finding: prints the reason and aborts, which libFuzzer reports with the
// input that caused it.
[[noreturn]] void fail(const char* what, const std::string& detail = "");
inline void require(bool ok, const char* what, const std::string& detail = "") {
  if (!ok) fail(what, detail);
}

}  // namespace fuzzsupport
