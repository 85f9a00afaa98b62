// The numbers behind the names that code and tests share. Code and tests use
// the names, so a wrong value would pass in both; here each one is written
// out once, as the screen, the keyboard, the mouse driver, the messages, the
// save file and the scripts that run the editor have it. Nothing runs: a
// wrong value stops the build.
#include <iterator>
#include <string_view>

#include "editor/editor.h"
#include "editor/record_dialog.h"
#include "fenwy/fenwy.h"
#include "platform/pc/bios.h"
#include "platform/pc/mouse.h"
#include "records/journal.h"
#include "records/save_kind.h"
#include "records/save_list.h"
#include "records/save_preview.h"
#include "shell/exit_status.h"

// Colour roles in the power-on palette.
static_assert(COLOUR_INK == 0 && COLOUR_FACE == 7 && COLOUR_SHADE == 8 && COLOUR_LIGHT == 15);

// Sizes on the 320 x 240 screen.
static_assert(TITLE_BAR_HEIGHT == 11 && WIDGET_HEIGHT == 11);
static_assert(STATUS_TOP == 228 && TEXT_INDENT == 5 && TEXT_DROP == 3 && BOX_TEXT_INDENT == 3);

// The selector's step mark and the strip that steps it; the edit cursor's
// place and blink.
static_assert(STEP_MARK_GLYPH == 22 && STEP_MARK_LEFT == 7 && STEP_MARK_DROP == 2);
static_assert(STEP_STRIP_LEFT == 8 && STEP_STRIP_RIGHT == 2);
static_assert(CURSOR_DROP == 8 && CURSOR_LENGTH == 4 && CURSOR_ON_PASSES == 30 &&
              CURSOR_OFF_PASSES == 10);

// The keyboard focus's frame: ink, one pixel outside the widget.
static_assert(FOCUS_COLOUR == 0 && FOCUS_GAP == 1);

// Bevel styles, and the look a custom widget is told to take when pressed.
static_assert(BEVEL_RAISED == 0 && BEVEL_SUNKEN == 1);
static_assert(LOOK_NORMAL == 1 && LOOK_HELD == 2);

// Keys with a character code, as the keyboard read gives them.
static_assert(KEY_BACKSPACE == 8 && KEY_TAB == 9 && KEY_ENTER == 13 && KEY_ESC == 27 &&
              KEY_RUBOUT == 127);

// Ctrl with a letter, and the shift flags that come with a key.
static_assert(KEY_CTRL_Y == 0x19 && KEY_CTRL_Z == 0x1A && ctrl_key('a') == 1);
static_assert(SHIFT_RIGHT == 0x01 && SHIFT_LEFT == 0x02 && SHIFT_CTRL == 0x04 && SHIFT_ALT == 0x08 &&
              SHIFT_EITHER == 0x03);

// The results of a record write.
static_assert(RECORD_SAVED == 0 && RECORD_FILE_TOO_SHORT == 1 && RECORD_WRITE_FAILED == 2 &&
              RECORD_FILE_REPLACED == 3 && RECORD_BACKUP_FAILED == 4 && RECORD_HISTORY_FAILED == 7 &&
              RECORD_CHANGED_SINCE == 8 && RECORD_NOTHING_TO_STEP == 9 && RECORD_HISTORY_OFF == 10);

// Scan codes of the keys without a character.
static_assert(KEY_F1 == 0x3B00 && KEY_F2 == 0x3C00 && KEY_F3 == 0x3D00 && KEY_F4 == 0x3E00 &&
              KEY_F5 == 0x3F00 && KEY_F6 == 0x4000 && KEY_F7 == 0x4100 && KEY_F8 == 0x4200 &&
              KEY_F9 == 0x4300 && KEY_F10 == 0x4400 && KEY_F11 == 0x8500 && KEY_F12 == 0x8600);
static_assert(KEY_HOME == 0x4700 && KEY_UP == 0x4800 && KEY_PGUP == 0x4900 && KEY_LEFT == 0x4B00 &&
              KEY_RIGHT == 0x4D00 && KEY_END == 0x4F00 && KEY_DOWN == 0x5000 &&
              KEY_PGDN == 0x5100 && KEY_INS == 0x5200 && KEY_DEL == 0x5300);

// The key names that scripts use: each one once, with its code.
constexpr bool same_text(const char* a, const char* b) {
  while (*a && *a == *b) ++a, ++b;
  return *a == *b;
}
constexpr int named_code(const char* name) {
  int found = -1;
  for (const KeyName& k : key_names)
    if (same_text(k.name, name)) found = found == -1 ? k.code : -2;
  return found;
}
static_assert(std::size(key_names) == 27);
static_assert(KEY_SHIFT_TAB == 0x0F00 && named_code("backtab") == 0x0F00);
static_assert(named_code("enter") == 13 && named_code("esc") == 27 && named_code("backspace") == 8 &&
              named_code("tab") == 9);
static_assert(named_code("up") == 0x4800 && named_code("down") == 0x5000 &&
              named_code("left") == 0x4B00 && named_code("right") == 0x4D00 &&
              named_code("home") == 0x4700 && named_code("end") == 0x4F00 &&
              named_code("pgup") == 0x4900 && named_code("pgdn") == 0x5100 &&
              named_code("ins") == 0x5200 && named_code("del") == 0x5300);
static_assert(named_code("f1") == 0x3B00 && named_code("f2") == 0x3C00 && named_code("f3") == 0x3D00 &&
              named_code("f4") == 0x3E00 && named_code("f5") == 0x3F00 && named_code("f6") == 0x4000 &&
              named_code("f7") == 0x4100 && named_code("f8") == 0x4200 && named_code("f9") == 0x4300 &&
              named_code("f10") == 0x4400 && named_code("f11") == 0x8500 && named_code("f12") == 0x8600);

// The mouse driver's event and button bits.
static_assert(MOUSE_MOVED == 1 && MOUSE_LEFT_PRESSED == 2 && MOUSE_LEFT_RELEASED == 4 &&
              MOUSE_RIGHT_PRESSED == 8 && MOUSE_RIGHT_RELEASED == 16 && MOUSE_ALL_EVENTS == 31);
static_assert(MOUSE_BUTTON_LEFT == 1 && MOUSE_BUTTON_RIGHT == 2);

// Error codes, each the index of its line in error_messages.
static_assert(ERR_NONE == 0 && ERR_MEMORY == 1 && ERR_FILE == 2 && ERR_MOUSE == 3 &&
              ERR_SCREEN == 4 && ERR_EVENT == 5 && ERR_PARAMETER == 6 && ERR_COUNT == 7);

// The save file: where the records lie, and the words inside them.
static_assert(TERRITORY_OFFSET == 240 && TERRITORY_COPY_OFFSET == 640 && TERRITORY_SIZE == 16);
static_assert(SLOT0_OFFSET == 44 && KNIGHT_SIZE == 28);
static_assert(TERRITORY_WORD0 == 0 && TERRITORY_OWNER == 2 && TERRITORY_PEASANTS == 4 &&
              TERRITORY_CASTLE_STRENGTH == 6 && TERRITORY_KNIGHTS == 8 && TERRITORY_FOOTMEN == 10 &&
              TERRITORY_BOWMEN == 12 && TERRITORY_CATAPULTS == 14);
static_assert(KNIGHT_KNIGHTS == 0 && KNIGHT_FOOTMEN == 2 && KNIGHT_BOWMEN == 4 &&
              KNIGHT_CATAPULTS == 6 && KNIGHT_WORD8 == 8 && KNIGHT_HOME_CASTLE == 10 &&
              KNIGHT_STRENGTH == 12 && KNIGHT_CHARISMA == 14 && KNIGHT_HONOR == 16 &&
              KNIGHT_LUCK == 18 && KNIGHT_GOLD == 20 && KNIGHT_ARMY_LOCATION == 22 &&
              KNIGHT_TAIL == 24);
static_assert(SLOT0_HOME_CASTLE == 8);
// The results of a record write, and the parts a read keeps for the check.
static_assert(RECORD_SAVED == 0 && RECORD_FILE_TOO_SHORT == 1 && RECORD_WRITE_FAILED == 2 &&
              RECORD_FILE_REPLACED == 3 && RECORD_BACKUP_FAILED == 4 && RECORD_CHANGED_ON_DISK == 5 &&
              RECORD_MAY_BE_DAMAGED == 6);
static_assert(RECORD_PARTS == 2 && TERRITORY_FIRST_COPY == 0 && TERRITORY_SECOND_COPY == 1 &&
              KNIGHT_SLOT0_PART == 0 && KNIGHT_OWN_PART == 1);
// Every field is one word; the record dialogs' number boxes and their OK and
// Cancel.
static_assert(FIELD_SIZE == 2);
static_assert(NUMBER_DIGITS == 5 && NUMBER_TEXT_SIZE == 8 && OK_CANCEL_WIDTH == 50 && OK_CANCEL_STEP == 55);

// The exit status of each stage, as scripts that run the editor test them.
static_assert(STATUS_DONE == 0 && STATUS_NOT_STARTED == 1 && STATUS_INIT_FAILED == 2 &&
              STATUS_DIALOG_FAILED == 3 && STATUS_SHUTDOWN_FAILED == 4 && STATUS_HARNESS_USAGE == 64);

// The history journal: its codes, its version and how many entries it keeps.
static_assert(JOURNAL_OK == 0 && JOURNAL_NO_HOME == 1 && JOURNAL_CANT_RESOLVE == 2 &&
              JOURNAL_CANT_CREATE == 3 && JOURNAL_CANT_WRITE == 4 && JOURNAL_CANT_READ == 5 &&
              JOURNAL_BAD_VERSION == 6 && JOURNAL_NOT_JOURNAL == 7 && JOURNAL_BAD_ENTRY == 8 &&
              JOURNAL_CANT_REMOVE == 9);
static_assert(JOURNAL_VERSION == 2 && JOURNAL_UNMARKED_VERSION == 1 && JOURNAL_KEEP == 1000 && JOURNAL_COMPACT_AT == 1100 &&
              JOURNAL_NAME_BYTES == 64);

// The owners map: its colours, of the power-on palette's text colours, the
// map colours of the territories, and the largest map it paints.
static_assert(OWNER_COLOURS[0] == 15 && OWNER_COLOURS[1] == 4 && OWNER_COLOURS[2] == 1 && OWNER_COLOURS[3] == 2 &&
              OWNER_COLOURS[4] == 14 && OWNER_COLOURS[5] == 5);
static_assert(OWNERS_MAP_LINES == 0 && OWNERS_MAP_OUTSIDE == 7 && OWNERS_MAP_SAME == 8 && OWNERS_MAP_COLOURS == 16);
static_assert(MAP_FIRST_TERRITORY_COLOUR == 200 && OWNERS_MAP_MAX_WIDTH == 320 && OWNERS_MAP_MAX_HEIGHT == 240);

// The not-a-save rule's numbers (docs/save-format.md has the same table for
// the web page), its note, and the recent list's length.
static_assert(SAVE_LENGTHS.first == 928 && SAVE_LENGTHS.last == 4096);
static_assert(TEXT_SHARE_PERCENT == 95 && PICTURE_STREAM_PIXELS == 76800);
static_assert(std::string_view(NOT_A_SAVE_NOTE) == "not a PLIM save?");
static_assert(RECENT_LIMIT == 10);
