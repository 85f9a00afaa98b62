// The monkey test: the whole editor on the headless backend, over a fresh copy
// of the sample save and sample game for every sequence, fed long seeded
// random sequences of input.
//
// Two kinds of sequence:
//   * acted sequences: random high-level actions (open a territory by a pixel
//     of its colour on the map, open a knight by a portrait, click number
//     boxes and type keys into them, step selectors, end entries with Enter,
//     Esc or a click elsewhere, press OK, Cancel or Esc, visit the about box
//     and the archive tools) mixed with input that must change nothing
//     (moves, right clicks, ignored keys, clicks dragged off their widget),
//     and Ctrl+Z, Ctrl+Y and Ctrl+Shift+Z on the main screen. The test keeps
//     its own model of the save file from the actions, with the undo and redo
//     stacks of the writes that changed it, and afterwards the file must
//     equal it byte for byte. Some sequences stop in
//     the middle of a dialog or of an entry, as a closed window does.
//   * noise sequences: pointer, button and key events at random anywhere.
//     The file may change only inside its record ranges.
// Every run must end by itself with status 0, and its history must tell the
// truth: replayed from the save as it was, each entry finds in its ranges the
// bytes it says were there and leaves its own, and the last leaves the file.
//
// A third kind runs acted sequences with a write fault switched on (one write,
// chosen by the seed, fails or comes up short). Each record is then saved at
// most once per sequence, and a frame taken after each OK tells whether the
// status line reported a failure: the file must hold, for every record, its
// new bytes where OK reported nothing and its old ones where it reported the
// failure, never a mix.
//
// The sequences are seeded from their number, so a failure names the seed and
// leaves its script under the build folder. PLIM_MONKEY_SEQUENCES sets how
// many sequences of each kind run (default 1500), PLIM_MONKEY_FIRST_SEED the
// first seed (default 1).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "fenwy/fenwy.h"
#include "platform/pc/bios.h"
#include "platform/pc/modex.h"
#include "records/journal.h"
#include "tests/support/bytes.h"
#include "tests/support/pcx.h"
#include "tests/support/testsupport.h"

namespace {

namespace fs = std::filesystem;

// ---- The save file model -------------------------------------------------------

using plimtest::put_word;
using plimtest::word_at;

// The numeric edit box's reading of a text: blanks, one sign, digits, modulo 65536.
int16_t text_value(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  uint32_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) value = (value * 10 + uint32_t(text[i] - '0')) % 65536;
  if (negative) value = (65536 - value) % 65536;
  return int16_t(uint16_t(value));
}

std::string normalised(const std::string& text) { return std::to_string(text_value(text)); }

// A key typed into a numeric box of five characters.
void type_into(std::string& text, uint16_t key) {
  if (key == 8) {
    if (!text.empty()) text.pop_back();
    return;
  }
  if (((key >= '0' && key <= '9') || key == '-') && text.size() < 5) text += char(key);
}

constexpr size_t SLOT0 = 44;
size_t knight_at(int n) { return SLOT0 + 28 * size_t(n); }
size_t territory_at(int t) { return 240 + 16 * size_t(t); }
size_t territory_copy_at(int t) { return 640 + 16 * size_t(t); }

bool in_record_ranges(size_t offset) {
  return (offset >= 44 && offset < 212) || (offset >= 240 && offset < 528) || (offset >= 640 && offset < 928);
}

// ---- Screen geometry -------------------------------------------------------------

struct Rect {
  int x1, y1, x2, y2;
  int cx() const { return (x1 + x2) / 2; }
  int cy() const { return (y1 + y2) / 2; }
};

// A widget of a dialog of the given size, centred above the status line.
Rect widget(int dialog_w, int dialog_h, int dx, int dy, int w, int h = WIDGET_HEIGHT) {
  int x1 = (MODEX_SCREEN_WIDTH - dialog_w) / 2 + dx, y1 = (STATUS_TOP - dialog_h) / 2 + TITLE_BAR_HEIGHT + dy;
  return {x1, y1, x1 + w - 1, y1 + h - 1};
}

// The title bar of a dialog: inside it, on no widget.
Rect title_bar(int dialog_w, int dialog_h) {
  int x1 = (MODEX_SCREEN_WIDTH - dialog_w) / 2, y1 = (STATUS_TOP - dialog_h) / 2;
  return {x1 + 4, y1 + 2, x1 + dialog_w - 5, y1 + 8};
}

struct DialogShape {
  int w, h;
  Rect ok, cancel, selector, title;
  std::vector<Rect> boxes;
  uint16_t selector_count;
};

DialogShape territory_shape() {
  DialogShape s{225, 100, widget(225, 100, 60, 74, 50), widget(225, 100, 115, 74, 50),
                widget(225, 100, 70, 5, 55), title_bar(225, 100), {}, 6};
  // peasants, castle strength, knights, footmen, bowmen, catapults
  const int boxes[6][3] = {{70, 20, 55}, {70, 35, 55}, {180, 5, 40}, {180, 20, 40}, {180, 35, 40}, {180, 50, 40}};
  for (const auto& b : boxes) s.boxes.push_back(widget(225, 100, b[0], b[1], b[2]));
  return s;
}

DialogShape knight_shape() {
  DialogShape s{185, 125, widget(185, 125, 40, 99, 50), widget(185, 125, 95, 99, 50),
                widget(185, 125, 140, 5, 40), title_bar(185, 125), {}, 18};
  // gold, strength, charisma, honor, luck, knights, footmen, bowmen, catapults
  const int boxes[9][2] = {{45, 5}, {45, 20}, {45, 35}, {45, 50}, {45, 65}, {140, 20}, {140, 35}, {140, 50}, {140, 65}};
  for (const auto& b : boxes) s.boxes.push_back(widget(185, 125, b[0], b[1], 40));
  return s;
}

// The main screen: the map at (10, 31) and the portraits, from their files.
struct MainScreen {
  std::vector<std::pair<int, int>> territory_points[18];
  Rect portraits[5];
  Rect exit_button, about, sounds, pictures;
};

MainScreen main_screen() {
  MainScreen m{};
  plimtest::PcxPicture map = plimtest::read_pcx(plimtest::source_path("plimgfx/map_x180.pcx"));
  const int w = map.width, h = map.height;
  const std::vector<uint8_t>& px = map.pixels;
  // Points well inside a territory: the pixel and its four neighbours share its colour.
  for (int y = 1; y + 1 < h; ++y)
    for (int x = 1; x + 1 < w; ++x) {
      uint8_t c = px[size_t(y * w + x)];
      if (c < 200 || c >= 218) continue;
      if (px[size_t(y * w + x - 1)] != c || px[size_t(y * w + x + 1)] != c || px[size_t((y - 1) * w + x)] != c ||
          px[size_t((y + 1) * w + x)] != c)
        continue;
      m.territory_points[c - 200].push_back({10 + x, 31 + y});
    }
  const int places[5][2] = {{185, 83}, {235, 83}, {160, 143}, {210, 143}, {260, 143}};
  for (int k = 0; k < 5; ++k) {
    plimtest::PcxPicture portrait =
        plimtest::read_pcx(plimtest::source_path("plimgfx/knight" + std::to_string(k) + ".pcx"));
    m.portraits[k] = widget(MODEX_SCREEN_WIDTH, STATUS_TOP, places[k][0], places[k][1], portrait.width, portrait.height);
  }
  m.exit_button = widget(MODEX_SCREEN_WIDTH, STATUS_TOP, 260, 10, 50);
  m.about = widget(MODEX_SCREEN_WIDTH, STATUS_TOP, 260, 25, 50);
  m.sounds = widget(MODEX_SCREEN_WIDTH, STATUS_TOP, 260, 40, 50);
  m.pictures = widget(MODEX_SCREEN_WIDTH, STATUS_TOP, 260, 55, 50);
  return m;
}

// ---- Scripts -----------------------------------------------------------------------

struct Script {
  std::string text;
  void move(int x, int y) { text += "move " + std::to_string(x) + " " + std::to_string(y) + "\n"; }
  void press(bool right = false) { text += right ? "press right\n" : "press\n"; }
  void release(bool right = false) { text += right ? "release right\n" : "release\n"; }
  void key(uint16_t code) { text += "key " + std::to_string(code) + "\n"; }
  void key(const char* name) { text += std::string("key ") + name + "\n"; }
  void idle(int frames) { text += "idle " + std::to_string(frames) + "\n"; }
  void click(int x, int y) {
    move(x, y);
    press();
    release();
  }
  void click(const Rect& r) { click(r.cx(), r.cy()); }
  void snap(const std::string& path) { text += "snap " + path + "\n"; }
};

// Keys a number box takes or drops, and extended keys that nothing takes.
const uint16_t EXTENDED_KEYS[] = {0x4800, 0x5000, 0x4B00, 0x4D00, 0x3B00, 0x5300};
// Extended keys that a dialog ignores: the arrows step a focused selector.
const uint16_t IGNORED_KEYS[] = {0x3B00, 0x3C00, 0x5300, 0x4700};

class Monkey {
 public:
  Monkey(uint32_t seed, const MainScreen& screen, std::string save, bool faults = false)
      : rng_(seed), screen_(screen), model_(std::move(save)), faults_(faults) {}

  // An OK under write faults: the frame that shows its status line, and the
  // record's parts as OK would write them.
  struct Change {
    std::string frame;
    std::vector<std::pair<size_t, std::string>> parts;
  };
  const std::vector<Change>& changes() const { return changes_; }

  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
  bool chance(int percent) { return pick(100) < percent; }

  // ---- Acted sequences ----
  void acted_sequence() {
    int actions = 1 + pick(8);
    for (int i = 0; i < actions; ++i) {
      bool last = i + 1 == actions;
      switch (pick(10)) {
        case 0: case 1: case 2: case 3: territory_session(last); break;
        case 4: case 5: case 6: knight_session(last); break;
        case 7: side_trip(); break;
        case 8:
          if (!faults_) undo_or_redo();
          break;
        default: harmless_main(); break;
      }
      script_.idle(1 + pick(3));
    }
    if (chance(30)) {
      // The user leaves with Exit or Esc; otherwise the window is closed.
      if (chance(50)) script_.click(screen_.exit_button);
      else script_.key(27);
    }
  }

  // ---- Noise sequences ----
  void noise_sequence() {
    int events = 100 + pick(500);
    for (int i = 0; i < events; ++i) {
      switch (pick(8)) {
        case 0: case 1: case 2: script_.move(pick(360) - 20, pick(280) - 20); break;
        case 3: script_.press(chance(20)); break;
        case 4: script_.release(chance(20)); break;
        case 5: script_.key(noise_key()); break;
        case 6: script_.idle(1 + pick(4)); break;
        default: {
          // Aim at the widgets now and then, so that dialogs open.
          Rect targets[] = {screen_.about, screen_.sounds, screen_.pictures, screen_.portraits[pick(5)],
                            widget(150, 50, 95, 5, 50), widget(150, 70, 95, 20, 50)};
          script_.click(targets[pick(6)]);
          if (chance(30)) script_.key(uint16_t('0' + pick(10)));
          break;
        }
      }
    }
  }

  const std::string& script() const { return script_.text; }
  const std::string& model() const { return model_; }

 private:
  uint16_t noise_key() {
    switch (pick(10)) {
      case 0: return chance(10) ? (chance(50) ? KEY_CTRL_Z : KEY_CTRL_Y) : 13;
      case 1: return 8;
      case 2: return EXTENDED_KEYS[pick(6)];
      case 3: return chance(15) ? 27 : 'x';
      default: return uint16_t(chance(70) ? '0' + pick(10) : 32 + pick(95));
    }
  }

  // Input that changes nothing in a dialog: moves, right clicks, keys the
  // dialog ignores, a left press on a widget dragged off before its release.
  void harmless_in_dialog(const DialogShape& shape, const std::vector<Rect>& widgets) {
    switch (pick(4)) {
      case 0: script_.move(pick(320), pick(240)); break;
      case 1: {
        script_.move(pick(320), pick(240));
        script_.press(true);
        script_.release(true);
        break;
      }
      case 2: script_.key(chance(50) ? uint16_t('a' + pick(26)) : IGNORED_KEYS[pick(4)]); break;
      default: {
        const Rect& r = widgets[size_t(pick(int(widgets.size())))];
        script_.move(r.cx(), r.cy());
        script_.press();
        script_.move(shape.title.x1 + pick(shape.title.x2 - shape.title.x1 + 1), shape.title.cy());
        script_.release();
        break;
      }
    }
  }

  void harmless_main() {
    switch (pick(3)) {
      case 0: {
        int t = pick(18);
        const auto& points = screen_.territory_points[t];
        auto p = points[size_t(pick(int(points.size())))];
        script_.move(p.first, p.second);
        break;
      }
      case 1: {
        script_.move(pick(MODEX_SCREEN_WIDTH), pick(STATUS_TOP));
        script_.press(true);
        script_.release(true);
        break;
      }
      default: script_.key(uint16_t('a' + pick(26))); break;
    }
  }

  // The about box or an archive tool, opened and closed again; none of them
  // touches the save.
  void side_trip() {
    switch (pick(3)) {
      case 0:
        script_.click(screen_.about);
        script_.idle(2);
        if (chance(50)) script_.click(widget(225, 140, 87, 114, 50));
        else script_.key(27);
        break;
      case 1:
        script_.click(screen_.sounds);
        script_.idle(2);
        for (int i = pick(3); i > 0; --i) {
          if (chance(50)) script_.click(widget(150, 50, 5, 5, 80).x2 - 5, widget(150, 50, 5, 5, 80).y1 + 8);
          script_.click(widget(150, 50, 95, 5, 50));   // Extract
        }
        script_.click(widget(150, 50, 95, 20, 50));    // Close
        break;
      default:
        script_.click(screen_.pictures);
        script_.idle(2);
        if (chance(50)) {
          script_.click(widget(150, 70, 95, 5, 50));   // View, ended by a key
          script_.idle(3);
          script_.key(uint16_t('a' + pick(26)));
        } else {
          script_.click(widget(150, 70, 95, 20, 50));  // Save
        }
        script_.idle(2);
        script_.key(27);
        break;
    }
  }

  enum class Ending { ok, cancel, esc, window_closed };

  // One dialog with number boxes and one selector. Returns how it ended, with
  // texts and the selector's current item as the user left them.
  Ending dialog_session(const DialogShape& shape, std::vector<std::string>& texts, uint16_t& current,
                        bool may_stop) {
    std::vector<Rect> widgets = shape.boxes;
    widgets.push_back(shape.ok);
    widgets.push_back(shape.cancel);
    widgets.push_back(shape.selector);
    script_.idle(2);
    int steps = pick(10);
    for (int s = 0; s < steps; ++s) {
      int what = pick(10);
      if (what < 6) {
        size_t b = size_t(pick(int(texts.size())));
        script_.click(shape.boxes[b]);
        for (int k = pick(9); k > 0; --k) {
          uint16_t key;
          switch (pick(8)) {
            case 0: key = 8; break;
            case 1: key = '-'; break;
            case 2: key = chance(50) ? uint16_t(32 + pick(16)) : uint16_t('a' + pick(26)); break;
            case 3: key = chance(50) ? 127 : EXTENDED_KEYS[pick(6)]; break;
            default: key = uint16_t('0' + pick(10)); break;
          }
          script_.key(key);
          type_into(texts[b], key);
        }
        if (may_stop && s + 1 == steps && chance(25)) return Ending::window_closed;  // mid-entry
        switch (pick(3)) {
          case 0: script_.key(13); break;
          case 1: script_.key(27); break;
          default: script_.click(shape.title.cx() + pick(20), shape.title.cy()); break;
        }
        texts[b] = normalised(texts[b]);
      } else if (what < 8) {
        bool upper = chance(50);
        script_.click(shape.selector.x2 - 5 - pick(2), upper ? shape.selector.y1 + 1 + pick(3)
                                                           : shape.selector.y1 + 6 + pick(4));
        if (upper && current > 1) --current;
        if (!upper && current < shape.selector_count) ++current;
      } else {
        harmless_in_dialog(shape, widgets);
      }
    }
    if (may_stop && chance(15)) return Ending::window_closed;
    switch (pick(4)) {
      case 0: script_.click(shape.cancel); return Ending::cancel;
      case 1: script_.key(27); return Ending::esc;
      default: script_.click(shape.ok); return Ending::ok;
    }
  }

  // Under faults a record is saved at most once, so that what a dialog shows
  // never rests on an earlier save that may have failed. -1: all used.
  int unused(int first, int count, int key_base) {
    if (!faults_) return first;
    for (int k = 0; k < count; ++k) {
      int candidate = (first + k) % count;
      if (used_.insert(key_base + candidate).second) return candidate;
    }
    return -1;
  }

  // One write in the history: each range's bytes before and after it.
  struct Write {
    std::vector<std::pair<size_t, std::string>> before, after;
  };
  void put(const std::vector<std::pair<size_t, std::string>>& parts) {
    for (const auto& [at, bytes] : parts) model_.replace(at, bytes.size(), bytes);
  }

  // Ctrl+Z takes back the newest write, Ctrl+Y or Ctrl+Shift+Z puts back the
  // newest taken back; with none, nothing changes.
  void undo_or_redo() {
    std::vector<Write>& from = chance(60) ? done_ : redo_;
    bool undo = &from == &done_;
    if (undo) script_.key(KEY_CTRL_Z);
    else if (chance(50)) script_.key(KEY_CTRL_Y);
    else script_.key("ctrl+shift+z");
    script_.idle(1);
    if (from.empty()) return;
    Write write = from.back();
    from.pop_back();
    put(undo ? write.before : write.after);
    (undo ? redo_ : done_).push_back(write);
  }

  // Under faults the change is kept aside with its frame instead of entering
  // the model; otherwise a write that changed a byte enters the history and
  // cuts off what could be redone.
  void saved(const std::string& before, std::vector<std::pair<size_t, size_t>> ranges) {
    if (!faults_) {
      Write write;
      for (auto [at, length] : ranges) {
        write.before.push_back({at, before.substr(at, length)});
        write.after.push_back({at, model_.substr(at, length)});
      }
      if (before == model_) return;
      done_.push_back(write);
      redo_.clear();
      return;
    }
    Change change{"ok-" + std::to_string(changes_.size()) + ".png", {}};
    for (auto [at, length] : ranges) change.parts.push_back({at, model_.substr(at, length)});
    model_ = before;
    script_.idle(2);
    script_.snap(change.frame);
    changes_.push_back(change);
  }

  void territory_session(bool may_stop) {
    int t = unused(pick(18), 18, 0);
    if (t < 0) return;
    const auto& points = screen_.territory_points[t];
    auto p = points[size_t(pick(int(points.size())))];
    script_.click(p.first, p.second);

    size_t at = territory_at(t);
    std::vector<std::string> texts;
    for (int f = 2; f < 8; ++f) texts.push_back(std::to_string(word_at(model_, at + 2 * size_t(f))));
    uint16_t current = uint16_t(word_at(model_, at + 2) + 2);
    if (dialog_session(territory_shape(), texts, current, may_stop) != Ending::ok) return;

    std::string before = model_;
    std::string record = model_.substr(at, 16);
    put_word(record, 2, int16_t(uint16_t(current - 2)));
    for (size_t f = 0; f < 6; ++f) put_word(record, 4 + 2 * f, text_value(texts[f]));
    model_.replace(at, 16, record);
    model_.replace(territory_copy_at(t), 16, record);
    saved(before, {{at, 16}, {territory_copy_at(t), 16}});
  }

  void knight_session(bool may_stop) {
    int n = 1 + unused(pick(5), 5, 100);
    if (n < 1) return;
    script_.click(screen_.portraits[n - 1]);

    size_t at = knight_at(n), attributes = n == 1 ? SLOT0 : at;
    std::vector<std::string> texts;
    texts.push_back(std::to_string(word_at(model_, at + 20)));                           // gold
    for (int a = 0; a < 4; ++a) texts.push_back(std::to_string(word_at(model_, attributes + 12 + 2 * size_t(a))));
    for (int a = 0; a < 4; ++a) texts.push_back(std::to_string(word_at(model_, at + 2 * size_t(a))));  // army
    uint16_t current = uint16_t(word_at(model_, at + 22) + 1);
    if (dialog_session(knight_shape(), texts, current, may_stop) != Ending::ok) return;

    std::string before = model_;
    int16_t gold = text_value(texts[0]);
    int16_t location = int16_t(uint16_t(current - 1));
    for (size_t a = 0; a < 4; ++a) put_word(model_, at + 2 * a, text_value(texts[5 + a]));
    for (size_t a = 0; a < 4; ++a) put_word(model_, at + 12 + 2 * a, text_value(texts[1 + a]));
    put_word(model_, at + 20, gold);
    put_word(model_, at + 22, location);
    if (n == 1) {
      for (size_t a = 0; a < 4; ++a) put_word(model_, SLOT0 + 12 + 2 * a, text_value(texts[1 + a]));
      put_word(model_, SLOT0 + 20, gold);
      put_word(model_, SLOT0 + 22, location);
      put_word(model_, at + 10, word_at(model_, SLOT0 + 10));
    }
    if (n == 1) saved(before, {{SLOT0, 28}, {at, 28}});
    else saved(before, {{at, 28}});
  }

  std::mt19937 rng_;
  const MainScreen& screen_;
  std::string model_;
  bool faults_;
  std::set<int> used_;
  std::vector<Change> changes_;
  std::vector<Write> done_, redo_;
  Script script_;
};

// True when the frame's status line carries text (black ink); after a good
// OK it is blank.
bool status_line_has_text(const fs::path& frame) {
  std::vector<uint8_t> rgb;
  int w = 0, h = 0;
  if (!plimtest::read_png_rgb(frame.string(), &rgb, &w, &h) || w != 320 || h != 240) return false;
  for (int y = 230; y < 239; ++y)
    for (int x = 4; x < 316; ++x) {
      const uint8_t* p = &rgb[3 * (size_t(y) * 320 + size_t(x))];
      if (p[0] == 0 && p[1] == 0 && p[2] == 0) return true;
    }
  return false;
}

// ---- Running -----------------------------------------------------------------------

int env_number(const char* name, int fallback) {
  const char* text = std::getenv(name);
  return text && *text ? std::atoi(text) : fallback;
}

struct Outcome {
  uint32_t seed = 0;
  std::string failure;   // empty when the run passed
  int reported = 0;      // OKs whose failure the status line reported
};

enum class Sequence { acted, noise, faulted };
const char* sequence_name(Sequence kind) {
  return kind == Sequence::acted ? "acted" : kind == Sequence::noise ? "noise" : "faulted";
}

// The seed's write fault: one of the first few writes, in one of the ways.
std::string fault_for(uint32_t seed) {
  const char* kinds[] = {"enospc", "eio", "short"};
  return "write:" + std::to_string(1 + seed / 3 % 6) + ":" + kinds[seed % 3];
}

std::string describe_difference(const std::string& expected, const std::string& actual);

// "" when the history in state tells the truth about the save: replayed in
// order from original, every entry's ranges hold its before bytes when it is
// reached, and the replay ends with actual. An entry marked cancelled is a
// write that never happened.
std::string history_untrue(const fs::path& state, const std::string& original, const std::string& actual) {
  std::vector<JournalEntry> entries;
  std::error_code error;
  if (fs::exists(state / "plimedit", error))
    for (const auto& e : fs::directory_iterator(state / "plimedit")) {
      if (e.path().filename() == "recent") continue;   // the editor's recent list
      if (!entries.empty()) return "more than one journal";
      if (journal_read(e.path().string(), &entries) != JOURNAL_OK) return "the journal does not read";
      if (entries.empty()) return "a journal without an entry";
    }
  std::string replay = original;
  for (const JournalEntry& entry : entries)
    for (const JournalRange& range : entry.ranges) {
      if (entry.mark == JOURNAL_CANCELLED) break;
      std::string before(range.before.begin(), range.before.end());
      if (range.offset + before.size() > replay.size() || replay.compare(range.offset, before.size(), before) != 0)
        return "entry " + std::to_string(entry.seq) + " was not written over the bytes it names at " +
               std::to_string(range.offset);
      replay.replace(range.offset, before.size(), std::string(range.after.begin(), range.after.end()));
    }
  std::string diff = describe_difference(replay, actual);
  return diff.empty() ? "" : "the save is not what its history makes of it: " + diff;
}

std::string describe_difference(const std::string& expected, const std::string& actual) {
  if (expected.size() != actual.size())
    return "length " + std::to_string(actual.size()) + ", expected " + std::to_string(expected.size());
  for (size_t i = 0; i < expected.size(); ++i)
    if (expected[i] != actual[i])
      return "first difference at byte " + std::to_string(i) + ": " + std::to_string(uint8_t(actual[i])) +
             ", expected " + std::to_string(uint8_t(expected[i]));
  return "";
}

class MonkeyRuns : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    screen_ = new MainScreen(main_screen());
    save_ = new std::string(plimtest::read_file(plimtest::source_path("samples/SAMPLE.SAV")));
  }
  static void TearDownTestSuite() {
    delete screen_;
    delete save_;
  }

  // One sequence in a fresh folder: the program's data, a copy of the sample
  // save and of the sample game.
  static Outcome run_one(uint32_t seed, Sequence kind) {
    Outcome outcome{seed, "", 0};
    Monkey monkey(seed, *screen_, *save_, kind == Sequence::faulted);
    if (kind == Sequence::noise) monkey.noise_sequence();
    else monkey.acted_sequence();

    plimtest::TempDir dir;
    std::error_code error;
    for (const char* data : {"boxgfx", "plimgfx"})
      fs::copy(plimtest::source_path(data), dir / data, fs::copy_options::recursive, error);
    fs::copy(plimtest::source_path("samples/game"), dir / "game", fs::copy_options::recursive, error);
    plimtest::write_file(dir / "SAMPLE.SAV", *save_);
    plimtest::write_file(dir / "script.txt", monkey.script());

    std::vector<std::string> args = {"--script", "script.txt", "--", "SAMPLE.SAV", "game"};
    if (kind == Sequence::faulted) args.insert(args.begin(), {"--write-fault", fault_for(seed)});
    plimtest::RunResult r = plimtest::run_program(PLIM_HEADLESS_EXE, args, dir.path(), 60,
                                                  {"XDG_STATE_HOME=" + (dir / "state").string()});
    std::string actual = plimtest::read_file(dir / "SAMPLE.SAV");
    std::string untrue = r.status == 0 ? history_untrue(dir / "state", *save_, actual) : "";
    if (r.timed_out) {
      outcome.failure = "did not end within 60 s";
    } else if (r.status != 0) {
      outcome.failure = "exit status " + std::to_string(r.status) + "\n" + r.err;
    } else if (kind == Sequence::faulted) {
      // Each record as the OK's report says: new when it reported nothing.
      std::string expected = *save_;
      for (const auto& change : monkey.changes()) {
        if (status_line_has_text(dir / change.frame)) {
          ++outcome.reported;
          continue;
        }
        for (const auto& [at, bytes] : change.parts) expected.replace(at, bytes.size(), bytes);
      }
      std::string diff = describe_difference(expected, actual);
      if (!diff.empty()) outcome.failure = "the save differs from what the OKs reported (" + fault_for(seed) + "): " + diff;
    } else if (kind == Sequence::acted) {
      std::string diff = describe_difference(monkey.model(), actual);
      if (!diff.empty()) outcome.failure = "the save differs from what the dialogs accepted: " + diff;
    } else if (actual.size() != save_->size()) {
      outcome.failure = "the save's length changed";
    } else {
      for (size_t i = 0; i < actual.size() && outcome.failure.empty(); ++i)
        if (actual[i] != (*save_)[i] && !in_record_ranges(i))
          outcome.failure = "byte " + std::to_string(i) + " outside the records changed";
    }
    if (outcome.failure.empty()) outcome.failure = untrue;
    if (!outcome.failure.empty()) {
      fs::path kept = fs::path(PLIM_BINARY_DIR) / "monkey-failures";
      fs::create_directories(kept, error);
      plimtest::write_file(kept / (std::string(sequence_name(kind)) + "-" + std::to_string(seed) + ".txt"),
                           monkey.script());
      outcome.failure += "\n(script kept in " + kept.string() + ")";
    }
    return outcome;
  }

  // The number of OKs whose failure was reported, over all runs.
  static int run_many(Sequence kind, int divisor = 1) {
    int count = env_number("PLIM_MONKEY_SEQUENCES", 1500) / divisor;
    std::atomic<int> reported{0};
    uint32_t first = uint32_t(env_number("PLIM_MONKEY_FIRST_SEED", 1));
    std::atomic<int> next{0};
    std::mutex lock;
    std::vector<Outcome> failures;
    unsigned workers = std::max(1u, std::min(4u, std::thread::hardware_concurrency()));
    std::vector<std::thread> threads;
    for (unsigned w = 0; w < workers; ++w)
      threads.emplace_back([&] {
        for (int i; (i = next++) < count;) {
          Outcome o = run_one(first + uint32_t(i), kind);
          reported += o.reported;
          if (!o.failure.empty()) {
            std::lock_guard<std::mutex> guard(lock);
            failures.push_back(o);
          }
        }
      });
    for (auto& t : threads) t.join();
    std::sort(failures.begin(), failures.end(), [](const Outcome& a, const Outcome& b) { return a.seed < b.seed; });
    for (const auto& f : failures) ADD_FAILURE() << sequence_name(kind) << " seed " << f.seed << ": " << f.failure;
    return reported;
  }

  static MainScreen* screen_;
  static std::string* save_;
};

MainScreen* MonkeyRuns::screen_ = nullptr;
std::string* MonkeyRuns::save_ = nullptr;

TEST_F(MonkeyRuns, ActedSequencesLeaveExactlyWhatTheDialogsAccepted) {
  ASSERT_GE(save_->size(), 928u) << "the sample save must hold every record";
  for (const auto& points : screen_->territory_points) ASSERT_FALSE(points.empty()) << "a territory is missing on the map";
  run_many(Sequence::acted);
}

// A fifth as many sequences as each of the other kinds: each saves a frame per OK.
TEST_F(MonkeyRuns, WriteFaultsLeaveEveryRecordOldOrNewAndAreReported) {
  ASSERT_GE(save_->size(), 928u);
  int reported = run_many(Sequence::faulted, 5);
  if (env_number("PLIM_MONKEY_SEQUENCES", 1500) >= 50) {
    EXPECT_GT(reported, 0) << "no fault ever hit a save";
  }
}

// The window closed while digits stand typed in a box, with and without the
// entry ended, in either dialog: the run ends as a quit and nothing is written.
TEST_F(MonkeyRuns, WindowClosedInTheMiddleOfAnEditWritesNothing) {
  auto point = screen_->territory_points[5][0];
  struct Case {
    const char* name;
    Rect opener;
    DialogShape shape;
    bool entry_ended;
  } cases[] = {
      {"territory, mid-entry", {point.first, point.second, point.first, point.second}, territory_shape(), false},
      {"territory, entry ended", {point.first, point.second, point.first, point.second}, territory_shape(), true},
      {"knight 1, mid-entry", screen_->portraits[0], knight_shape(), false},
      {"knight 3, entry ended", screen_->portraits[2], knight_shape(), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Script script;
    script.click(c.opener);
    script.idle(2);
    for (const Rect& box : c.shape.boxes) {
      script.click(box);
      for (const char* k = "-123"; *k; ++k) script.key(uint16_t(*k));
      if (c.entry_ended) script.key(13);
    }
    plimtest::TempDir dir;
    for (const char* data : {"boxgfx", "plimgfx"})
      fs::copy(plimtest::source_path(data), dir / data, fs::copy_options::recursive);
    plimtest::write_file(dir / "SAMPLE.SAV", *save_);
    plimtest::write_file(dir / "script.txt", script.text);
    plimtest::RunResult r =
        plimtest::run_program(PLIM_HEADLESS_EXE, {"--script", "script.txt", "--", "SAMPLE.SAV"}, dir.path(), 60);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(describe_difference(*save_, plimtest::read_file(dir / "SAMPLE.SAV")), "");
  }
}

TEST_F(MonkeyRuns, NoiseNeverChangesBytesOutsideTheRecords) {
  ASSERT_GE(save_->size(), 928u);
  run_many(Sequence::noise);
}

}  // namespace
