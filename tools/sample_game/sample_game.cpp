// Builds the sample game folder samples/game/: PLIM.SND with three short
// sounds of our own (8-bit mono 11,025 Hz WAV files), and full-screen pictures
// PLIM_DAT.000 to PLIM_DAT.002 in the game's run-length format, drawn here in
// the colours of plimgfx/plim.pal.
//
// Everything is computed in integers, so the bytes are the same on every
// machine and the committed files can be checked against a fresh build.
//
//   plim_sample_game DIR           writes the files into DIR
//   plim_sample_game --check DIR   exits 1 unless DIR holds these bytes
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/common/pcx_writer.h"

namespace {

using Bytes = std::vector<uint8_t>;

void put16(Bytes& out, uint32_t v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}
void put32(Bytes& out, uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}
void put_text(Bytes& out, const char* text) { out.insert(out.end(), text, text + std::strlen(text)); }

// ---- Sounds ------------------------------------------------------------------

constexpr int RATE = 11025;

// Samples are signed, full scale +-32767, until they are written.
using Samples = std::vector<int32_t>;

int samples_for_ms(int ms) { return RATE * ms / 1000; }

// A phase accumulator: frequency in hundredths of a hertz.
struct Oscillator {
  uint32_t phase = 0;
  uint32_t step = 0;
  void set(uint32_t centi_hz) { step = uint32_t((uint64_t(centi_hz) << 32) / (uint64_t(RATE) * 100)); }
  uint32_t next() {
    uint32_t p = phase;
    phase += step;
    return p;
  }
};

int32_t triangle(uint32_t phase) {
  int32_t p = int32_t(phase >> 16);
  return p < 32768 ? p * 2 - 32767 : (65535 - p) * 2 - 32767;
}
int32_t pulse(uint32_t phase, uint32_t duty) { return phase < duty ? 32767 : -32767; }

struct Noise {
  uint32_t state;
  int32_t next() {
    state = state * 1103515245u + 12345u;
    return int32_t((state >> 15) & 0xFFFF) - 32768;
  }
};

// Exponential decay in 16.16 fixed point: the factor per sample for a time
// constant, 65536 * (1 - 1 / samples), which is close enough to e^(-1/samples)
// for these lengths and needs no floating point.
uint32_t decay_factor(int tau_ms) {
  uint64_t n = uint64_t(tau_ms) * RATE / 1000;
  return uint32_t(65536 - (65536 + n / 2) / n);
}

Bytes wav_file(const Samples& samples) {
  Bytes out;
  put_text(out, "RIFF");
  put32(out, uint32_t(36 + samples.size()));
  put_text(out, "WAVEfmt ");
  put32(out, 16);
  put16(out, 1);        // PCM
  put16(out, 1);        // mono
  put32(out, RATE);
  put32(out, RATE);     // bytes per second
  put16(out, 1);        // block align
  put16(out, 8);        // bits per sample
  put_text(out, "data");
  put32(out, uint32_t(samples.size()));
  for (int32_t s : samples) {
    s = std::clamp(s, -32767, 32767);
    out.push_back(uint8_t((s >> 8) + 128));
  }
  if (samples.size() & 1) out.push_back(128);   // chunks are padded to even length
  return out;
}

// Brass-like notes: a 25% pulse over a triangle an octave down.
Samples fanfare() {
  struct Note {
    uint32_t centi_hz;
    int ms;
  };
  static const Note notes[] = {{39200, 130}, {52325, 130}, {65926, 130}, {78399, 380},
                               {65926, 130}, {78399, 700}};
  Samples out;
  for (const Note& note : notes) {
    Oscillator voice, low;
    voice.set(note.centi_hz);
    low.set(note.centi_hz / 2);
    int length = samples_for_ms(note.ms);
    int attack = samples_for_ms(12), release = samples_for_ms(40);
    for (int i = 0; i < length; ++i) {
      int32_t env = 256;
      if (i < attack) env = 256 * i / attack;
      else if (i > length - release) env = 256 * (length - i) / release;
      env = env * (224 - 64 * i / length) / 256;   // a slight fall through the note
      int32_t s = pulse(voice.next(), 0x40000000u) / 3 + triangle(low.next()) / 3;
      out.push_back(s * env / 256);
    }
    out.insert(out.end(), size_t(samples_for_ms(25)), 0);
  }
  return out;
}

// A burst of noise for the strike, then an inharmonic metallic ring.
Samples sword_clash() {
  static const uint32_t partials[] = {209300, 296000, 372900, 440000};
  Oscillator ring[4];
  for (int i = 0; i < 4; ++i) ring[i].set(partials[i]);
  Noise noise{0x2545F491u};
  uint32_t noise_env = 65536, ring_env = 65536;
  const uint32_t noise_k = decay_factor(30), ring_k = decay_factor(180);
  Samples out;
  for (int i = 0, n = samples_for_ms(750); i < n; ++i) {
    int32_t s = int32_t(int64_t(noise.next()) * noise_env >> 16);
    int32_t r = 0;
    for (int p = 0; p < 4; ++p) r += pulse(ring[p].next(), 0x80000000u) / (5 + p);
    s += int32_t(int64_t(r) * ring_env >> 16);
    out.push_back(s * 3 / 4);
    noise_env = uint32_t(uint64_t(noise_env) * noise_k >> 16);
    ring_env = uint32_t(uint64_t(ring_env) * ring_k >> 16);
  }
  return out;
}

// A canter: three hooves and a pause, four times. Each hoof is a low thump
// falling in pitch with a click of noise on top.
Samples hoof_beats() {
  Samples out(size_t(samples_for_ms(4 * 560 + 200)), 0);
  static const int beat_ms[3] = {0, 95, 200};
  static const int beat_level[3] = {170, 200, 256};
  Noise noise{0x9E3779B9u};
  const uint32_t thump_k = decay_factor(28), click_k = decay_factor(4);
  for (int cycle = 0; cycle < 4; ++cycle) {
    for (int b = 0; b < 3; ++b) {
      size_t start = size_t(samples_for_ms(cycle * 560 + beat_ms[b]));
      Oscillator thump;
      uint32_t thump_env = 65536, click_env = 65536;
      for (int i = 0, n = samples_for_ms(150); i < n && start + size_t(i) < out.size(); ++i) {
        thump.set(uint32_t(13000 - 6000 * i / n));
        int32_t s = int32_t(int64_t(triangle(thump.next())) * thump_env >> 16);
        s += int32_t(int64_t(noise.next()) * click_env >> 16) / 2;
        out[start + size_t(i)] += s * beat_level[b] / 384;
        thump_env = uint32_t(uint64_t(thump_env) * thump_k >> 16);
        click_env = uint32_t(uint64_t(click_env) * click_k >> 16);
      }
    }
  }
  return out;
}

// The archive: a count, 25-byte entries (size, four unused bytes, offset,
// 13-byte name), then the files in entry order.
Bytes sound_archive() {
  struct Stored {
    const char* name;
    Bytes bytes;
  };
  std::vector<Stored> files = {{"FANFARE.WAV", wav_file(fanfare())},
                               {"CLASH.WAV", wav_file(sword_clash())},
                               {"HOOVES.WAV", wav_file(hoof_beats())}};
  Bytes out;
  put16(out, uint32_t(files.size()));
  uint32_t offset = uint32_t(2 + 25 * files.size());
  for (const Stored& f : files) {
    put32(out, uint32_t(f.bytes.size()));
    put32(out, 0);
    put32(out, offset);
    char name[13] = {};
    std::strncpy(name, f.name, 12);
    out.insert(out.end(), name, name + 13);
    offset += uint32_t(f.bytes.size());
  }
  for (const Stored& f : files) out.insert(out.end(), f.bytes.begin(), f.bytes.end());
  return out;
}

// ---- Pictures ------------------------------------------------------------------

constexpr int W = 320, H = 240;

// The nearest colour of the VGA default palette to an 8-bit RGB colour;
// 248..255 repeat black and are left out.
uint8_t colour(int r, int g, int b) {
  const std::vector<uint8_t>& pal = toolkit::vga_default_palette6();
  int best = 0;
  long best_d = -1;
  for (int i = 0; i < 248; ++i) {
    int dr = pal[size_t(i * 3)] * 4 - r, dg = pal[size_t(i * 3 + 1)] * 4 - g, db = pal[size_t(i * 3 + 2)] * 4 - b;
    long d = long(dr) * dr * 3 + long(dg) * dg * 4 + long(db) * db * 2;
    if (best_d < 0 || d < best_d) best_d = d, best = i;
  }
  return uint8_t(best);
}

struct Canvas {
  uint8_t px[W * H] = {};

  void set(int x, int y, uint8_t c) {
    if (x >= 0 && x < W && y >= 0 && y < H) px[y * W + x] = c;
  }
  void rect(int x1, int y1, int x2, int y2, uint8_t c) {
    for (int y = y1; y <= y2; ++y)
      for (int x = x1; x <= x2; ++x) set(x, y, c);
  }
  void ellipse(int cx, int cy, int rx, int ry, uint8_t c) {
    for (int y = -ry; y <= ry; ++y)
      for (int x = -rx; x <= rx; ++x)
        if (long(x) * x * ry * ry + long(y) * y * rx * rx <= long(rx) * rx * ry * ry) set(cx + x, cy + y, c);
  }
  void line(int x1, int y1, int x2, int y2, uint8_t c) {
    int dx = std::abs(x2 - x1), sx = x1 < x2 ? 1 : -1;
    int dy = -std::abs(y2 - y1), sy = y1 < y2 ? 1 : -1;
    for (int err = dx + dy;;) {
      set(x1, y1, c);
      if (x1 == x2 && y1 == y2) break;
      int e2 = 2 * err;
      if (e2 >= dy) err += dy, x1 += sx;
      if (e2 <= dx) err += dx, y1 += sy;
    }
  }
  // Even-odd fill, sampled at pixel centres.
  void polygon(const std::vector<int>& xy, uint8_t c) {
    size_t n = xy.size() / 2;
    for (int y = 0; y < H; ++y) {
      std::vector<int> xs;
      for (size_t i = 0; i < n; ++i) {
        int x0 = xy[2 * i], y0 = xy[2 * i + 1];
        int x1 = xy[2 * ((i + 1) % n)], y1 = xy[2 * ((i + 1) % n) + 1];
        if (y0 == y1) continue;
        if (y0 > y1) std::swap(x0, x1), std::swap(y0, y1);
        if (2 * y + 1 < 2 * y0 || 2 * y + 1 >= 2 * y1) continue;
        xs.push_back(x0 + (2 * y + 1 - 2 * y0) * (x1 - x0) / (2 * (y1 - y0)));
      }
      std::sort(xs.begin(), xs.end());
      for (size_t i = 0; i + 1 < xs.size(); i += 2)
        for (int x = xs[i]; x < xs[i + 1]; ++x) set(x, y, c);
    }
  }
  void outline(const std::vector<int>& xy, uint8_t c) {
    size_t n = xy.size() / 2;
    for (size_t i = 0; i < n; ++i)
      line(xy[2 * i], xy[2 * i + 1], xy[2 * ((i + 1) % n)], xy[2 * ((i + 1) % n) + 1], c);
  }
};

// Capitals of a 5 x 7 lettering, enough for the titles: seven rows of five.
const char* glyph(char ch) {
  switch (ch) {
    case 'A': return " ### #   ##   #######   ##   ##   #";
    case 'B': return "#### #   ##   ##### #   ##   ##### ";
    case 'F': return "######    #    #### #    #    #    ";
    case 'G': return " ### #   ##    # ####   ##   # ####";
    case 'H': return "#   ##   ##   #######   ##   ##   #";
    case 'I': return " ###   #    #    #    #    #   ### ";
    case 'K': return "#   ##  # # #  ##   # #  #  # #   #";
    case 'L': return "#    #    #    #    #    #    #####";
    case 'M': return "#   ### ### # ##   ##   ##   ##   #";
    case 'N': return "#   ###  ## # ##  ###   ##   ##   #";
    case 'O': return " ### #   ##   ##   ##   ##   # ### ";
    case 'P': return "#### #   ##   ##### #    #    #    ";
    case 'R': return "#### #   ##   ##### # #  #  # #   #";
    case 'S': return " #####    #     ###     #    ##### ";
    case 'T': return "#####  #    #    #    #    #    #  ";
    default: return nullptr;
  }
}

// Draws text from the lettering, each dot scale x scale pixels.
void letters(Canvas& canvas, const char* text, int x, int y, int scale, uint8_t c) {
  for (; *text; ++text, x += 6 * scale) {
    const char* g = glyph(*text);
    if (!g) continue;
    for (int row = 0; row < 7; ++row)
      for (int col = 0; col < 5; ++col) {
        if (g[row * 5 + col] == '#')
          canvas.rect(x + col * scale, y + row * scale, x + col * scale + scale - 1,
                      y + row * scale + scale - 1, c);
      }
  }
}
int letters_width(const char* text, int scale) { return int(std::strlen(text)) * 6 * scale - scale; }

void centred_letters(Canvas& canvas, const char* text, int y, int scale, uint8_t c, uint8_t shadow) {
  int x = (W - letters_width(text, scale)) / 2;
  int off = std::max(1, scale / 3);
  letters(canvas, text, x + off, y + off, scale, shadow);
  letters(canvas, text, x, y, scale, c);
}

void castle(Canvas& canvas, int x, int base, int scale, uint8_t wall, uint8_t dark, uint8_t flag) {
  int s = scale;
  canvas.rect(x - 20 * s, base - 18 * s, x + 20 * s, base, wall);                 // curtain wall
  for (int cx = x - 20 * s; cx <= x + 18 * s; cx += 4 * s) canvas.rect(cx, base - 20 * s, cx + 2 * s - 1, base - 18 * s, wall);
  canvas.rect(x - 8 * s, base - 32 * s, x + 8 * s, base - 18 * s, wall);          // keep
  for (int cx = x - 8 * s; cx <= x + 6 * s; cx += 4 * s) canvas.rect(cx, base - 34 * s, cx + 2 * s - 1, base - 32 * s, wall);
  for (int side = -1; side <= 1; side += 2) {                                       // towers
    int tx = x + side * 22 * s;
    canvas.rect(tx - 5 * s, base - 28 * s, tx + 5 * s, base, wall);
    canvas.polygon({tx - 7 * s, base - 28 * s, tx + 7 * s, base - 28 * s, tx, base - 40 * s}, dark);
    canvas.rect(tx - s, base - 22 * s, tx, base - 18 * s, dark);                   // arrow slit
  }
  canvas.ellipse(x, base - 8 * s, 4 * s, 5 * s, dark);                             // gate
  canvas.rect(x - 4 * s, base - 8 * s, x + 4 * s, base, dark);
  canvas.rect(x, base - 44 * s, x, base - 34 * s, dark);                           // pole
  canvas.polygon({x + 1, base - 44 * s, x + 10 * s, base - 41 * s, x + 1, base - 38 * s}, flag);
}

Canvas title_card() {
  Canvas c;
  // A dusk sky in bands, darkest at the top.
  static const int sky[10][3] = {{0, 0, 40},   {0, 0, 60},    {20, 0, 80},   {40, 0, 100},  {70, 10, 110},
                                 {110, 20, 110}, {150, 40, 90}, {190, 70, 60}, {220, 110, 40}, {240, 160, 40}};
  for (int b = 0; b < 10; ++b) c.rect(0, b * 16, W - 1, b * 16 + 15, colour(sky[b][0], sky[b][1], sky[b][2]));
  c.ellipse(236, 150, 26, 26, colour(255, 230, 80));
  c.polygon({0, 240, 0, 150, 40, 140, 90, 146, 140, 136, 200, 148, 260, 138, 320, 146, 320, 240},
            colour(0, 80, 40));
  c.polygon({0, 240, 0, 186, 60, 172, 120, 178, 170, 166, 230, 176, 320, 168, 320, 240}, colour(0, 50, 20));
  castle(c, 160, 176, 1, colour(20, 20, 20), colour(0, 0, 0), colour(200, 0, 0));
  castle(c, 268, 146, 1, colour(30, 40, 30), colour(10, 20, 10), colour(0, 0, 200));
  centred_letters(c, "PLIM", 16, 9, colour(255, 200, 0), colour(90, 20, 0));
  centred_letters(c, "KNIGHTS OF BRITAIN", 92, 2, colour(255, 255, 200), colour(40, 0, 60));
  return c;
}

Canvas knight() {
  Canvas c;
  uint8_t red = colour(110, 0, 0), gold = colour(230, 180, 0), steel = colour(160, 160, 170);
  uint8_t light = colour(220, 220, 230), dark = colour(70, 70, 80), black = colour(0, 0, 0);
  uint8_t blue = colour(0, 0, 160), white = colour(255, 255, 255);
  c.rect(0, 0, W - 1, H - 1, red);
  // A lattice on the hanging behind him.
  for (int k = -H; k < W; k += 32) {
    c.line(k, 0, k + 200, 200, colour(80, 0, 0));
    c.line(k + 200, 0, k, 200, colour(80, 0, 0));
  }
  c.rect(0, 200, W - 1, H - 1, colour(90, 90, 90));                       // stone floor
  for (int y = 200; y < H; y += 12) c.line(0, y, W - 1, y, colour(50, 50, 50));
  c.rect(0, 0, W - 1, 5, gold);
  c.rect(0, 0, 5, 199, gold);
  c.rect(W - 6, 0, W - 1, 199, gold);
  // Legs and feet.
  c.rect(140, 150, 154, 205, steel);
  c.rect(166, 150, 180, 205, steel);
  c.rect(136, 204, 156, 212, dark);
  c.rect(164, 204, 184, 212, dark);
  // Body: mail, then the tabard with its cross.
  std::vector<int> body = {128, 70, 192, 70, 186, 156, 134, 156};
  c.polygon(body, steel);
  c.outline(body, black);
  std::vector<int> tabard = {138, 76, 182, 76, 178, 160, 142, 160};
  c.polygon(tabard, blue);
  c.rect(156, 80, 163, 156, white);
  c.rect(144, 100, 176, 107, white);
  c.rect(130, 118, 190, 123, colour(100, 60, 20));                        // belt
  c.rect(157, 117, 163, 124, gold);
  // Right arm raised, holding the sword.
  c.polygon({188, 74, 200, 70, 224, 40, 232, 48, 206, 84, 192, 90}, steel);
  c.polygon({226, 42, 232, 36, 284, -10, 290, -2, 240, 50, 232, 50}, light);   // blade
  c.polygon({214, 36, 220, 30, 244, 54, 238, 60}, gold);                  // cross-guard
  c.ellipse(228, 46, 5, 5, dark);                                          // gauntlet
  // Helmet with slit and plume.
  c.ellipse(160, 50, 18, 22, steel);
  c.rect(142, 50, 178, 68, steel);
  c.rect(146, 46, 174, 50, black);
  c.rect(159, 52, 161, 66, dark);
  c.ellipse(160, 44, 18, 4, light);
  c.polygon({156, 30, 164, 30, 178, 10, 186, 14, 170, 34}, colour(220, 0, 0));
  // Shield on the left arm: a heater shape with a red cross on white.
  std::vector<int> shield = {86, 84, 134, 84, 134, 124, 122, 146, 110, 156, 98, 146, 86, 124};
  c.polygon(shield, white);
  c.rect(106, 86, 114, 152, colour(200, 0, 0));
  c.rect(88, 104, 132, 112, colour(200, 0, 0));
  c.outline(shield, black);
  return c;
}

Canvas realm_map() {
  Canvas c;
  uint8_t sea = colour(0, 40, 140), wave = colour(60, 100, 200);
  c.rect(0, 0, W - 1, H - 1, sea);
  for (int y = 14; y < H; y += 22)
    for (int x = (y / 22 % 2) * 20 + 8; x < W; x += 40) {
      c.line(x, y, x + 4, y - 2, wave);
      c.line(x + 4, y - 2, x + 8, y, wave);
    }
  std::vector<int> land = {150, 12, 170, 10, 182, 18, 176, 30, 186, 40, 178, 52, 168, 58, 175, 70,
                           184, 80, 190, 96, 198, 110, 208, 124, 214, 140, 226, 150, 236, 160, 240, 172,
                           232, 184, 238, 194, 226, 204, 200, 206, 184, 212, 168, 214, 150, 218, 130, 224,
                           112, 226, 120, 214, 140, 206, 150, 196, 138, 190, 124, 186, 112, 180, 124, 172,
                           138, 168, 146, 158, 140, 146, 130, 138, 134, 126, 146, 118, 150, 106, 142, 96,
                           132, 90, 126, 78, 134, 66, 128, 54, 136, 42, 132, 30, 140, 20};
  c.polygon(land, colour(40, 150, 40));
  c.outline(land, colour(0, 60, 0));
  c.ellipse(118, 34, 5, 3, colour(40, 150, 40));                          // isles in the west
  c.ellipse(110, 48, 4, 3, colour(40, 150, 40));
  // Highlands.
  uint8_t rock = colour(120, 80, 40), snow = colour(240, 240, 240);
  static const int peaks[][2] = {{150, 34}, {164, 40}, {146, 58}, {158, 64}, {150, 84}};
  for (const auto& p : peaks) {
    c.polygon({p[0] - 8, p[1] + 8, p[0] + 8, p[1] + 8, p[0], p[1] - 6}, rock);
    c.polygon({p[0] - 3, p[1] - 1, p[0] + 3, p[1] - 1, p[0], p[1] - 6}, snow);
  }
  // Castles of the realm.
  static const int keeps[][2] = {{166, 100}, {178, 130}, {196, 156}, {150, 180}, {208, 196}, {132, 214}};
  for (const auto& k : keeps) {
    c.rect(k[0] - 4, k[1] - 6, k[0] + 4, k[1], colour(200, 200, 200));
    c.rect(k[0] - 4, k[1] - 8, k[0] - 3, k[1] - 6, colour(200, 200, 200));
    c.rect(k[0] + 3, k[1] - 8, k[0] + 4, k[1] - 6, colour(200, 200, 200));
    c.rect(k[0] - 1, k[1] - 3, k[0] + 1, k[1], colour(0, 0, 0));
    c.rect(k[0], k[1] - 13, k[0], k[1] - 8, colour(0, 0, 0));
    c.rect(k[0] + 1, k[1] - 13, k[0] + 4, k[1] - 11, colour(220, 0, 0));
  }
  // A title scroll.
  uint8_t parchment = colour(230, 210, 150);
  c.rect(12, 186, 112, 214, parchment);
  c.ellipse(12, 200, 5, 14, colour(190, 160, 100));
  c.ellipse(112, 200, 5, 14, colour(190, 160, 100));
  letters(c, "BRITAIN", 21, 193, 2, colour(120, 0, 0));
  return c;
}

// The game's run-length format: (colour, run) pairs, runs up to 255 pixels
// carrying on across rows, bottom row first. False when the picture would
// need more pairs than the game reads.
bool encode_picture(const Canvas& canvas, Bytes* out) {
  out->clear();
  int run = 0;
  uint8_t current = 0;
  for (int y = H - 1; y >= 0; --y)
    for (int x = 0; x < W; ++x) {
      uint8_t c = canvas.px[y * W + x];
      if (run > 0 && (c != current || run == 255)) {
        out->push_back(current);
        out->push_back(uint8_t(run));
        run = 0;
      }
      current = c;
      ++run;
    }
  out->push_back(current);
  out->push_back(uint8_t(run));
  return out->size() <= 76800;
}

struct Output {
  std::string name;
  Bytes bytes;
};

bool build(std::vector<Output>* outputs) {
  outputs->push_back({"PLIM.SND", sound_archive()});
  const Canvas pictures[] = {title_card(), knight(), realm_map()};
  for (int i = 0; i < 3; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "PLIM_DAT.%03d", i);
    Bytes bytes;
    if (!encode_picture(pictures[i], &bytes)) {
      std::fprintf(stderr, "%s needs more than 38,400 pairs; simplify it\n", name);
      return false;
    }
    outputs->push_back({name, bytes});
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  bool check = argc == 3 && std::strcmp(argv[1], "--check") == 0;
  if (argc != 2 && !check) {
    std::fprintf(stderr, "usage: plim_sample_game [--check] DIR\n");
    return 2;
  }
  std::vector<Output> outputs;
  if (!build(&outputs)) return 2;
  std::string dir = argv[argc - 1];
  int status = 0;
  for (const Output& o : outputs) {
    std::string path = dir + "/" + o.name;
    if (!check) {
      if (!toolkit::write_file(path, o.bytes)) status = 2;
      continue;
    }
    std::ifstream file(path, std::ios::binary);
    Bytes committed((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (committed != o.bytes) {
      std::fprintf(stderr, "%s is not what plim_sample_game builds; run it again\n", path.c_str());
      status = 1;
    }
  }
  return status;
}
