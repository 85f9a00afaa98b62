// The sound extractor: lists the files stored in the game's PLIM.SND and
// copies a chosen one out, byte for byte, into the current directory. The
// copy replaces a file of its name only once it is complete; it may never be
// the archive itself or the open save.
//
// The archive is a 16-bit entry count, then that many 25-byte entries (size,
// four unused bytes, offset, 13-byte name), then the stored files. Only the
// directory stays in memory while the dialog is open; each Extract opens the
// archive afresh.
#include <cstring>
#include <iterator>

#include "editor/editor.h"
#include "platform/dosfile.h"
#include "shell/session.h"

namespace {

constexpr uint16_t ENTRY_SIZE = 25;
constexpr uint16_t NAME_OFFSET = 12;
constexpr uint16_t NAME_FIELD = 13;
// The directory lives in one block of at most 65,535 bytes.
constexpr uint16_t MAX_ENTRIES = 65535 / ENTRY_SIZE;   // 2,621

char sound_archive_path[128];
FarBlock sound_directory;
FarBlock sound_items;

uint32_t read_u32(const uint8_t* bytes) {
  return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
         uint32_t(bytes[3]) << 24;
}

void release_blocks() {
  if (sound_items) far_free(sound_items);
  if (sound_directory) far_free(sound_directory);
  sound_items = nullptr;
  sound_directory = nullptr;
}

// The name an entry is written under: what follows the last '\', '/' or
// drive colon of the stored name, which ends at its zero byte or at the end
// of its field. False when that leaves nothing a file could be called here.
bool output_name(const uint8_t* field, char* name) {
  char stored[NAME_FIELD + 1];
  std::memcpy(stored, field, NAME_FIELD);
  stored[NAME_FIELD] = 0;
  const char* start = stored;
  for (const char* p = stored; *p; ++p)
    if (*p == '\\' || *p == '/' || *p == ':') start = p + 1;
  std::strcpy(name, start);
  if (name[0] == 0 || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return false;
  for (const char* p = name; *p; ++p)
    if (static_cast<uint8_t>(*p) < 32 || static_cast<uint8_t>(*p) == 127) return false;
  return true;
}

Button close_button = {
    .dx = 95, .dy = 20, .width = 50, .label = "Close", .help = "Close box",
    .on_click = dialog_close,
};
Button extract_button = {
    .dx = 95, .dy = 5, .width = 50, .label = "Extract", .help = "Extract selected file",
    .on_click = extract_sound,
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
};

ErrorCode open_sound_archive() {
  close_sound_archive();
  // A game directory too long for the path holds no archive.
  int16_t archive = -1;
  if (game_path(sound_archive_path, sizeof sound_archive_path, "plim.snd"))
    archive = dos_open(sound_archive_path, DOS_READ);
  if (archive < 0) {
    show_status("Can't open PLIM.SND...");
    return ERR_NONE;
  }

  uint8_t count_bytes[2] = {0, 0};
  uint16_t count = 0;
  if (dos_read(archive, count_bytes, 2) == 2) count = uint16_t(count_bytes[0] | count_bytes[1] << 8);
  if (count > MAX_ENTRIES) count = MAX_ENTRIES;

  sound_directory = far_alloc(uint32_t(count) * ENTRY_SIZE);
  if (!sound_directory) {
    dos_close(archive);
    return ERR_MEMORY;
  }
  // A directory cut short by the end of the file lists its complete entries.
  uint16_t got = dos_read(archive, sound_directory, uint16_t(count * ENTRY_SIZE));
  dos_close(archive);
  count = got / ENTRY_SIZE;

  // Names that fill their whole field get a terminated copy behind the
  // pointers, so the list never reads past the field.
  uint16_t unterminated = 0;
  for (uint16_t i = 0; i < count; ++i)
    if (!std::memchr(sound_directory + i * ENTRY_SIZE + NAME_OFFSET, 0, NAME_FIELD)) ++unterminated;

  uint32_t pointers_size = uint32_t(count) * sizeof(const char*);
  sound_items = far_alloc(pointers_size + uint32_t(unterminated) * (NAME_FIELD + 1));
  if (!sound_items) {
    release_blocks();
    return ERR_MEMORY;
  }
  const char** items = reinterpret_cast<const char**>(sound_items);
  char* copies = reinterpret_cast<char*>(sound_items + pointers_size);
  for (uint16_t i = 0; i < count; ++i) {
    const uint8_t* field = sound_directory + i * ENTRY_SIZE + NAME_OFFSET;
    if (std::memchr(field, 0, NAME_FIELD)) {
      items[i] = reinterpret_cast<const char*>(field);
    } else {
      std::memcpy(copies, field, NAME_FIELD);
      copies[NAME_FIELD] = 0;
      items[i] = copies;
      copies += NAME_FIELD + 1;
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
  uint8_t entry[ENTRY_SIZE];
  std::memcpy(entry, sound_directory + (sound_list.current - 1) * ENTRY_SIZE, ENTRY_SIZE);
  uint32_t size = read_u32(entry);
  uint32_t offset = read_u32(entry + 8);

  show_status("Extracting file...");
  if (size > 65535) {
    show_status("File too big...");
    return 0;
  }
  FarBlock buffer = far_alloc(size);
  if (!buffer) {
    show_status("Out of memory...");
    return 0;
  }
  int16_t archive = dos_open(sound_archive_path, DOS_READ);
  if (archive < 0) {
    far_free(buffer);
    return EV_ERROR;
  }
  // The whole stored file must lie inside the archive; the sum is taken in
  // 64 bits so that an offset near 4 GB cannot wrap round into range.
  int32_t length = dos_length(archive);
  if (length < 0 || uint64_t(offset) + size > uint64_t(length)) {
    dos_close(archive);
    far_free(buffer);
    show_status("File damaged...");
    return 0;
  }
  dos_seek(archive, offset);
  dos_read(archive, buffer, uint16_t(size));

  // Created while the archive is still open, so that a name that is the
  // archive's, in any spelling, is refused.
  char name[NAME_FIELD + 1];
  int16_t output = -1;
  if (output_name(entry + NAME_OFFSET, name)) output = dos_create_output(name);
  dos_close(archive);
  if (output < 0) {
    far_free(buffer);
    show_status("Can't create file...");
    return 0;
  }
  dos_write(output, buffer, uint16_t(size));
  int16_t written = dos_close(output);
  far_free(buffer);
  show_status(written == 0 ? "File extracted..." : "Can't write file - disk full?...");
  return 0;
}

void close_sound_archive() {
  release_blocks();
  clear_list(sound_list);
}
