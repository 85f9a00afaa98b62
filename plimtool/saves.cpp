// plimtool list and preview: the saves of a folder as the save browser
// lists them, and the owners map it previews, written as PNG. Both come from
// the records layer's lists and map (records/save_list.h,
// records/save_preview.h), so the tool and the browser never disagree.
#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/pc/vga.h"
#include "plimtool/save.h"
#include "plimtool/tool.h"
#include "records/save_list.h"
#include "records/save_preview.h"

namespace plimtool {

namespace {

using Json = nlohmann::ordered_json;

// Territories held, by owner: "none" and the five knights.
void count_owners(const SaveSummary& save, int counts[LAST_KNIGHT + 1]) {
  // Slot 0 collects the territories no knight holds, and slots 1 to 5 go by knight number. The
  // caller's array arrives uninitialised, so it is cleared before the counting adds to it.
  for (int n = 0; n <= LAST_KNIGHT; ++n) counts[n] = 0;
  // A stored owner is one less than its knight's number: owner 0 adds to slot 1. A word outside
  // the owner range is counted in slot 0 with the unowned, so it never serves as an index.
  for (const TerritoryRecord& t : save.territories)
    ++counts[t.owner >= OWNER_NONE && t.owner <= LAST_OWNER ? t.owner + 1 : 0];
}

Json save_json(const SaveListEntry& e) {
  int counts[LAST_KNIGHT + 1];
  count_owners(e.summary, counts);
  Json territories = Json::object(), gold = Json::object();
  for (int16_t n = FIRST_KNIGHT; n <= LAST_KNIGHT; ++n) {
    territories[name_key(owner_names[n])] = counts[n];
    gold[name_key(owner_names[n])] = e.summary.knights[n].gold;
  }
  // The ordered JSON type keeps insertion order, so "none" follows the knights, as it does in the
  // text listing.
  territories["none"] = counts[0];
  return Json{{"name", e.name},       {"path", e.path},         {"modified", list_time_text(e.modified)},
              {"modified_unix", e.modified}, {"odd", e.summary.odd}, {"territories", territories},
              {"gold", gold}};
}

void print_save(const SaveListEntry& e) {
  int counts[LAST_KNIGHT + 1];
  count_owners(e.summary, counts);
  std::string owners, gold;
  for (int16_t n = FIRST_KNIGHT; n <= LAST_KNIGHT; ++n) {
    std::string key = name_key(owner_names[n]);
    owners += " " + key + " " + std::to_string(counts[n]);
    gold += " " + key + " " + std::to_string(e.summary.knights[n].gold);
  }
  owners += " none " + std::to_string(counts[0]);
  std::fprintf(out_stream, "%s  %s%s\n  territories:%s\n  gold:%s\n", printable(e.name).c_str(),
               list_time_text(e.modified).c_str(), e.summary.odd ? "  (odd: see plimtool check)" : "",
               owners.c_str(), gold.c_str());
}

// On false the failure has already been reported and *status holds the exit status, so the caller
// only has to return it.
bool read_summary(const std::string& save, SaveSummary* summary, int* status) {
  if (read_save_summary(save.c_str(), summary)) return true;
  *status = fail(EXIT_FILE, save, std::string("cannot be read: ") + std::strerror(errno));
  return false;
}

}  // namespace

int list(const std::string& folder, bool json) {
  std::vector<SaveListEntry> entries;
  if (!list_save_folder(folder, &entries))
    return fail(EXIT_FILE, folder, std::string("cannot be listed: ") + std::strerror(errno));
  // Starting from an explicit array makes a folder without saves print [] where a default Json
  // would print null.
  Json saves = Json::array();
  for (const SaveListEntry& e : entries) {
    if (e.kind != LIST_SAVE) continue;
    if (json)
      saves.push_back(save_json(e));
    else
      print_save(e);
  }
  if (json) std::fprintf(out_stream, "%s\n", saves.dump(2).c_str());
  return EXIT_OK;
}

int preview(const std::string& save, const std::string& out, const std::string& compare, bool force) {
  SaveSummary summary, other;
  int status = EXIT_OK;
  // Both saves and the map are read before anything is written, so a failure up to there leaves
  // out untouched.
  if (!read_summary(save, &summary, &status)) return status;
  if (!compare.empty() && !read_summary(compare, &other, &status)) return status;
  MapPicture map;
  if (!load_map_picture(&map)) return fail(EXIT_FILE, MAP_PICTURE_PATH, "missing or damaged (the map is the program's own data)");
  // One byte per pixel, a palette index, with rows map.width apart; the renderer and the PNG
  // writer below must be given that same row width. The cast makes the product a size_t rather
  // than an int.
  std::vector<uint8_t> pixels(size_t(map.width) * map.height);
  render_owners_map(map, summary, compare.empty() ? nullptr : &other, pixels.data(), map.width);
  // The preview's colours are the power-on palette's, as the browser shows them.
  uint8_t dac[768], palette[3 * OWNERS_MAP_COLOURS];
  vga::default_palette(dac);
  // VGA palette components have six bits and the PNG needs eight. Only the map's own colours are
  // converted, three components each, out of the 256 entries in dac.
  for (int i = 0; i < 3 * OWNERS_MAP_COLOURS; ++i) palette[i] = vga::to_8bit(dac[i]);
  std::string bytes, reason;
  if (!indexed_png(palette, OWNERS_MAP_COLOURS, pixels.data(), map.width, map.height, false, &bytes))
    return fail(EXIT_FILE, out, "the PNG could not be made");
  if (!write_output(out, bytes, force, &reason)) return fail(EXIT_FILE, out, reason);
  return EXIT_OK;
}

}  // namespace plimtool
