// The picture viewer: lists the game's PLIM_DAT.* pictures, shows one
// full-screen until a key is pressed, or writes it as a colour-mapped TGA file.
// A TGA replaces a file of its name only once it is complete; a failed write
// is told on the status line and leaves the older file as it was.
//
// The format, its decoder and the TGA name are in records/picture_archive.h;
// one decoder serves both uses.
#include <cstring>
#include <iterator>
#include <utility>

#include "editor/editor.h"
#include "records/picture_archive.h"
#include "platform/dos/dosfile.h"
#include "platform/host/host.h"
#include "platform/pc/modex.h"
#include "platform/pc/console.h"
#include "editor/session.h"
#include "editor/title.h"

namespace {

char picture_pattern[128];
FarBlock picture_names;
FarBlock picture_items;
int16_t tga_file = -1;
int16_t rows_written;

void release_blocks() {
  if (picture_items) far_free(picture_items);
  if (picture_names) far_free(picture_names);
  picture_items = nullptr;
  picture_names = nullptr;
}

Button close_button = {
    .dx = 95, .dy = 35, .width = 50, .label = "Close", .help = "Close box",
    .on_click = dialog_close,
};
Button view_button = {
    .dx = 95, .dy = 5, .width = 50, .label = "View", .help = "View selected file",
    .on_click = view_picture, .is_default = true,
};
Button save_button = {
    .dx = 95, .dy = 20, .width = 50, .label = "Save", .help = "Save selected file as PLIMxxx.TGA",
    .on_click = save_picture_tga,
};
Selector picture_list = {.dx = 5, .dy = 5, .width = 80};

WidgetEntry pictures_widgets[] = {
    {.kind = WIDGET_BUTTON, .data = &close_button},
    {.kind = WIDGET_BUTTON, .data = &view_button},
    {.kind = WIDGET_BUTTON, .data = &save_button},
    {.kind = WIDGET_SELECTOR, .data = &picture_list},
};

// Opens the current picture and takes its chunk buffer; PICTURE_UNREADABLE
// when either fails, with nothing left open.
int16_t open_picture(PictureSource* source) {
  if (picture_list.current == 0) return PICTURE_UNREADABLE;
  const char* name = picture_list.items[picture_list.current - 1];
  char path[128];
  if (!game_path(path, sizeof path, game_dir, name)) return PICTURE_UNREADABLE;
  source->file = dos_open(path, DOS_READ);
  if (source->file < 0) return PICTURE_UNREADABLE;
  source->chunk = far_alloc(PICTURE_CHUNK_SIZE);
  if (!source->chunk) {
    dos_close(source->file);
    return PICTURE_UNREADABLE;
  }
  return 0;
}

// Decodes an opened picture into sink, then releases the buffer and closes it.
void decode_opened(const PictureSource& source, RowSink sink) {
  decode_picture_source(source, sink);
  far_free(source.chunk);
  dos_close(source.file);
}

bool load_palette(uint8_t* palette) { return load_palette_file(PICTURE_PALETTE_PATH, palette); }

// A failure is told on the composed page, where the dialog loop's next frame
// shows it; on the page on screen the next pointer redraw would wipe it out.
void report(const char* text) {
  modex_set_active_page(DRAW_PAGE);
  show_status(text);
}

void report_unreadable() { report("Can't read picture..."); }

}  // namespace

Dialog pictures_dialog = {
    .width = 150,
    .height = 70,
    .widgets = pictures_widgets,
    .widget_count = std::size(pictures_widgets),
    .flags = DLG_BORDER | DLG_RAISED,
    .title = "VIEW/SAVE PICTURES FROM PLIM",
    .on_key = dialog_on_key_esc,
    .on_init = list_picture_archives,
    .on_close = release_picture_list,
    .keyboard_focus = true,
};

ErrorCode list_picture_archives() {
  release_picture_list();
  // A game directory too long for the pattern holds no pictures.
  uint16_t count = 0;
  DosFind find;
  if (game_path(picture_pattern, sizeof picture_pattern, game_dir, PICTURE_PATTERN)) {
    for (int16_t found = dos_find_first(picture_pattern, &find); found == 0 && count < MAX_PICTURES;
         found = dos_find_next(&find))
      ++count;
    dos_find_end(&find);
  }
  if (count == 0) {
    show_status("No files found!");
    return ERR_NONE;
  }

  picture_names = far_alloc(uint32_t(count) * PICTURE_NAME_SLOT);
  picture_items = far_alloc(uint32_t(count) * sizeof(const char*));
  if (!picture_names || !picture_items) {
    release_blocks();
    return ERR_MEMORY;
  }

  // The directory may have changed between the two searches: store at most
  // count names, and list only those stored.
  uint16_t stored = 0;
  for (int16_t found = dos_find_first(picture_pattern, &find); found == 0 && stored < count;
       found = dos_find_next(&find)) {
    char* slot = reinterpret_cast<char*>(picture_names + stored * PICTURE_NAME_SLOT);
    std::memcpy(slot, find.name, PICTURE_NAME_SLOT);
    slot[PICTURE_NAME_SLOT - 1] = 0;
    ++stored;
  }
  dos_find_end(&find);

  const char** items = reinterpret_cast<const char**>(picture_items);
  for (uint16_t i = 0; i < stored; ++i) items[i] = reinterpret_cast<const char*>(picture_names + i * PICTURE_NAME_SLOT);
  picture_list.items = items;
  picture_list.count = stored;
  picture_list.current = stored ? 1 : 0;
  return ERR_NONE;
}

void release_picture_list() {
  release_blocks();
  clear_list(picture_list);
}

int16_t decode_picture(RowSink sink) {
  PictureSource source;
  if (open_picture(&source) != 0) return PICTURE_UNREADABLE;
  decode_opened(source, sink);
  return 0;
}

void draw_picture_row(int16_t row, const uint8_t* pixels) {
  modex_draw_bitmap(pixels, 0, row, PICTURE_WIDTH, 1);
}

void write_tga_row(int16_t, const uint8_t* pixels) {
  dos_write(tga_file, pixels, PICTURE_WIDTH);
  ++rows_written;
}

EventCode view_picture() {
  if (picture_list.current == 0) return 0;
  modex_set_active_page(1 - fenwy.back_page);
  show_status("Loading palette...");
  uint8_t palette[PALETTE_SIZE];
  if (!load_palette(palette)) return EV_ERROR;
  for (uint8_t& value : palette) value >>= 2;
  show_status("Loading image...please wait...");

  PictureSource source;
  if (open_picture(&source) != 0) {
    report_unreadable();
    return 0;
  }
  modex_set_active_page(fenwy.back_page);
  decode_opened(source, draw_picture_row);

  uint8_t saved_dac[PALETTE_SIZE];
  modex_read_dac(saved_dac, 0, 255);
  modex_set_display_page(fenwy.back_page);
  modex_load_dac(palette, 0, 255, 0);
  // Any key ends the view; so does the host's break request, which the
  // dialog loop then turns into a quit.
  while (poll_key() == 0 && !host_break_requested()) wait_input(0);
  modex_load_dac(saved_dac, 0, 255, 1);
  modex_set_display_page(1 - fenwy.back_page);
  return 0;
}

EventCode save_picture_tga() {
  if (picture_list.current == 0) return 0;
  char name[16];
  tga_file_name(picture_list.items[picture_list.current - 1], name);
  char status[32];
  std::strcpy(status, "Saving ");
  std::strcat(status, name);
  std::strcat(status, "...");

  modex_set_active_page(1 - fenwy.back_page);
  show_status("Loading palette...");
  uint8_t palette[PALETTE_SIZE];
  if (!load_palette(palette)) return EV_ERROR;
  for (int i = 0; i < PALETTE_SIZE; i += 3) std::swap(palette[i], palette[i + 2]);
  show_status(status);

  PictureSource source;
  if (open_picture(&source) != 0) {
    report_unreadable();
    return 0;
  }
  // Created while the picture is open, so that it can never replace the
  // file being read (nor the open save).
  tga_file = dos_create_output(name);
  if (tga_file < 0) {
    far_free(source.chunk);
    dos_close(source.file);
    report("Can't create file...");
    return 0;
  }
  dos_write(tga_file, tga_header, sizeof tga_header);
  dos_write(tga_file, palette, sizeof palette);
  rows_written = 0;
  decode_opened(source, write_tga_row);
  // Rows the pairs never reached are the top ones, last in the file.
  static const uint8_t blank_row[PICTURE_WIDTH] = {};
  while (rows_written < PICTURE_HEIGHT) write_tga_row(0, blank_row);
  int16_t written = dos_close(tga_file);
  tga_file = -1;
  if (written != 0) report("Can't write file - disk full?...");
  else title_tell_output(name);
  return 0;
}
