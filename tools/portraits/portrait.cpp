// Builds a picture of the editor's own from a drawing written as text: the
// knights' portraits (plimgfx/knight0.pcx .. knight4.pcx) and the about box's
// face (boxgfx/face2.pcx). Every picture carries the shared palette, and
// colours are named from it.
//
//   plim_portrait PALETTE DRAWING OUT.pcx
//
// A drawing is a list of steps, painted in order; coordinates are pixels, x
// to the right and y down, and may have fractions. A shape covers the pixels
// whose centres lie inside it.
//
//   size W H                      the picture; every pixel starts as colour 0
//   limit W H                     refuse a picture larger than this
//   rect C X0 Y0 X1 Y1            pixels X0..X1, Y0..Y1 (both corners included)
//   ellipse C CX CY RX RY
//   poly C X Y X Y ...            a filled outline, three corners or more
//   line C X0 Y0 X1 Y1 [WIDTH]    a stroke of WIDTH pixels (default 1)
//   star C CX CY OUTER INNER N [TURN]   a filled star of N points, the first
//                                 pointing up, turned TURN degrees clockwise
//   only [C ...]                  paint later steps only over these colours;
//                                 "only" alone lifts the limit
//   mirror                        copy the left half onto the right, mirrored
//   outline C                     colour 0 beside the figure (also across a
//                                 corner) becomes C
//   key CH C                      names a colour for the rows of "pixels"
//   pixels X Y                    rows of keyed characters to the line "end",
//                                 placed from (X, Y); '.' leaves a pixel as it is
//
// C is a palette name or a register number. '#' starts a comment.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tools/art_common/art.h"

namespace {

constexpr double PI = 3.14159265358979323846;

struct Canvas {
  toolkit::Bitmap bitmap;
  std::set<int> only;   // empty: paint anywhere

  void paint(int x, int y, int colour) {
    if (x < 0 || y < 0 || x >= bitmap.width || y >= bitmap.height) return;
    uint8_t& p = bitmap.pixels[static_cast<size_t>(y * bitmap.width + x)];
    if (!only.empty() && !only.count(p)) return;
    p = static_cast<uint8_t>(colour);
  }
};

struct P {
  double x, y;
};

// Even-odd fill of a closed outline, by pixel centres.
void fill_polygon(Canvas& canvas, const std::vector<P>& points, int colour) {
  size_t n = points.size();
  for (int y = 0; y < canvas.bitmap.height; ++y) {
    double cy = y + 0.5;
    std::vector<double> xs;
    for (size_t i = 0; i < n; ++i) {
      const P& a = points[i];
      const P& b = points[(i + 1) % n];
      if ((a.y <= cy) == (b.y <= cy)) continue;
      xs.push_back(a.x + (cy - a.y) * (b.x - a.x) / (b.y - a.y));
    }
    std::sort(xs.begin(), xs.end());
    for (size_t i = 0; i + 1 < xs.size(); i += 2)
      for (int x = static_cast<int>(std::floor(xs[i])); x <= static_cast<int>(std::ceil(xs[i + 1])); ++x)
        if (x + 0.5 >= xs[i] && x + 0.5 < xs[i + 1]) canvas.paint(x, y, colour);
  }
}

void draw_line(Canvas& canvas, P a, P b, double width, int colour) {
  if (width <= 1.0) {
    // One pixel wide: step along the longer axis, through the pixels that
    // the corner coordinates name.
    int steps = static_cast<int>(std::ceil(std::max(std::fabs(b.x - a.x), std::fabs(b.y - a.y))));
    for (int i = 0; i <= steps; ++i) {
      double t = steps ? static_cast<double>(i) / steps : 0;
      canvas.paint(static_cast<int>(std::lround(a.x + (b.x - a.x) * t)),
                   static_cast<int>(std::lround(a.y + (b.y - a.y) * t)), colour);
    }
    return;
  }
  // Wider: the stroke is the band of the given width about the line from
  // centre to centre of the named pixels.
  a = {a.x + 0.5, a.y + 0.5};
  b = {b.x + 0.5, b.y + 0.5};
  double dx = b.x - a.x, dy = b.y - a.y, len = std::hypot(dx, dy);
  if (len == 0) return;
  double nx = -dy / len * width / 2, ny = dx / len * width / 2;
  fill_polygon(canvas, {{a.x + nx, a.y + ny}, {b.x + nx, b.y + ny}, {b.x - nx, b.y - ny}, {a.x - nx, a.y - ny}},
               colour);
}

struct Reader {
  const art::Palette& palette;
  std::string path;
  int line = 0;

  bool fail(const std::string& why) const {
    std::fprintf(stderr, "%s:%d: %s\n", path.c_str(), line, why.c_str());
    return false;
  }
  bool colour(const std::string& word, int& out) const {
    out = palette.lookup(word);
    return out >= 0 || fail("no colour named " + word);
  }
  bool numbers(const std::vector<std::string>& w, size_t from, size_t count, std::vector<double>& out) const {
    out.clear();
    if (w.size() < from + count) return fail("too few numbers for " + w[0]);
    for (size_t i = from; i < from + count; ++i) {
      double v = 0;
      if (!art::parse_number(w[i], v)) return fail("not a number: " + w[i]);
      out.push_back(v);
    }
    return true;
  }
};

bool draw(const art::Palette& palette, const std::string& path, toolkit::Bitmap& out) {
  std::ifstream file(path);
  if (!file) {
    std::fprintf(stderr, "cannot read %s\n", path.c_str());
    return false;
  }
  Reader r{palette, path};
  Canvas canvas;
  std::map<char, int> keys;
  int limit_w = 320, limit_h = 240;
  std::string text;
  while (std::getline(file, text)) {
    ++r.line;
    size_t hash = text.find('#');
    if (hash != std::string::npos) text.erase(hash);
    std::vector<std::string> w;
    {
      size_t i = 0;
      while (i < text.size()) {
        while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
        size_t j = i;
        while (j < text.size() && !std::isspace(static_cast<unsigned char>(text[j]))) ++j;
        if (j > i) w.push_back(text.substr(i, j - i));
        i = j;
      }
    }
    if (w.empty()) continue;
    const std::string& op = w[0];
    std::vector<double> n;
    int c = 0;
    if (op == "size" || op == "limit") {
      if (!r.numbers(w, 1, 2, n)) return false;
      int width = static_cast<int>(n[0]), height = static_cast<int>(n[1]);
      if (width < 1 || height < 1 || width > 320 || height > 240) return r.fail("size out of range");
      if (op == "limit") {
        limit_w = width;
        limit_h = height;
        continue;
      }
      if (width > limit_w || height > limit_h) return r.fail("the picture is larger than its limit");
      canvas.bitmap.width = width;
      canvas.bitmap.height = height;
      canvas.bitmap.pixels.assign(static_cast<size_t>(width * height), 0);
      continue;
    }
    if (canvas.bitmap.width == 0) return r.fail("the drawing must start with size");
    if (op == "rect") {
      if (w.size() != 6 || !r.colour(w[1], c) || !r.numbers(w, 2, 4, n)) return r.fail("rect C X0 Y0 X1 Y1");
      for (int y = static_cast<int>(n[1]); y <= static_cast<int>(n[3]); ++y)
        for (int x = static_cast<int>(n[0]); x <= static_cast<int>(n[2]); ++x) canvas.paint(x, y, c);
    } else if (op == "ellipse") {
      if (w.size() != 6 || !r.colour(w[1], c) || !r.numbers(w, 2, 4, n) || n[2] <= 0 || n[3] <= 0)
        return r.fail("ellipse C CX CY RX RY");
      for (int y = 0; y < canvas.bitmap.height; ++y)
        for (int x = 0; x < canvas.bitmap.width; ++x) {
          double dx = (x + 0.5 - n[0]) / n[2], dy = (y + 0.5 - n[1]) / n[3];
          if (dx * dx + dy * dy <= 1.0) canvas.paint(x, y, c);
        }
    } else if (op == "poly") {
      if (w.size() < 8 || w.size() % 2 != 0 || !r.colour(w[1], c) || !r.numbers(w, 2, w.size() - 2, n))
        return r.fail("poly C X Y X Y X Y ...");
      std::vector<P> points;
      for (size_t i = 0; i < n.size(); i += 2) points.push_back({n[i], n[i + 1]});
      fill_polygon(canvas, points, c);
    } else if (op == "line") {
      if ((w.size() != 6 && w.size() != 7) || !r.colour(w[1], c) || !r.numbers(w, 2, w.size() - 2, n))
        return r.fail("line C X0 Y0 X1 Y1 [WIDTH]");
      draw_line(canvas, {n[0], n[1]}, {n[2], n[3]}, n.size() == 5 ? n[4] : 1.0, c);
    } else if (op == "star") {
      if ((w.size() != 7 && w.size() != 8) || !r.colour(w[1], c) || !r.numbers(w, 2, w.size() - 2, n) ||
          n[4] < 3)
        return r.fail("star C CX CY OUTER INNER N [TURN]");
      int points = static_cast<int>(n[4]);
      double turn = (n.size() == 6 ? n[5] : 0) * PI / 180;
      std::vector<P> corners;
      for (int i = 0; i < 2 * points; ++i) {
        double radius = i % 2 ? n[3] : n[2];
        double a = turn + i * PI / points;
        corners.push_back({n[0] + radius * std::sin(a), n[1] - radius * std::cos(a)});
      }
      fill_polygon(canvas, corners, c);
    } else if (op == "only") {
      canvas.only.clear();
      for (size_t i = 1; i < w.size(); ++i) {
        if (!r.colour(w[i], c)) return false;
        canvas.only.insert(c);
      }
    } else if (op == "mirror") {
      toolkit::Bitmap& b = canvas.bitmap;
      for (int y = 0; y < b.height; ++y)
        for (int x = 0; x < b.width / 2; ++x)
          b.pixels[static_cast<size_t>(y * b.width + b.width - 1 - x)] = b.pixels[static_cast<size_t>(y * b.width + x)];
    } else if (op == "outline") {
      if (w.size() != 2 || !r.colour(w[1], c)) return r.fail("outline C");
      toolkit::Bitmap& b = canvas.bitmap;
      std::vector<uint8_t> before = b.pixels;
      for (int y = 0; y < b.height; ++y)
        for (int x = 0; x < b.width; ++x) {
          if (before[static_cast<size_t>(y * b.width + x)] != 0) continue;
          bool beside = false;
          for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
              int nx = x + dx, ny = y + dy;
              if (nx >= 0 && ny >= 0 && nx < b.width && ny < b.height &&
                  before[static_cast<size_t>(ny * b.width + nx)] != 0)
                beside = true;
            }
          if (beside) b.pixels[static_cast<size_t>(y * b.width + x)] = static_cast<uint8_t>(c);
        }
    } else if (op == "key") {
      if (w.size() != 3 || w[1].size() != 1 || w[1] == "." || !r.colour(w[2], c)) return r.fail("key CH C");
      keys[w[1][0]] = c;
    } else if (op == "pixels") {
      if (w.size() != 3 || !r.numbers(w, 1, 2, n)) return r.fail("pixels X Y");
      int x0 = static_cast<int>(n[0]), y = static_cast<int>(n[1]);
      for (;;) {
        if (!std::getline(file, text)) return r.fail("pixels without end");
        ++r.line;
        size_t start = text.find_first_not_of(" \t");
        if (start == std::string::npos) continue;
        std::string row = text.substr(start);
        if (row == "end") break;
        for (size_t i = 0; i < row.size(); ++i) {
          if (row[i] == '.') continue;
          auto it = keys.find(row[i]);
          if (it == keys.end()) return r.fail(std::string("no key for '") + row[i] + "'");
          canvas.paint(x0 + static_cast<int>(i), y, it->second);
        }
        ++y;
      }
    } else {
      return r.fail("unknown step " + op);
    }
  }
  if (canvas.bitmap.width == 0) {
    std::fprintf(stderr, "%s: nothing drawn\n", path.c_str());
    return false;
  }
  out = canvas.bitmap;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (!toolkit::has_arguments(argc, 3, "plim_portrait PALETTE DRAWING OUT.pcx")) return toolkit::TOOL_FAILED;
  art::Palette palette;
  toolkit::Bitmap bitmap;
  if (!art::load_palette(argv[1], palette) || !draw(palette, argv[2], bitmap)) return toolkit::TOOL_FAILED;
  return art::write_picture(argv[3], bitmap, palette) ? 0 : toolkit::TOOL_FAILED;
}
