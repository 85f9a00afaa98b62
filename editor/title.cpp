// The record dialogs' titles, and the window's title: what it says and the
// line on standard error that goes with each write.
#include "editor/title.h"

#include <cstdint>
#include <cstdio>

#include "platform/dos/dosfile.h"
#include "platform/host/host.h"
#include "platform/pc/console.h"

void put_title_name(char* title, int at, const char* name) {
  char* to = title + at;
  do {
    *to++ = *name;
  } while (*name++ != 0);
  for (char* c = title; *c; ++c)
    if (*c >= 'a' && *c <= 'z') *c = char(*c - 'a' + 'A');
}

namespace {

constexpr const char* PROGRAM_NAME = "PLIM Save Game Editor";

WindowTitle current;
std::string save_path;   // as the file layer takes it

std::string file_name(const std::string& path) {
  size_t last = path.find_last_of("/\\");
  return last == std::string::npos ? path : path.substr(last + 1);
}

std::string folder_of(const std::string& path) {
  size_t last = path.find_last_of("/\\");
  return last == std::string::npos ? "." : last == 0 ? path.substr(0, 1) : path.substr(0, last);
}

void show() { host_set_title(compose_window_title(current).c_str()); }

// The title's line on standard error, with the save's full path in place of
// its name.
void tell(const std::string& full_line_end) {
  print_error(printable_text("plimedit: " + dos_full_host_path(save_path.c_str()) + " - " + full_line_end).c_str());
}

}  // namespace

std::string compose_window_title(const WindowTitle& title) {
  std::string text = printable_text(title.name);
  if (!title.flag.empty()) text += " - " + title.flag;
  if (!title.last.empty()) text += " - " + printable_text(title.last);
  if (title.flag.empty() && title.last.empty()) text += std::string(" - ") + PROGRAM_NAME;
  return text;
}

void title_open_save(const char* path) {
  save_path = path;
  current = {.name = file_name(save_path), .flag = {}, .last = {}};
  show();
}

void title_flag_save(const char* flag) {
  current.flag = flag ? flag : "";
  show();
}

void title_tell_saved() {
  uint8_t hour = 0, minute = 0;
  dos_time_of_day(&hour, &minute);
  char when[16];
  std::snprintf(when, sizeof when, "saved %02u:%02u", unsigned(hour), unsigned(minute));
  current.last = when;
  show();
  tell(when);
}

void title_tell_output(const char* output_path) {
  const std::string full = dos_full_host_path(output_path);
  const std::string name = file_name(full), folder = folder_of(full);
  current.last = name + " written to " + dos_home_shortened(folder);
  show();
  tell(name + " written to " + folder);
}

const WindowTitle& window_title() { return current; }
