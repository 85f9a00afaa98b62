// The sound extractor: lists the files stored in the game's PLIM.SND and
// copies a chosen one out, byte for byte, into the current directory. The
// copy replaces a file of its name only once it is complete; it may never be
// the archive itself or the open save.
//
// The archive's layout and reading are in records/sound_archive.h. Only the
// directory stays in memory while the dialog is open; each Extract opens the
// archive afresh.
#include <cstring>
#include <iterator>

#include "editor/editor.h"
#include "records/sound_archive.h"
#include "platform/dos/dosfile.h"
#include "editor/session.h"
#include "editor/title.h"

namespace {

char sound_archive_path[128];
FarBlock sound_directory;
FarBlock sound_items;

void release_blocks() {
  if (sound_items) far_free(sound_items);
  if (sound_directory) far_free(sound_directory);
  sound_items = nullptr;
  sound_directory = nullptr;
}

Button close_button = {
    .dx = 95, .dy = 20, .width = 50, .label = "Close", .help = "Close box",
    .on_click = dialog_close,
};
Button extract_button = {
    .dx = 95, .dy = 5, .width = 50, .label = "Extract", .help = "Extract selected file",
    .on_click = extract_sound, .is_default = true,
};
Selector sound_list = {.dx = 5, .dy = 5, .width = 80};

WidgetEntry sounds_widgets[] = {
    {.kind = WIDGET_BUTTON, .data = &close_button},
    {.kind = WIDGET_BUTTON, .data = &extract_button},
    {.kind = WIDGET_SELECTOR, .data = &sound_list},
};

}  // namespace

Dialog sounds_dialog = {
    .width = 150,
    .height = 50,
    .widgets = sounds_widgets,
    .widget_count = std::size(sounds_widgets),
    .flags = DLG_BORDER | DLG_RAISED,
    .title = "EXTRACT SOUNDS FROM PLIM",
    .on_key = dialog_on_key_esc,
    .on_init = open_sound_archive,
    .on_close = close_sound_archive,
    .keyboard_focus = true,
};

ErrorCode open_sound_archive() {
  close_sound_archive();
  // A game directory too long for the path holds no archive.
  int16_t archive = -1;
  if (game_path(sound_archive_path, sizeof sound_archive_path, game_dir, SOUND_ARCHIVE_NAME))
    archive = dos_open(sound_archive_path, DOS_READ);
  if (archive < 0) {
    show_status("Can't open PLIM.SND...");
    return ERR_NONE;
  }

  uint16_t count = read_sound_count(archive);
  sound_directory = far_alloc(uint32_t(count) * SOUND_ENTRY_SIZE);
  if (!sound_directory) {
    dos_close(archive);
    return ERR_MEMORY;
  }
  count = read_sound_directory(archive, sound_directory, count);
  dos_close(archive);

  // Names that fill their whole field get a terminated copy behind the
  // pointers, so the list never reads past the field.
  uint16_t unterminated = 0;
  for (uint16_t i = 0; i < count; ++i)
    if (!std::memchr(sound_directory + i * SOUND_ENTRY_SIZE + SOUND_NAME_OFFSET, 0, SOUND_NAME_FIELD)) ++unterminated;

  uint32_t pointers_size = uint32_t(count) * sizeof(const char*);
  sound_items = far_alloc(pointers_size + uint32_t(unterminated) * (SOUND_NAME_FIELD + 1));
  if (!sound_items) {
    release_blocks();
    return ERR_MEMORY;
  }
  const char** items = reinterpret_cast<const char**>(sound_items);
  char* copies = reinterpret_cast<char*>(sound_items + pointers_size);
  for (uint16_t i = 0; i < count; ++i) {
    const uint8_t* field = sound_directory + i * SOUND_ENTRY_SIZE + SOUND_NAME_OFFSET;
    if (std::memchr(field, 0, SOUND_NAME_FIELD)) {
      items[i] = reinterpret_cast<const char*>(field);
    } else {
      std::memcpy(copies, field, SOUND_NAME_FIELD);
      copies[SOUND_NAME_FIELD] = 0;
      items[i] = copies;
      copies += SOUND_NAME_FIELD + 1;
    }
  }

  sound_list.items = items;
  sound_list.count = count;
  sound_list.current = count ? 1 : 0;
  return ERR_NONE;
}

EventCode extract_sound() {
  if (sound_list.current == 0) {
    show_status("No files in list...");
    return 0;
  }
  const uint8_t* entry_bytes = sound_directory + (sound_list.current - 1) * SOUND_ENTRY_SIZE;
  SoundEntry entry = sound_entry(entry_bytes);

  show_status("Extracting file...");
  if (entry.size > SOUND_MAX_SIZE) {
    show_status("File too big...");
    return 0;
  }
  FarBlock buffer = far_alloc(entry.size);
  if (!buffer) {
    show_status("Out of memory...");
    return 0;
  }
  int16_t archive = dos_open(sound_archive_path, DOS_READ);
  if (archive < 0) {
    far_free(buffer);
    return EV_ERROR;
  }
  if (read_sound_data(archive, entry, buffer) != SOUND_READ_OK) {
    dos_close(archive);
    far_free(buffer);
    show_status("File damaged...");
    return 0;
  }

  // Created while the archive is still open, so that a name that is the
  // archive's, in any spelling, is refused.
  char name[SOUND_NAME_FIELD + 1];
  int16_t output = -1;
  if (sound_output_name(entry_bytes, name)) output = dos_create_output(name);
  dos_close(archive);
  if (output < 0) {
    far_free(buffer);
    show_status("Can't create file...");
    return 0;
  }
  dos_write(output, buffer, uint16_t(entry.size));
  int16_t written = dos_close(output);
  far_free(buffer);
  show_status(written == 0 ? "File extracted..." : "Can't write file - disk full?...");
  if (written == 0) title_tell_output(name);
  return 0;
}

void close_sound_archive() {
  release_blocks();
  clear_list(sound_list);
}
