// The folders' names folded to one case, for the name search: each folder is
// read once and its listing kept, so that a batch of new files (whose names
// always miss an exact lookup) costs one reading of its folder rather than
// one per file. A listing stays in use while the folder's modification time
// is the one it was read at; the file layer's own creates and renames add
// their name and take the new time, so they never make it stale.
#include <dirent.h>
#include <sys/stat.h>

#include <map>
#include <string>
#include <vector>

#include "platform/dosfile_internal.h"

namespace dosfile {

namespace {

// A handful of folders are in use at once (the game's, an output folder, the
// data folders); past this many the oldest listing is dropped.
constexpr size_t LISTINGS_KEPT = 16;

struct Listing {
  dev_t device;
  ino_t inode;
  struct timespec changed;
  std::map<std::string, std::string> names;   // folded -> first in name order
};
std::vector<Listing> listings;

bool same_time(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

void add_name(Listing& listing, const std::string& name) {
  auto [at, added] = listing.names.emplace(folded(name), name);
  if (!added && name < at->second) at->second = name;
}

Listing* listing_of(const struct stat& folder) {
  for (Listing& listing : listings)
    if (listing.device == folder.st_dev && listing.inode == folder.st_ino) return &listing;
  return nullptr;
}

}  // namespace

const std::string* folded_name(const std::string& dir, const std::string& name) {
  const char* folder = dir.empty() ? "." : dir.c_str();
  struct stat st;
  if (stat(folder, &st) != 0 || !S_ISDIR(st.st_mode)) return nullptr;
  Listing* listing = listing_of(st);
  if (!listing || !same_time(listing->changed, st.st_mtim)) {
    // The time is the one from before the reading, so that a change made
    // while the folder is read is seen at the next lookup.
    DIR* d = opendir(folder);
    if (!d) return nullptr;
    if (!listing) {
      if (listings.size() >= LISTINGS_KEPT) listings.erase(listings.begin());
      listing = &listings.emplace_back(Listing{st.st_dev, st.st_ino, st.st_mtim, {}});
    }
    listing->changed = st.st_mtim;
    listing->names.clear();
    while (dirent* e = readdir(d)) add_name(*listing, e->d_name);
    closedir(d);
  }
  auto found = listing->names.find(folded(name));
  return found == listing->names.end() ? nullptr : &found->second;
}

void note_created(const std::string& host_path) {
  size_t slash = host_path.rfind('/');
  std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : host_path.substr(0, slash);
  std::string name = slash == std::string::npos ? host_path : host_path.substr(slash + 1);
  struct stat st;
  if (stat(folder.c_str(), &st) != 0) return;
  Listing* listing = listing_of(st);
  if (!listing) return;
  add_name(*listing, name);
  listing->changed = st.st_mtim;
}

}  // namespace dosfile
