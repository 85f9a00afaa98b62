// The picture viewer: lists the game's PLIM_DAT.* pictures, shows one
// full-screen until a key is pressed, or writes it as a colour-mapped TGA file.
// A TGA replaces a file of its name only once it is complete; a failed write
// is told on the status line and leaves the older file as it was.
//
// A picture is a bare stream of (colour, run length) byte pairs filling
// 320 x 240 pixels, bottom row first. One decoder serves both uses: it hands
// each finished row to a sink, so the picture is never held whole in memory.
#include <cstring>
#include <iterator>
#include <utility>

#include "editor/editor.h"
#include "platform/dosfile.h"
#include "platform/host.h"
#include "platform/modex.h"
#include "shell/console.h"
#include "shell/session.h"

namespace {

constexpr uint16_t NAME_SLOT = 13;
// The names live in one block of at most 65,535 bytes.
constexpr uint16_t MAX_PICTURES = 65535 / NAME_SLOT;
constexpr uint16_t ROW_WIDTH = 320;
constexpr int16_t ROW_COUNT = 240;
constexpr uint16_t CHUNK_SIZE = 8000;
constexpr uint32_t MAX_PAIR_BYTES = 76800;
constexpr const char* PALETTE_PATH = "plimgfx\\plim.pal";

const uint8_t tga_header[18] = {0x00, 0x01, 0x01, 0x00, 0x00, 0x00, 0x01, 0x18, 0x00,
                                0x00, 0x00, 0x00, 0x40, 0x01, 0xF0, 0x00, 0x08, 0x00};

char picture_pattern[128];
FarBlock picture_names;
FarBlock picture_items;
int16_t tga_file = -1;
int16_t rows_written;
uint8_t row_buffer[ROW_WIDTH];

void release_blocks() {
  if (picture_items) far_free(picture_items);
  if (picture_names) far_free(picture_names);
  picture_items = nullptr;
  picture_names = nullptr;
}

// An open picture: its file and the chunk buffer its pairs are read into.
struct PictureSource {
  int16_t file;
  FarBlock chunk;
};

// Reads the next chunk; what the file does not fill reads as (0, 0) pairs,
// which add no pixel, so a short file gives the same rows on every run.
void fill_chunk(const PictureSource& source) {
  uint16_t got = dos_read(source.file, source.chunk, CHUNK_SIZE);
  if (got < CHUNK_SIZE) std::memset(source.chunk + got, 0, CHUNK_SIZE - got);
}

Button close_button = {
    .dx = 95, .dy = 35, .width = 50, .label = "Close", .help = "Close box",
    .on_click = dialog_close,
};
Button view_button = {
    .dx = 95, .dy = 5, .width = 50, .label = "View", .help = "View selected file",
    .on_click = view_picture,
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
  if (!game_path(path, sizeof path, name)) return PICTURE_UNREADABLE;
  source->file = dos_open(path, DOS_READ);
  if (source->file < 0) return PICTURE_UNREADABLE;
  source->chunk = far_alloc(CHUNK_SIZE);
  if (!source->chunk) {
    dos_close(source->file);
    return PICTURE_UNREADABLE;
  }
  return 0;
}

// Decodes an opened picture into sink, then releases the buffer and closes it.
void decode_opened(const PictureSource& source, RowSink sink) {
  fill_chunk(source);
  uint16_t column = 0;
  int16_t row = ROW_COUNT - 1;
  uint16_t position = 0;
  for (uint32_t consumed = 0; consumed < MAX_PAIR_BYTES; consumed += 2) {
    uint8_t colour = source.chunk[position];
    uint8_t run = source.chunk[position + 1];
    for (uint8_t i = 0; i < run && row >= 0; ++i) {
      row_buffer[column++] = colour;
      if (column == ROW_WIDTH) {
        sink(row, row_buffer);
        column = 0;
        --row;
      }
    }
    if (row < 0) break;
    position += 2;
    if (position == CHUNK_SIZE) {
      fill_chunk(source);
      position = 0;
    }
  }
  far_free(source.chunk);
  dos_close(source.file);
}

// Reads the 768-byte palette; false when the file can't be opened. Bytes the
// file lacks read as 0.
bool load_palette(uint8_t* palette) {
  std::memset(palette, 0, 768);
  int16_t file = dos_open(PALETTE_PATH, DOS_READ);
  if (file < 0) return false;
  dos_read(file, palette, 768);
  dos_close(file);
  return true;
}

// A picture that can't be read is told on the composed page, where the dialog
// loop's next frame shows it.
void report_unreadable() {
  modex_set_active_page(DRAW_PAGE);
  show_status("Can't read picture...");
}

// The TGA name: "PLIM", the extension's first three characters, ".TGA".
// A name without an extension gives PLIM.TGA. The name comes from the disk,
// so a character that would make it a path, or a control byte, becomes '_'.
void tga_name(const char* picture, char* name) {
  std::strcpy(name, "PLIM");
  const char* dot = std::strchr(picture, '.');
  if (dot) std::strncat(name, dot + 1, 3);
  for (char* p = name + 4; *p; ++p) {
    uint8_t c = static_cast<uint8_t>(*p);
    if (c < 32 || c == 127 || c == '\\' || c == '/' || c == ':') *p = '_';
  }
  std::strcat(name, ".TGA");
}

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
};

ErrorCode list_picture_archives() {
  release_picture_list();
  // A game directory too long for the pattern holds no pictures.
  uint16_t count = 0;
  DosFind find;
  if (game_path(picture_pattern, sizeof picture_pattern, "plim_dat.*")) {
    for (int16_t found = dos_find_first(picture_pattern, &find); found == 0 && count < MAX_PICTURES;
         found = dos_find_next(&find))
      ++count;
    dos_find_end(&find);
  }
  if (count == 0) {
    show_status("No files found!");
    return ERR_NONE;
  }

  picture_names = far_alloc(uint32_t(count) * NAME_SLOT);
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
    char* slot = reinterpret_cast<char*>(picture_names + stored * NAME_SLOT);
    std::memcpy(slot, find.name, NAME_SLOT);
    slot[NAME_SLOT - 1] = 0;
    ++stored;
  }
  dos_find_end(&find);

  const char** items = reinterpret_cast<const char**>(picture_items);
  for (uint16_t i = 0; i < stored; ++i) items[i] = reinterpret_cast<const char*>(picture_names + i * NAME_SLOT);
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
  modex_draw_bitmap(pixels, 0, row, ROW_WIDTH, 1);
}

void write_tga_row(int16_t, const uint8_t* pixels) {
  dos_write(tga_file, pixels, ROW_WIDTH);
  ++rows_written;
}

EventCode view_picture() {
  if (picture_list.current == 0) return 0;
  modex_set_active_page(1 - back_page);
  show_status("Loading palette...");
  uint8_t palette[768];
  if (!load_palette(palette)) return EV_ERROR;
  for (uint8_t& value : palette) value >>= 2;
  show_status("Loading image...please wait...");

  PictureSource source;
  if (open_picture(&source) != 0) {
    report_unreadable();
    return 0;
  }
  modex_set_active_page(back_page);
  decode_opened(source, draw_picture_row);

  uint8_t saved_dac[768];
  modex_read_dac(saved_dac, 0, 255);
  modex_set_display_page(back_page);
  modex_load_dac(palette, 0, 255, 0);
  // Any key ends the view; so does the host's break request, which the
  // dialog loop then turns into a quit.
  while (poll_key() == 0 && !host_break_requested()) {
  }
  modex_load_dac(saved_dac, 0, 255, 1);
  modex_set_display_page(1 - back_page);
  return 0;
}

EventCode save_picture_tga() {
  if (picture_list.current == 0) return 0;
  char name[16];
  tga_name(picture_list.items[picture_list.current - 1], name);
  char status[32];
  std::strcpy(status, "Saving ");
  std::strcat(status, name);
  std::strcat(status, "...");

  modex_set_active_page(1 - back_page);
  show_status("Loading palette...");
  uint8_t palette[768];
  if (!load_palette(palette)) return EV_ERROR;
  for (int i = 0; i < 768; i += 3) std::swap(palette[i], palette[i + 2]);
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
    show_status("Can't create file...");
    return 0;
  }
  dos_write(tga_file, tga_header, sizeof tga_header);
  dos_write(tga_file, palette, sizeof palette);
  rows_written = 0;
  decode_opened(source, write_tga_row);
  // Rows the pairs never reached are the top ones, last in the file.
  std::memset(row_buffer, 0, sizeof row_buffer);
  while (rows_written < ROW_COUNT) write_tga_row(0, row_buffer);
  int16_t written = dos_close(tga_file);
  tga_file = -1;
  if (written != 0) show_status("Can't write file - disk full?...");
  return 0;
}
