// What a save looks like at a glance, for the save browser and plimtool
// list and preview: who owns each territory, each knight's gold and army,
// whether plimtool check would find it odd, and the owners map, a picture
// that the browser shows and plimtool writes as PNG from the very same
// function, so that the two never differ by a pixel.
//
// The map is the editor's own picture (plimgfx/map_x180.pcx), whose colour
// 200 + t paints territory t. The owners map repaints it in colours of the
// power-on palette's first sixteen, which no picture's palette replaces, so
// it reads the same on any screen.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "records/layout.h"
#include "records/save_kind.h"

struct SaveSummary {
  uint64_t length = 0;
  SaveKind kind = SAVE_KIND_SAVE;
  // plimtool check would report a problem: too short for the records, an
  // owner or a territory field out of range, or a territory whose two copies
  // differ.
  bool odd = false;
  TerritoryRecord territories[TERRITORY_COUNT] = {};
  KnightRecord knights[LAST_KNIGHT + 1] = {};   // 1..5, as the knight dialog shows them
  // Knights, footmen, bowmen and catapults together.
  int32_t army(int16_t n) const;
};

// Reads the save at path (read-only) as the dialogs would: through
// read_territory and read_knight. False, with errno's reason, when it cannot be opened.
bool read_save_summary(const char* path, SaveSummary* summary);

// ---- The owners map ---------------------------------------------------------------
constexpr const char* MAP_PICTURE_PATH = "plimgfx\\map_x180.pcx";
constexpr uint8_t MAP_FIRST_TERRITORY_COLOUR = 200;
constexpr uint16_t OWNERS_MAP_MAX_WIDTH = 320, OWNERS_MAP_MAX_HEIGHT = 240;

struct MapPicture {
  uint16_t width = 0, height = 0;
  std::vector<uint8_t> pixels;           // width * height colour indices, top row first
};
// Reads the map (one of the program's own data files, so the installed copy
// serves too); false when it is missing, damaged, or larger than the owners
// map may be.
bool load_map_picture(MapPicture* map);

// The colours, of the power-on palette: each owner's (index 0 "None", then
// knights 1..5), the map's lines, what lies outside every territory, and a
// territory that a comparison finds the same in both saves.
inline constexpr uint8_t OWNER_COLOURS[LAST_KNIGHT + 1] = {15, 4, 1, 2, 14, 5};
constexpr uint8_t OWNERS_MAP_LINES = 0;
constexpr uint8_t OWNERS_MAP_OUTSIDE = 7;
constexpr uint8_t OWNERS_MAP_SAME = 8;
constexpr uint8_t OWNERS_MAP_COLOURS = 16;  // every index used is below this

// The colour of an owner word: -1..4 by OWNER_COLOURS, anything else as "None".
uint8_t owner_colour(int16_t owner);
// True when territory t's record differs between the two saves.
bool territory_differs(const SaveSummary& a, const SaveSummary& b, int16_t t);

// Paints the owners map into out (map.width x map.height pixels, stride
// bytes apart): each territory in its owner's colour in save; with compare,
// a territory that both hold alike in OWNERS_MAP_SAME instead, so that only
// the ones that differ keep a colour.
void render_owners_map(const MapPicture& map, const SaveSummary& save, const SaveSummary* compare, uint8_t* out,
                       uint16_t stride);
