// Folder lists and the recent list (see save_list.h).
#include "records/save_list.h"

#include <algorithm>
#include <ctime>

#include "platform/dos/dosfile.h"
#include "platform/dos/dosfile_list.h"
#include "platform/host/host_file.h"
#include "records/journal.h"

namespace {

// Gathers the entries a player can choose a save from, out of a folder or out of the recent list.
// Files from both sources go through save_entry, which weighs the length first and the content
// after it, so both follow one rule. The recent list is a text file of paths that recent_paths_in
// parses for reading and for updating alike. Reading it passes over paths that no longer lead to a
// save, but only note_recent_save writes the file.
constexpr size_t RECENT_FILE_LIMIT = 64 * 1024;
// The state folder and the list are the user's alone, as the journals are.
constexpr unsigned RECENT_FOLDER_MODE = 0700, RECENT_FILE_MODE = 0600;

std::string joined(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

bool save_entry(const std::string& path, const DosEntry& found, SaveListKind kind, SaveListEntry* entry) {
  // A length no save has settles it before the file is opened at all (a
  // folder of thousands of files, or one whose files never end).
  if (found.folder || found.size < SAVE_LENGTHS.first || found.size > SAVE_LENGTHS.last) return false;
  // Filled in before the content is known, so the entry is good only when true comes back.
  entry->kind = kind;
  entry->name = found.name;
  entry->path = path;
  entry->modified = found.modified;
  return read_save_summary(path.c_str(), &entry->summary) && entry->summary.kind == SAVE_KIND_SAVE;
}

// Keeps the order of the lines, newest first. Empty lines, relative paths and repeats are skipped
// and do not count towards RECENT_LIMIT.
std::vector<std::string> recent_paths_in(const std::string& text) {
  std::vector<std::string> paths;
  size_t start = 0;
  while (start < text.size() && paths.size() < RECENT_LIMIT) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line[0] == '/' && std::find(paths.begin(), paths.end(), line) == paths.end())
      paths.push_back(line);
    start = end + 1;
  }
  return paths;
}

// The list file's text, "" when there is none.
std::string recent_text(const std::string& file) {
  std::string text;
  // A failed read counts as an empty list, so the next note_recent_save begins a new one.
  if (file.empty() || !host_read_file(file.c_str(), RECENT_FILE_LIMIT, &text).ok()) return "";
  return text;
}

}  // namespace

// "/saves/a.sav" is cut to "/saves", "/a.sav" to "/", and a bare "a.sav" stands for the current
// folder; a backslash divides as well.
std::string folder_of_path(const std::string& path) {
  size_t slash = path.find_last_of("/\\");
  if (slash == std::string::npos) return dos_full_path(".");
  return dos_full_path(slash == 0 ? "/" : path.substr(0, slash).c_str());
}

bool list_save_folder(const std::string& folder, std::vector<SaveListEntry>* entries) {
  entries->clear();
  std::string whole = dos_full_path(folder.c_str());
  std::vector<DosEntry> found;
  if (whole.empty() || !dos_list_folder(whole.c_str(), &found)) return false;
  if (whole != "/") {
    SaveListEntry parent;
    parent.kind = LIST_PARENT;
    parent.name = "..";
    parent.path = folder_of_path(whole);
    entries->push_back(parent);
  }
  // Two passes over the same listing put the subfolders before the files.
  for (const DosEntry& e : found) {
    if (!e.folder || e.name[0] == '.') continue;
    SaveListEntry sub;
    sub.kind = LIST_FOLDER;
    sub.name = e.name;
    sub.path = joined(whole, e.name);
    sub.modified = e.modified;
    entries->push_back(sub);
  }
  for (const DosEntry& e : found) {
    if (e.folder || e.name[0] == '.') continue;
    SaveListEntry save;
    if (save_entry(joined(whole, e.name), e, LIST_SAVE, &save)) entries->push_back(save);
  }
  return true;
}

std::string recent_file_path() {
  std::string folder;
  if (journal_folder(&folder) != JOURNAL_OK) return "";
  return joined(folder, RECENT_FILE_NAME);
}

std::vector<SaveListEntry> recent_saves() {
  std::vector<SaveListEntry> saves;
  for (const std::string& path : recent_paths_in(recent_text(recent_file_path()))) {
    DosEntry found;
    SaveListEntry entry;
    if (dos_entry_at(path.c_str(), &found) && save_entry(path, found, LIST_RECENT, &entry)) saves.push_back(entry);
  }
  return saves;
}

bool note_recent_save(const std::string& save_path) {
  std::string whole = dos_full_path(save_path.c_str());
  std::string folder;
  if (whole.empty() || journal_folder(&folder) != JOURNAL_OK) return false;
  std::string file = joined(folder, RECENT_FILE_NAME);
  std::string was = recent_text(file);
  std::vector<std::string> paths = recent_paths_in(was);
  // Taken out before it goes in first, so a reopened save moves up instead of standing there
  // twice. A new path on a full list of ten makes eleven, and the resize drops the oldest.
  paths.erase(std::remove(paths.begin(), paths.end(), whole), paths.end());
  paths.insert(paths.begin(), whole);
  if (paths.size() > RECENT_LIMIT) paths.resize(RECENT_LIMIT);
  std::string text;
  // One line is one path, so a path with a newline in it would be read back in pieces; it is left
  // out.
  for (const std::string& path : paths)
    if (path.find('\n') == std::string::npos) text += path + "\n";
  // The save opened again, as most runs open it, leaves the list as it was:
  // no write of the state folder at start.
  if (text == was) return true;
  return host_make_folders(folder, RECENT_FOLDER_MODE).ok() && host_write_file(file, text, RECENT_FILE_MODE).ok();
}

// The "?" stays when localtime has no answer for the time.
std::string list_time_text(int64_t seconds) {
  std::time_t t = std::time_t(seconds);
  const std::tm* local = std::localtime(&t);
  char text[32] = "?";
  if (local) std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", local);
  return text;
}
