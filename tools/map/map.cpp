// Builds plimgfx/map_x180.pcx, the main screen's map of Great Britain, from
// the coastline in coast.txt and the towns in towns.txt.
//
// The coast is projected as the national grid does (a transverse Mercator
// about 2 degrees west), scaled to fill the room the main screen gives the
// map, and filled. The mainland is shared out among the eighteen territories,
// each pixel to its nearest town or seed; a piece of a territory cut off from
// the rest (across an estuary, say) goes to the neighbour it touches most, so
// every territory is one region. Territory t is painted in colour 200 + t, and
// nothing else on the map uses 200..217: borders, the shore line and islands
// have colours of their own, and the sea is colour 0 so that the
// dialog body shows through.
//
//   plim_map [--draft] PALETTE COAST TOWNS OUT.pcx
//
// The tool refuses to write a map that breaks any of those rules; --draft
// writes it all the same, to look at while the tables are being worked on.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/art_common/art.h"

namespace {

// Room for the map on the main screen: from (10, 31) to (159, 227).
constexpr int MAX_WIDTH = 150;
constexpr int MAX_HEIGHT = 197;
constexpr int TERRITORIES = 18;
constexpr int FIRST_TERRITORY_COLOUR = 200;
constexpr int MIN_TERRITORY_PIXELS = 100;
constexpr double MIN_NEIGHBOUR_DISTANCE = 80;   // see colour_distance

constexpr double PI = 3.14159265358979323846;
constexpr double EARTH_RADIUS_KM = 6371.0;
constexpr double CENTRAL_LONGITUDE = -2.0;
constexpr double ORIGIN_LATITUDE = 49.0;

struct Point {
  double x = 0, y = 0;   // kilometres east and north
};

Point project(double lon, double lat) {
  double dl = (lon - CENTRAL_LONGITUDE) * PI / 180.0;
  double phi = lat * PI / 180.0;
  double b = std::cos(phi) * std::sin(dl);
  Point p;
  p.x = EARTH_RADIUS_KM * std::atanh(b);
  p.y = EARTH_RADIUS_KM * (std::atan2(std::tan(phi), std::cos(dl)) - ORIGIN_LATITUDE * PI / 180.0);
  return p;
}

struct Shape {
  std::string name;
  bool mainland = false;
  std::vector<Point> points;
};

struct Seed {
  int territory = 0;
  Point at;
  bool town = false;
  std::string name;
};

bool load_coast(const std::string& path, std::vector<Shape>& shapes) {
  std::vector<art::Line> lines;
  if (!art::read_lines(path, lines)) return false;
  for (const art::Line& line : lines) {
    const auto& w = line.words;
    if (w[0] == "shape") {
      if (w.size() != 3 || (w[2] != "mainland" && w[2] != "island")) {
        std::fprintf(stderr, "%s:%d: expected: shape NAME mainland|island\n", path.c_str(), line.number);
        return false;
      }
      shapes.push_back({w[1], w[2] == "mainland", {}});
      continue;
    }
    double lon = 0, lat = 0;
    if (shapes.empty() || w.size() != 2 || !art::parse_number(w[0], lon) || !art::parse_number(w[1], lat) ||
        lon < -10 || lon > 5 || lat < 49 || lat > 61) {
      std::fprintf(stderr, "%s:%d: expected: LON LAT inside a shape\n", path.c_str(), line.number);
      return false;
    }
    shapes.back().points.push_back(project(lon, lat));
  }
  for (const Shape& s : shapes)
    if (s.points.size() < 3) {
      std::fprintf(stderr, "%s: shape %s has fewer than 3 points\n", path.c_str(), s.name.c_str());
      return false;
    }
  return true;
}

bool load_towns(const std::string& path, std::vector<Seed>& seeds) {
  std::vector<art::Line> lines;
  if (!art::read_lines(path, lines)) return false;
  std::vector<int> towns(TERRITORIES, 0);
  for (const art::Line& line : lines) {
    const auto& w = line.words;
    Seed seed;
    double lon = 0, lat = 0;
    if ((w[0] != "town" && w[0] != "seed") || w.size() != 5 || !art::parse_int(w[1], seed.territory) ||
        seed.territory < 0 || seed.territory >= TERRITORIES || !art::parse_number(w[2], lon) ||
        !art::parse_number(w[3], lat)) {
      std::fprintf(stderr, "%s:%d: expected: town|seed T LON LAT NAME\n", path.c_str(), line.number);
      return false;
    }
    seed.town = w[0] == "town";
    seed.at = project(lon, lat);
    seed.name = w[4];
    if (seed.town) ++towns[static_cast<size_t>(seed.territory)];
    seeds.push_back(seed);
  }
  for (int t = 0; t < TERRITORIES; ++t)
    if (towns[static_cast<size_t>(t)] != 1) {
      std::fprintf(stderr, "%s: territory %d needs exactly one town\n", path.c_str(), t);
      return false;
    }
  return true;
}

// Pixel labels while the map is put together.
constexpr int SEA = -1;
constexpr int ISLAND = -2;
constexpr int BORDER = -3;

struct Grid {
  int width = 0, height = 0;
  std::vector<int> cells;
  int& at(int x, int y) { return cells[static_cast<size_t>(y * width + x)]; }
  int at(int x, int y) const { return cells[static_cast<size_t>(y * width + x)]; }
  bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
};

struct Frame {
  double left = 0, top = 0, scale = 1;   // km of the picture's corner, pixels per km
  int margin = 1;
  Point centre_of(int x, int y) const {
    return {left + (x + 0.5 - margin) / scale, top - (y + 0.5 - margin) / scale};
  }
  double px(const Point& p) const { return (p.x - left) * scale + margin; }
  double py(const Point& p) const { return (top - p.y) * scale + margin; }
};

// Fills the pixels whose centres lie inside the outline (even-odd rule).
void fill_shape(const Shape& shape, const Frame& frame, Grid& mask, int value) {
  size_t n = shape.points.size();
  for (int y = 0; y < mask.height; ++y) {
    double cy = y + 0.5;
    std::vector<double> crossings;
    for (size_t i = 0; i < n; ++i) {
      const Point& a = shape.points[i];
      const Point& b = shape.points[(i + 1) % n];
      double ay = frame.py(a), by = frame.py(b);
      if ((ay <= cy) == (by <= cy)) continue;
      double ax = frame.px(a), bx = frame.px(b);
      crossings.push_back(ax + (cy - ay) * (bx - ax) / (by - ay));
    }
    std::sort(crossings.begin(), crossings.end());
    for (size_t i = 0; i + 1 < crossings.size(); i += 2)
      for (int x = 0; x < mask.width; ++x) {
        double cx = x + 0.5;
        if (cx >= crossings[i] && cx < crossings[i + 1]) mask.at(x, y) = value;
      }
  }
}

const int DX4[4] = {1, -1, 0, 0};
const int DY4[4] = {0, 0, 1, -1};

// The 4-connected pieces of label `label`, each a list of pixel indices.
std::vector<std::vector<int>> pieces_of(const Grid& grid, int label) {
  std::vector<std::vector<int>> pieces;
  std::vector<char> seen(grid.cells.size(), 0);
  for (int start = 0; start < static_cast<int>(grid.cells.size()); ++start) {
    if (seen[static_cast<size_t>(start)] || grid.cells[static_cast<size_t>(start)] != label) continue;
    std::vector<int> piece{start};
    seen[static_cast<size_t>(start)] = 1;
    for (size_t k = 0; k < piece.size(); ++k) {
      int x = piece[k] % grid.width, y = piece[k] / grid.width;
      for (int d = 0; d < 4; ++d) {
        int nx = x + DX4[d], ny = y + DY4[d];
        if (!grid.inside(nx, ny)) continue;
        int ni = ny * grid.width + nx;
        if (seen[static_cast<size_t>(ni)] || grid.cells[static_cast<size_t>(ni)] != label) continue;
        seen[static_cast<size_t>(ni)] = 1;
        piece.push_back(ni);
      }
    }
    pieces.push_back(std::move(piece));
  }
  return pieces;
}

// The town's pixel, or the nearest mainland pixel to it when the town stands
// on a shore that the map shows as sea.
int town_pixel(const Grid& grid, const Frame& frame, const Point& town, bool territory_only) {
  int best = -1;
  double best_d = 1e18;
  double tx = frame.px(town), ty = frame.py(town);
  for (int y = 0; y < grid.height; ++y)
    for (int x = 0; x < grid.width; ++x) {
      int v = grid.at(x, y);
      if (territory_only ? v < 0 : v == SEA) continue;
      double d = (x + 0.5 - tx) * (x + 0.5 - tx) + (y + 0.5 - ty) * (y + 0.5 - ty);
      if (d < best_d) {
        best_d = d;
        best = y * grid.width + x;
      }
    }
  return best;
}

// Gives every piece of a territory but the one holding its town to the
// neighbour that it shares the longest edge with; a piece with no territory
// beside it becomes island. Repeats until each territory is one piece.
void join_territories(Grid& grid, const std::vector<int>& town_cells) {
  for (bool changed = true; changed;) {
    changed = false;
    for (int t = 0; t < TERRITORIES; ++t) {
      auto pieces = pieces_of(grid, t);
      for (auto& piece : pieces) {
        if (std::find(piece.begin(), piece.end(), town_cells[static_cast<size_t>(t)]) != piece.end()) continue;
        std::vector<int> edge(TERRITORIES, 0);
        for (int i : piece) {
          int x = i % grid.width, y = i / grid.width;
          for (int d = 0; d < 4; ++d) {
            int nx = x + DX4[d], ny = y + DY4[d];
            if (!grid.inside(nx, ny)) continue;
            int v = grid.at(nx, ny);
            if (v >= 0 && v != t) ++edge[static_cast<size_t>(v)];
          }
        }
        int to = static_cast<int>(std::max_element(edge.begin(), edge.end()) - edge.begin());
        if (edge[static_cast<size_t>(to)] == 0) to = ISLAND;
        for (int i : piece) grid.cells[static_cast<size_t>(i)] = to;
        changed = true;
      }
    }
  }
}

// A sea pixel beside the land gets the shore colour only where the sea is
// open: in a firth or an estuary a few pixels wide a shore line on both banks
// would fill the water, so there the land meets the sea unlined.
bool is_open_shore(const Grid& grid, int x, int y) {
  constexpr int CHANNEL = 2;   // land this close across the water makes a channel
  bool beside_land = false;
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx) {
      if ((dx == 0 && dy == 0) || !grid.inside(x + dx, y + dy) || grid.at(x + dx, y + dy) == SEA) continue;
      beside_land = true;
      for (int k = 1; k <= CHANNEL; ++k)
        if (grid.inside(x - k * dx, y - k * dy) && grid.at(x - k * dx, y - k * dy) != SEA) return false;
    }
  return beside_land;
}

// How far apart two colours look: the "red mean" weighting of the RGB
// distance, which follows the eye closely enough to tell look-alikes apart.
double colour_distance(const art::Palette& palette, int a, int b) {
  auto c = [&](int index, int k) { return static_cast<double>(palette.rgb8[static_cast<size_t>(index * 3 + k)]); };
  double red_mean = (c(a, 0) + c(b, 0)) / 2;
  double dr = c(a, 0) - c(b, 0), dg = c(a, 1) - c(b, 1), db = c(a, 2) - c(b, 2);
  return std::sqrt((2 + red_mean / 256) * dr * dr + 4 * dg * dg + (2 + (255 - red_mean) / 256) * db * db);
}

}  // namespace

int main(int argc, char** argv) {
  bool draft = argc > 1 && std::string(argv[1]) == "--draft";
  if (draft) {
    --argc;
    ++argv;
  }
  if (!toolkit::has_arguments(argc, 4, "plim_map [--draft] PALETTE COAST TOWNS OUT.pcx")) return toolkit::TOOL_FAILED;
  art::Palette palette;
  std::vector<Shape> shapes;
  std::vector<Seed> seeds;
  if (!art::load_palette(argv[1], palette) || !load_coast(argv[2], shapes) || !load_towns(argv[3], seeds))
    return toolkit::TOOL_FAILED;
  int colour_border = palette.lookup("border"), colour_coast = palette.lookup("coast");
  int colour_island = palette.lookup("island");
  if (colour_border < 0 || colour_coast < 0 || colour_island < 0) {
    std::fprintf(stderr, "the palette needs the colours border, coast and island\n");
    return toolkit::TOOL_FAILED;
  }

  // Scale the whole coast to the room, keeping a pixel round it for the shore.
  Frame frame;
  double x0 = 1e18, x1 = -1e18, y0 = 1e18, y1 = -1e18;
  for (const Shape& s : shapes)
    for (const Point& p : s.points) {
      x0 = std::min(x0, p.x);
      x1 = std::max(x1, p.x);
      y0 = std::min(y0, p.y);
      y1 = std::max(y1, p.y);
    }
  frame.scale = std::min((MAX_WIDTH - 2 * frame.margin) / (x1 - x0), (MAX_HEIGHT - 2 * frame.margin) / (y1 - y0));
  frame.top = y1;
  Grid grid;
  // The picture is as wide as the room, the country centred in it, so that
  // it stands midway between the screen's edge and the portraits.
  grid.width = MAX_WIDTH;
  grid.height = std::min(MAX_HEIGHT, static_cast<int>(std::ceil((y1 - y0) * frame.scale)) + 2 * frame.margin);
  frame.left = (x0 + x1) / 2 - (MAX_WIDTH / 2.0 - frame.margin) / frame.scale;
  grid.cells.assign(static_cast<size_t>(grid.width * grid.height), SEA);

  Grid mainland = grid, islands = grid;
  for (const Shape& s : shapes) {
    Grid mask = grid;
    fill_shape(s, frame, mask, 0);
    Grid& into = s.mainland ? mainland : islands;
    for (size_t i = 0; i < mask.cells.size(); ++i)
      if (mask.cells[i] == 0) into.cells[i] = 0;
  }

  // Each mainland pixel to its nearest town or seed.
  for (int y = 0; y < grid.height; ++y)
    for (int x = 0; x < grid.width; ++x) {
      if (mainland.at(x, y) == 0) {
        Point c = frame.centre_of(x, y);
        double best = 1e18;
        for (const Seed& s : seeds) {
          double d = std::hypot(c.x - s.at.x, c.y - s.at.y);
          if (d < best) {
            best = d;
            grid.at(x, y) = s.territory;
          }
        }
      } else if (islands.at(x, y) == 0) {
        grid.at(x, y) = ISLAND;
      }
    }

  bool ok = true;
  std::vector<int> town_cells(TERRITORIES, -1);
  for (const Seed& s : seeds)
    if (s.town) town_cells[static_cast<size_t>(s.territory)] = town_pixel(grid, frame, s.at, false);
  for (int t = 0; t < TERRITORIES; ++t)
    if (grid.cells[static_cast<size_t>(town_cells[static_cast<size_t>(t)])] != t) {
      std::fprintf(stderr, "the town of territory %d lies in territory %d\n", t,
                   grid.cells[static_cast<size_t>(town_cells[static_cast<size_t>(t)])]);
      ok = false;
    }
  join_territories(grid, town_cells);

  // Which territories meet, for the colour check below.
  std::vector<std::vector<char>> meets(TERRITORIES, std::vector<char>(TERRITORIES, 0));
  for (int y = 0; y < grid.height; ++y)
    for (int x = 0; x < grid.width; ++x)
      for (int d = 0; d < 4; d += 2) {
        int nx = x + (d == 0), ny = y + (d == 2);
        if (!grid.inside(nx, ny)) continue;
        int a = grid.at(x, y), b = grid.at(nx, ny);
        if (a >= 0 && b >= 0 && a != b) meets[static_cast<size_t>(a)][static_cast<size_t>(b)] =
            meets[static_cast<size_t>(b)][static_cast<size_t>(a)] = 1;
      }

  // A one-pixel border wherever two regions of land meet: on the upper or
  // left one of the two.
  Grid labels = grid;
  for (int y = 0; y < grid.height; ++y)
    for (int x = 0; x < grid.width; ++x) {
      int v = labels.at(x, y);
      if (v == SEA) continue;
      bool edge = false;
      if (x + 1 < grid.width && labels.at(x + 1, y) != SEA && labels.at(x + 1, y) != v) edge = true;
      if (y + 1 < grid.height && labels.at(x, y + 1) != SEA && labels.at(x, y + 1) != v) edge = true;
      if (edge) grid.at(x, y) = BORDER;
    }
  // A border can cut a sliver off a territory where it is narrow: such a
  // sliver becomes border too.
  for (int t = 0; t < TERRITORIES; ++t) {
    auto pieces = pieces_of(grid, t);
    size_t keep = 0;
    for (size_t k = 0; k < pieces.size(); ++k)
      if (pieces[k].size() > pieces[keep].size()) keep = k;
    for (size_t k = 0; k < pieces.size(); ++k)
      if (k != keep) {
        if (pieces[k].size() > 8) {
          std::fprintf(stderr, "a border cuts territory %d in two (%zu pixels apart)\n", t, pieces[k].size());
          ok = false;
        }
        for (int i : pieces[k]) grid.cells[static_cast<size_t>(i)] = BORDER;
      }
  }

  // The picture.
  toolkit::Bitmap bitmap;
  bitmap.width = grid.width;
  bitmap.height = grid.height;
  bitmap.pixels.assign(grid.cells.size(), 0);
  for (int y = 0; y < grid.height; ++y)
    for (int x = 0; x < grid.width; ++x) {
      int v = grid.at(x, y);
      int colour = 0;
      if (v >= 0) colour = FIRST_TERRITORY_COLOUR + v;
      else if (v == ISLAND) colour = colour_island;
      else if (v == BORDER) colour = colour_border;
      else if (is_open_shore(grid, x, y)) colour = colour_coast;
      bitmap.pixels[static_cast<size_t>(y * grid.width + x)] = static_cast<uint8_t>(colour);
    }

  // Check every rule before writing anything.
  for (int t = 0; t < TERRITORIES; ++t) {
    auto pieces = pieces_of(grid, t);
    size_t count = pieces.empty() ? 0 : pieces[0].size();
    if (pieces.size() != 1 || count < MIN_TERRITORY_PIXELS) {
      std::fprintf(stderr, "territory %d: %zu pieces, %zu pixels\n", t, pieces.size(), count);
      ok = false;
    }
  }
  for (const Seed& s : seeds) {
    if (!s.town) continue;
    int cell = town_pixel(grid, frame, s.at, true);
    double dx = cell % grid.width + 0.5 - frame.px(s.at), dy = cell / grid.width + 0.5 - frame.py(s.at);
    if (grid.cells[static_cast<size_t>(cell)] != s.territory || std::hypot(dx, dy) > 3.0) {
      std::fprintf(stderr, "%s does not stand in territory %d\n", s.name.c_str(), s.territory);
      ok = false;
    }
  }
  for (int colour : {colour_border, colour_coast, colour_island})
    if (colour >= FIRST_TERRITORY_COLOUR && colour < FIRST_TERRITORY_COLOUR + TERRITORIES) {
      std::fprintf(stderr, "colour %d belongs to a territory\n", colour);
      ok = false;
    }
  double closest = 1e18;
  for (int a = 0; a < TERRITORIES; ++a)
    for (int b = a + 1; b < TERRITORIES; ++b)
      if (meets[static_cast<size_t>(a)][static_cast<size_t>(b)]) {
        double d = colour_distance(palette, FIRST_TERRITORY_COLOUR + a, FIRST_TERRITORY_COLOUR + b);
        closest = std::min(closest, d);
        if (d < MIN_NEIGHBOUR_DISTANCE) {
          std::fprintf(stderr, "territories %d and %d meet and look alike (%.0f)\n", a, b, d);
          ok = false;
        }
      }
  if (!ok && !draft) return 1;
  std::fprintf(stderr, "map %dx%d, %.2f km a pixel, closest neighbours' colours %.0f apart\n", grid.width,
               grid.height, 1.0 / frame.scale, closest);
  if (!art::write_picture(argv[4], bitmap, palette)) return toolkit::TOOL_FAILED;
  return ok ? 0 : 1;
}
