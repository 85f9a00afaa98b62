// The directory search with DOS wildcards (* and ?) over 8.3 names: host
// names that DOS could not have given are skipped, and the entries come in
// name order so that runs repeat.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/dos/dosfile.h"
#include "platform/dos/dosfile_internal.h"

using namespace dosfile;

namespace {

bool valid_dos_char(unsigned char c) {
  if (c <= 0x20 || c >= 0x7F) return false;
  return std::strchr("\"*+,/:;<=>?[\\]|.", c) == nullptr;
}

// The 11-character form "NAME    EXT" of a host name, false when the name is
// no 8.3 name at all.
bool fcb_name(const char* name, char out[11]) {
  if (std::strlen(name) > 12) return false;
  std::memset(out, ' ', 11);
  const char* dot = std::strchr(name, '.');
  size_t base = dot ? static_cast<size_t>(dot - name) : std::strlen(name);
  if (base == 0 || base > 8) return false;
  for (size_t i = 0; i < base; ++i) {
    if (!valid_dos_char(static_cast<unsigned char>(name[i]))) return false;
    out[i] = upper(name[i]);
  }
  if (dot) {
    const char* ext = dot + 1;
    size_t n = std::strlen(ext);
    if (n > 3) return false;
    for (size_t i = 0; i < n; ++i) {
      if (!valid_dos_char(static_cast<unsigned char>(ext[i]))) return false;
      out[8 + i] = upper(ext[i]);
    }
  }
  return true;
}

// The pattern in the same form: '*' fills the rest of its field with '?',
// characters past a field's width are ignored, as DOS does.
void fcb_pattern(const char* pattern, char out[11]) {
  std::memset(out, ' ', 11);
  const char* p = pattern;
  auto field = [&](int offset, int width) {
    int n = 0;
    while (*p && *p != '.') {
      if (*p == '*') {
        while (n < width) out[offset + n++] = '?';
      } else if (n < width) {
        out[offset + n++] = upper(*p);
      }
      ++p;
    }
  };
  field(0, 8);
  if (*p == '.') {
    ++p;
    field(8, 3);
  }
}

bool fcb_match(const char pattern[11], const char name[11]) {
  for (int i = 0; i < 11; ++i)
    if (pattern[i] != '?' && pattern[i] != name[i]) return false;
  return true;
}

struct Found {
  std::string name;
  uint8_t attributes;
  uint32_t size;
};

struct Search {
  std::vector<Found> entries;
  size_t next = 0;
};

int16_t deliver(DosFind* find) {
  auto* search = static_cast<Search*>(find->state);
  if (!search) return 18;
  if (search->next >= search->entries.size()) {
    dos_find_end(find);
    return 18;
  }
  const Found& f = search->entries[search->next++];
  std::memset(find->name, 0, sizeof find->name);
  std::memcpy(find->name, f.name.data(), std::min(f.name.size(), sizeof find->name - 1));
  find->attributes = f.attributes;
  find->size = f.size;
  return 0;
}

}  // namespace

int16_t dos_find_first(const char* pattern, DosFind* find) {
  if (!find) return 18;
  find->state = nullptr;
  if (!pattern) return 18;
  const char* last = pattern;
  for (const char* p = pattern; *p; ++p)
    if (is_separator(*p)) last = p + 1;
  std::string dir_part(pattern, last);
  std::string dir = dir_part.empty() ? "." : resolve(dir_part.c_str());
  char wanted[11];
  fcb_pattern(last, wanted);

  DIR* d = opendir(dir.c_str());
  if (!d) return 18;
  auto* search = new Search;
  while (dirent* e = readdir(d)) {
    char name[11];
    if (!fcb_name(e->d_name, name) || !fcb_match(wanted, name)) continue;
    struct stat st;
    if (stat(join(dir, e->d_name).c_str(), &st) != 0) continue;
    uint8_t attributes = S_ISDIR(st.st_mode) ? 0x10 : 0x20;
    if (!(st.st_mode & S_IWUSR)) attributes |= 0x01;
    uint32_t size = S_ISREG(st.st_mode)
                        ? static_cast<uint32_t>(std::min<off_t>(st.st_size, UINT32_MAX)) : 0;
    search->entries.push_back({e->d_name, attributes, size});
  }
  closedir(d);
  // Directory order on the host is arbitrary; name order keeps runs repeatable.
  std::sort(search->entries.begin(), search->entries.end(),
            [](const Found& a, const Found& b) { return a.name < b.name; });
  find->state = search;
  return deliver(find);
}

int16_t dos_find_next(DosFind* find) { return find ? deliver(find) : 18; }

void dos_find_end(DosFind* find) {
  if (!find) return;
  delete static_cast<Search*>(find->state);
  find->state = nullptr;
}
