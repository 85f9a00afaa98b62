// The folders' names folded to one case, for the name search: each folder is
// read once and its listing kept, so that a batch of new files (whose names
// always miss an exact lookup) costs one reading of its folder rather than
// one per file. A listing stays in use while the folder's modification time
// is the one it was read at (and was not read in the same moment as a
// change); the file layer's own creates and renames add their name and take
// the new time, so they never make it stale.
#include <dirent.h>
#include <sys/stat.h>
#include <time.h>

#include <map>
#include <string>
#include <vector>

#include "platform/dos/dosfile_internal.h"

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
  bool racy = false;                           // read too soon after a change to be kept
};
std::vector<Listing> listings;

bool same_time(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

int64_t nanoseconds(const struct timespec& t) { return int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec; }

// A folder's time comes from the coarse clock, which ticks every few
// milliseconds, so a change made in the tick of a reading leaves the time as
// it was. A listing read in the tick of the folder's last change is used once
// and read again at the next lookup. Where there is no coarse clock (the web
// edition's runtime has none), no tick can be told apart and every listing
// is read again at its next lookup.
bool changed_this_tick(const struct timespec& changed) {
  struct timespec now;
  if (clock_gettime(CLOCK_REALTIME_COARSE, &now) != 0) return true;
  return nanoseconds(changed) >= nanoseconds(now);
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
  if (!listing || listing->racy || !same_time(listing->changed, st.st_mtim)) {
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
    listing->racy = changed_this_tick(st.st_mtim);
  }
  auto found = listing->names.find(folded(name));
  return found == listing->names.end() ? nullptr : &found->second;
}

namespace {

void split(const std::string& host_path, std::string* folder, std::string* name) {
  size_t slash = host_path.rfind('/');
  *folder = slash == std::string::npos ? "." : slash == 0 ? "/" : host_path.substr(0, slash);
  *name = slash == std::string::npos ? host_path : host_path.substr(slash + 1);
}

}  // namespace

struct timespec folder_time(const std::string& host_path) {
  std::string folder, name;
  split(host_path, &folder, &name);
  struct stat st;
  return stat(folder.c_str(), &st) == 0 ? st.st_mtim : timespec{-1, 0};
}

void note_created(const std::string& host_path, const struct timespec& before, bool add) {
  std::string folder, name;
  split(host_path, &folder, &name);
  struct stat st;
  if (stat(folder.c_str(), &st) != 0) return;
  Listing* listing = listing_of(st);
  // Only a listing that was current up to the change is kept current by it;
  // any other change since it was read makes it be read again. (A change by
  // another program in the very tick of this one goes unseen until the
  // folder changes again: a name it made in another case is then not
  // matched, so a new file of this layer stands beside it and replaces
  // nothing.)
  if (!listing || !same_time(listing->changed, before)) return;
  if (add) add_name(*listing, name);
  listing->changed = st.st_mtim;
  listing->racy = false;
}

}  // namespace dosfile
