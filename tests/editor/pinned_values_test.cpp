// The numbers behind the names that code and tests share. Code and tests use
// the names, so a wrong value would pass in both; here each one is written
// out once, as the screen, the keyboard, the mouse driver, the messages, the
// save file and the scripts that run the editor have it. Nothing runs: a
// wrong value stops the build.
#include "editor/editor.h"
#include "fenwy/fenwy.h"
#include "platform/bios.h"
#include "platform/mouse.h"
#include "records/journal.h"
#include "shell/exit_status.h"

// Colour roles in the power-on palette.
static_assert(COLOUR_INK == 0 && COLOUR_FACE == 7 && COLOUR_SHADE == 8 && COLOUR_LIGHT == 15);

// Sizes on the 320 x 240 screen.
static_assert(TITLE_BAR_HEIGHT == 11 && WIDGET_HEIGHT == 11);
static_assert(STATUS_TOP == 228 && TEXT_INDENT == 5 && TEXT_DROP == 3 && BOX_TEXT_INDENT == 3);

// Keys with a character code, as the keyboard read gives them.
static_assert(KEY_BACKSPACE == 8 && KEY_TAB == 9 && KEY_ENTER == 13 && KEY_ESC == 27 &&
              KEY_RUBOUT == 127);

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

// The exit status of each stage, as scripts that run the editor test them.
static_assert(STATUS_DONE == 0 && STATUS_NOT_STARTED == 1 && STATUS_INIT_FAILED == 2 &&
              STATUS_DIALOG_FAILED == 3 && STATUS_SHUTDOWN_FAILED == 4 && STATUS_HARNESS_USAGE == 64);

// The history journal: its codes, its version and how many entries it keeps.
static_assert(JOURNAL_OK == 0 && JOURNAL_NO_HOME == 1 && JOURNAL_CANT_RESOLVE == 2 &&
              JOURNAL_CANT_CREATE == 3 && JOURNAL_CANT_WRITE == 4 && JOURNAL_CANT_READ == 5 &&
              JOURNAL_BAD_VERSION == 6 && JOURNAL_NOT_JOURNAL == 7 && JOURNAL_BAD_ENTRY == 8 &&
              JOURNAL_CANT_REMOVE == 9);
static_assert(JOURNAL_VERSION == 1 && JOURNAL_KEEP == 1000 && JOURNAL_COMPACT_AT == 1100 &&
              JOURNAL_NAME_BYTES == 64);
