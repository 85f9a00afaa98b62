// The save browser's dialog (see browser.h): its table, the list, the key
// of owners and the preview as custom widgets, and the handlers. The lists
// and the pictures come from the records layer (records/save_list.h,
// records/save_preview.h), so that plimtool list and preview show the same.
#include "editor/browser.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

#include "editor/editor.h"
#include "editor/session.h"
#include "fenwy/fenwy_internal.h"
#include "platform/dos/dosfile_list.h"
#include "platform/pc/bios.h"
#include "platform/pc/modex.h"
#include "records/save_list.h"
#include "records/save_preview.h"

namespace {

constexpr uint16_t KEY_CTRL_O = ctrl_key('o');
constexpr uint8_t LIST_KIND = WIDGET_CUSTOM + 20;
constexpr uint8_t KEY_PANEL_KIND = WIDGET_CUSTOM + 21;
constexpr uint8_t PREVIEW_KIND = WIDGET_CUSTOM + 22;

constexpr int16_t ROW_HEIGHT = 8;
constexpr int16_t LIST_ROWS = 13;          // below the folder's own row
constexpr int16_t ROW_INDENT = 3;
constexpr uint8_t SELECTED_FILL = COLOUR_LIGHT;
constexpr int16_t SWATCH = 6;
// The path box holds what fits its width in the widest glyph.
constexpr uint16_t PATH_TEXT_MAX = 50;

// Where a custom widget stands, as the library's own records do.
struct Panel {
  int16_t dx = 0, dy = 0;
  int16_t width = 0, height = 0;
};

// One line of the list: an entry, or the heading above the recent saves.
struct Line {
  int entry = -1;     // into State::entries; -1 the heading
};

// Everything the browser keeps while it runs.
struct State {
  std::string folder;
  std::vector<SaveListEntry> entries;
  std::vector<Line> lines;
  int selected = 0;          // into lines
  int top = 0;               // the first line shown
  bool comparing = false;
  std::string compare_path;
  SaveSummary compare;
  MapPicture map;
  bool map_loaded = false;
  std::string chosen;
  std::string status;        // outlives show_status
  char path_text[PATH_TEXT_MAX + 1] = ".";
};
State state;
SaveOpener save_opener = nullptr;

EventCode browser_open();
EventCode browser_compare();
void path_key(uint16_t* key);
ErrorCode browser_init();
void browser_close();
EventCode browser_on_key(uint16_t key);
EventCode browser_on_move(int16_t, int16_t, int16_t);

Panel list_panel = {.dx = 5, .dy = 3, .width = 160, .height = 2 + ROW_HEIGHT * (LIST_ROWS + 1) + 4};
Panel key_panel = {.dx = 5, .dy = 123, .width = 160, .height = 7 * ROW_HEIGHT};
Panel preview_panel = {.dx = 167, .dy = 3, .width = 150, .height = 197};

Button open_button = {.dx = 5, .dy = 181, .width = 50, .label = "OK", .help = "Open the selected save, or go into the folder",
                      .on_click = browser_open};
Button compare_button = {.dx = 60, .dy = 181, .width = 50, .label = "Compare",
                         .help = "Mark the selected save; the preview shows what differs", .on_click = browser_compare};
Button back_button = {.dx = 115, .dy = 181, .width = 50, .label = "Back", .help = "Go back without opening",
                      .on_click = dialog_close};
Label path_label = {.dx = 5, .dy = 194, .text = "Path (Tab, then Enter):"};
EditBox path_box = {.dx = 5, .dy = 203, .width = 310, .text = state.path_text, .max_len = PATH_TEXT_MAX,
                    .on_key = path_key};

enum BrowserSlot : uint8_t { SLOT_LIST, SLOT_KEY, SLOT_PREVIEW, SLOT_OPEN, SLOT_COMPARE, SLOT_BACK, SLOT_LABEL,
                             SLOT_PATH };
WidgetEntry browser_widgets[] = {
    {.kind = LIST_KIND, .data = &list_panel},
    {.kind = KEY_PANEL_KIND, .data = &key_panel},
    {.kind = PREVIEW_KIND, .data = &preview_panel},
    {.kind = WIDGET_BUTTON, .data = &open_button},
    {.kind = WIDGET_BUTTON, .data = &compare_button},
    {.kind = WIDGET_BUTTON, .data = &back_button},
    {.kind = WIDGET_LABEL, .data = &path_label},
    {.kind = WIDGET_EDITBOX, .data = &path_box},
};

// ---- The model ----------------------------------------------------------------------

const SaveListEntry* selected_entry() {
  if (state.selected < 0 || state.selected >= int(state.lines.size())) return nullptr;
  int e = state.lines[size_t(state.selected)].entry;
  return e < 0 ? nullptr : &state.entries[size_t(e)];
}

bool is_save(const SaveListEntry* entry) {
  return entry && (entry->kind == LIST_SAVE || entry->kind == LIST_RECENT);
}

// The path box shows the folder when it fits; "." stands for it otherwise.
void show_folder_in_path_box() {
  const std::string& f = state.folder;
  std::snprintf(state.path_text, sizeof state.path_text, "%s", f.size() <= PATH_TEXT_MAX ? f.c_str() : ".");
}

bool load_folder(const std::string& folder) {
  std::vector<SaveListEntry> listed;
  if (!list_save_folder(folder, &listed)) return false;
  state.folder = folder_of_path(folder + "/.");
  state.entries = std::move(listed);
  size_t folder_count = state.entries.size();
  for (SaveListEntry& recent : recent_saves()) state.entries.push_back(std::move(recent));
  state.lines.clear();
  for (size_t i = 0; i < state.entries.size(); ++i) {
    if (i == folder_count) state.lines.push_back(Line{});
    state.lines.push_back(Line{.entry = int(i)});
  }
  state.selected = 0;
  state.top = 0;
  // The folder's first save, when it has one, is what a player most likely wants.
  for (size_t i = 0; i < state.lines.size(); ++i)
    if (state.lines[i].entry >= 0 && state.entries[size_t(state.lines[i].entry)].kind == LIST_SAVE) {
      state.selected = int(i);
      break;
    }
  if (state.selected >= LIST_ROWS) state.top = state.selected - LIST_ROWS + 1;
  show_folder_in_path_box();
  return true;
}

// ---- Drawing --------------------------------------------------------------------------

void panel_rect(WidgetEntry* entry, Dialog* dialog) {
  const Panel* panel = static_cast<const Panel*>(entry->data);
  entry->x1 = int16_t(dialog->x1 + panel->dx);
  entry->y1 = int16_t(dialog->y1 + TITLE_BAR_HEIGHT + panel->dy);
  entry->x2 = int16_t(entry->x1 + panel->width - 1);
  entry->y2 = int16_t(entry->y1 + panel->height - 1);
}

// Text cut at the right to fit width pixels.
std::string fitted(std::string text, int width) {
  while (!text.empty() && text_width(text.c_str()) > width) text.pop_back();
  return text;
}

// Text cut at the left, with ".." in front, to fit width pixels.
std::string fitted_tail(const std::string& text, int width) {
  if (text_width(text.c_str()) <= width) return text;
  for (size_t from = 1; from < text.size(); ++from) {
    std::string tail = ".." + text.substr(from);
    if (text_width(tail.c_str()) <= width) return tail;
  }
  return "";
}

std::string line_name(const SaveListEntry& e) {
  switch (e.kind) {
    case LIST_PARENT: return "../";
    case LIST_FOLDER: return e.name + "/";
    default: break;
  }
  std::string name = (state.comparing && e.path == state.compare_path ? "= " : "") + e.name;
  return e.summary.odd ? name + " ?" : name;
}

void draw_list(WidgetEntry* entry) {
  draw_bevel(entry->x1, entry->y1, entry->x2, entry->y2, BEVEL_SUNKEN);
  int16_t x = int16_t(entry->x1 + ROW_INDENT), right = int16_t(entry->x2 - ROW_INDENT);
  int16_t width = int16_t(right - x);
  int16_t y = int16_t(entry->y1 + 3);
  draw_text(fitted_tail(state.folder, width).c_str(), x, y, COLOUR_INK);
  draw_frame(int16_t(entry->x1 + 1), int16_t(y + ROW_HEIGHT), int16_t(entry->x2 - 1), int16_t(y + ROW_HEIGHT),
             COLOUR_SHADE);
  for (int row = 0; row < LIST_ROWS; ++row) {
    int i = state.top + row;
    int16_t row_y = int16_t(y + ROW_HEIGHT * (row + 1) + 2);
    if (i >= int(state.lines.size())) break;
    if (i == state.selected)
      modex_fill_block(int16_t(entry->x1 + 1), int16_t(row_y - 1), int16_t(entry->x2 - 1),
                       int16_t(row_y + ROW_HEIGHT - 2), SELECTED_FILL);
    const Line& line = state.lines[size_t(i)];
    if (line.entry < 0) {
      draw_text("Opened last:", x, row_y, COLOUR_INK);
      continue;
    }
    const SaveListEntry& e = state.entries[size_t(line.entry)];
    // The year is left out of the line; the status line gives it.
    std::string when = is_save(&e) ? list_time_text(e.modified) : "";
    if (when.size() > 5) when.erase(0, 5);
    int16_t when_width = int16_t(text_width(when.c_str()));
    draw_text(fitted(line_name(e), width - when_width - 4).c_str(), x, row_y, COLOUR_INK);
    if (!when.empty()) draw_text(when.c_str(), int16_t(right - when_width), row_y, COLOUR_INK);
  }
}

void draw_swatch(int16_t x, int16_t y, uint8_t colour) {
  modex_fill_block(x, y, int16_t(x + SWATCH - 1), int16_t(y + SWATCH - 1), colour);
  draw_frame(x, y, int16_t(x + SWATCH - 1), int16_t(y + SWATCH - 1), COLOUR_INK);
}

void draw_number(int32_t value, int16_t right, int16_t y) {
  std::string text = std::to_string(value);
  draw_text(text.c_str(), int16_t(right - text_width(text.c_str())), y, COLOUR_INK);
}

// The colour key: a swatch and a name for each owner, beside each knight
// his gold and his army.
void draw_key(WidgetEntry* entry) {
  modex_fill_block(entry->x1, entry->y1, entry->x2, entry->y2, COLOUR_FACE);
  const SaveListEntry* e = selected_entry();
  const SaveSummary* save = is_save(e) ? &e->summary : nullptr;
  int16_t x = entry->x1, gold_right = int16_t(entry->x1 + 108), army_right = entry->x2;
  draw_text("Gold", int16_t(gold_right - text_width("Gold")), entry->y1, COLOUR_SHADE);
  draw_text("Army", int16_t(army_right - text_width("Army")), entry->y1, COLOUR_SHADE);
  for (int16_t n = 0; n <= LAST_KNIGHT; ++n) {
    // "None" last, under the knights.
    int16_t owner = n == LAST_KNIGHT ? 0 : int16_t(n + 1);
    int16_t y = int16_t(entry->y1 + ROW_HEIGHT * (n + 1));
    draw_swatch(x, y, OWNER_COLOURS[owner]);
    draw_text(owner_names[owner], int16_t(x + SWATCH + 3), y, COLOUR_INK);
    if (save && owner > 0) {
      draw_number(save->knights[owner].gold, gold_right, y);
      draw_number(save->army(owner), army_right, y);
    }
  }
}

void draw_preview(WidgetEntry* entry) {
  modex_fill_block(entry->x1, entry->y1, entry->x2, entry->y2, COLOUR_FACE);
  const SaveListEntry* e = selected_entry();
  if (!is_save(e) || !state.map_loaded) return;
  std::vector<uint8_t> pixels(size_t(state.map.width) * state.map.height);
  bool against = state.comparing && e->path != state.compare_path;
  render_owners_map(state.map, e->summary, against ? &state.compare : nullptr, pixels.data(), state.map.width);
  // A map of a user's own that is larger than the panel shows its top left.
  const Panel* panel = static_cast<const Panel*>(entry->data);
  int16_t width = std::min<int16_t>(int16_t(state.map.width), panel->width);
  int16_t height = std::min<int16_t>(int16_t(state.map.height), panel->height);
  for (int16_t y = 0; y < height; ++y)
    modex_draw_bitmap(pixels.data() + size_t(y) * state.map.width, entry->x1, int16_t(entry->y1 + y), width, 1);
}

void redraw(std::initializer_list<BrowserSlot> slots) {
  modex_set_active_page(DRAW_PAGE);
  for (BrowserSlot slot : slots) {
    WidgetEntry& entry = browser_widgets[slot];
    if (entry.kind == WIDGET_EDITBOX) {
      draw_edit_box(&entry);
      continue;
    }
    const CustomWidgetOps* ops = custom_ops(entry.kind);
    if (ops && ops->op_draw) ops->op_draw(&entry);
  }
}

// The status line names what is selected: a save with its time and mark,
// or the folder that Enter goes into.
void tell_selection() {
  const SaveListEntry* e = selected_entry();
  if (!e) {
    state.status = "";
  } else if (!is_save(e)) {
    state.status = e->kind == LIST_PARENT ? "Up to " + e->path : "Folder " + e->name;
  } else {
    state.status = e->name + "  " + list_time_text(e->modified);
    if (e->summary.odd) state.status += "  odd values";
    if (state.comparing && e->path != state.compare_path) {
      int differ = 0;
      for (int16_t t = 0; t < TERRITORY_COUNT; ++t) differ += territory_differs(e->summary, state.compare, t);
      state.status += "  " + std::to_string(differ) + " differ";
    }
  }
  modex_set_active_page(DRAW_PAGE);
  show_status(fitted(state.status, MODEX_SCREEN_WIDTH - 2 * TEXT_INDENT).c_str());
}

void select_line(int line) {
  int count = int(state.lines.size());
  if (count == 0) return;
  line = std::clamp(line, 0, count - 1);
  // The heading is stepped over in the direction of travel.
  if (state.lines[size_t(line)].entry < 0) line += line >= state.selected ? 1 : -1;
  if (line < 0 || line >= count) return;
  state.selected = line;
  if (state.selected < state.top) state.top = state.selected;
  if (state.selected >= state.top + LIST_ROWS) state.top = state.selected - LIST_ROWS + 1;
  redraw({SLOT_LIST, SLOT_KEY, SLOT_PREVIEW});
  tell_selection();
}

// Enter on a folder goes into it; on a save, the browser ends with it.
EventCode open_path(const std::string& path, bool folder) {
  if (folder) {
    if (!load_folder(path)) {
      state.status = "Can't read folder " + path;
      show_status(fitted(state.status, MODEX_SCREEN_WIDTH - 2 * TEXT_INDENT).c_str());
      return 0;
    }
    redraw({SLOT_LIST, SLOT_KEY, SLOT_PREVIEW, SLOT_PATH});
    tell_selection();
    return 0;
  }
  state.chosen = path;
  return EV_CLOSE;
}

EventCode browser_open() {
  const SaveListEntry* e = selected_entry();
  if (!e) return 0;
  return open_path(e->path, !is_save(e));
}

EventCode browser_compare() {
  const SaveListEntry* e = selected_entry();
  if (!is_save(e)) return 0;
  if (state.comparing && state.compare_path == e->path) {
    state.comparing = false;
  } else {
    state.comparing = true;
    state.compare_path = e->path;
    state.compare = e->summary;
  }
  redraw({SLOT_LIST, SLOT_PREVIEW});
  tell_selection();
  return 0;
}

// A typed path: relative to the folder shown; a folder is entered, any file
// opened (the rule that flags a file that is not a save warns on opening).
void path_key(uint16_t* key) {
  if (*key != KEY_ENTER) return;
  std::string typed = state.path_text;
  if (typed.empty()) return;
  std::string path = typed[0] == '/' ? typed : state.folder + "/" + typed;
  DosEntry found;
  if (!dos_entry_at(path.c_str(), &found)) {
    state.status = "Nothing at " + typed;
    show_status(fitted(state.status, MODEX_SCREEN_WIDTH - 2 * TEXT_INDENT).c_str());
    show_folder_in_path_box();
    return;
  }
  if (open_path(path, found.folder) == EV_CLOSE) signal_event(EV_CLOSE);
}

void list_click(WidgetEntry* entry, int16_t, int16_t y) {
  int row = (y - (entry->y1 + 3 + ROW_HEIGHT + 2)) / ROW_HEIGHT;
  if (y < entry->y1 + 3 + ROW_HEIGHT + 1 || row >= LIST_ROWS) return;
  int line = state.top + row;
  if (line >= int(state.lines.size()) || state.lines[size_t(line)].entry < 0) return;
  // A click on the line already selected opens it, as a second click would.
  if (line == state.selected) {
    if (browser_open() == EV_CLOSE) signal_event(EV_CLOSE);
    return;
  }
  select_line(line);
}

const CustomWidgetOps list_ops = {.op_init = panel_rect, .op_draw = draw_list, .op_click = list_click};
const CustomWidgetOps key_panel_ops = {.op_init = panel_rect, .op_draw = draw_key};
// Over the preview, the status line names the territory and its owner, as
// the main screen's map names territories.
void preview_move(WidgetEntry* entry, int16_t x, int16_t y, int16_t) {
  const SaveListEntry* e = selected_entry();
  int16_t mx = int16_t(x - entry->x1), my = int16_t(y - entry->y1);
  if (!is_save(e) || mx >= state.map.width || my >= state.map.height) return;
  int c = state.map.pixels[size_t(my) * state.map.width + size_t(mx)] - MAP_FIRST_TERRITORY_COLOUR;
  if (c < 0 || c >= TERRITORY_COUNT) {
    tell_selection();
    return;
  }
  int16_t owner = e->summary.territories[c].owner;
  state.status = std::string(territory_names[c]) + ": " +
                 owner_names[owner >= OWNER_NONE && owner <= LAST_OWNER ? owner + 1 : 0];
  modex_set_active_page(DRAW_PAGE);
  show_status(state.status.c_str());
}

const CustomWidgetOps preview_ops = {.op_init = panel_rect, .op_draw = draw_preview, .op_move = preview_move};

ErrorCode browser_init() {
  register_widget_kind(LIST_KIND, &list_ops);
  register_widget_kind(KEY_PANEL_KIND, &key_panel_ops);
  register_widget_kind(PREVIEW_KIND, &preview_ops);
  state.map_loaded = state.map_loaded || load_map_picture(&state.map);
  state.chosen.clear();
  state.comparing = false;
  if (!load_folder(state.folder) && !load_folder(".")) return ERR_FILE;
  tell_selection();
  return ERR_NONE;
}

// The screen below gets a clear status line back.
void browser_close() {
  state.entries.clear();
  state.lines.clear();
  modex_set_active_page(DRAW_PAGE);
  show_status("");
}

EventCode browser_on_key(uint16_t key) {
  switch (key) {
    case KEY_UP: select_line(state.selected - 1); return 0;
    case KEY_DOWN: select_line(state.selected + 1); return 0;
    case KEY_PGUP: select_line(state.selected - LIST_ROWS); return 0;
    case KEY_PGDN: select_line(state.selected + LIST_ROWS); return 0;
    case KEY_HOME: select_line(0); return 0;
    case KEY_END: select_line(int(state.lines.size()) - 1); return 0;
    case KEY_ENTER: return browser_open();
    case KEY_TAB: edit_box_input(&browser_widgets[SLOT_PATH]); return 0;
    case 'c': case 'C': return browser_compare();
    case KEY_ESC: return EV_CLOSE;
    default: return 0;
  }
}

EventCode browser_on_move(int16_t, int16_t, int16_t) {
  tell_selection();
  return 0;
}

}  // namespace

Dialog browser_dialog = {
    .width = MODEX_SCREEN_WIDTH,
    .height = STATUS_TOP,
    .widgets = browser_widgets,
    .widget_count = std::size(browser_widgets),
    .title = "OPEN A PLIM SAVE GAME",
    .on_key = browser_on_key,
    .on_init = browser_init,
    .on_move = browser_on_move,
    .on_close = browser_close,
};

ErrorCode run_save_browser(const std::string& folder, std::string* chosen) {
  bool first = fenwy.root_dialog == nullptr;
  state.folder = folder.empty() ? "." : folder;
  ErrorCode code = run_dialog(&browser_dialog);
  // The screen that follows is the one nested dialogs return to.
  if (first) fenwy.root_dialog = nullptr;
  *chosen = code == ERR_NONE ? state.chosen : std::string();
  return code;
}

void set_save_opener(SaveOpener opener) { save_opener = opener; }

bool browser_key(uint16_t key, EventCode* result) {
  if (key != KEY_F3 && key != KEY_CTRL_O) return false;
  *result = 0;
  std::string chosen;
  if (run_save_browser(folder_of_path(session_save().path()), &chosen) != ERR_NONE) {
    *result = EV_ERROR;
    return true;
  }
  // The opener tells of a failure on the status line of the page composed.
  modex_set_active_page(DRAW_PAGE);
  if (!chosen.empty() && save_opener) save_opener(chosen.c_str());
  return true;
}
