// The sound extractor: lists the files stored in the game's PLIM.SND and
// copies a chosen one out into the current directory.
#include "editor/editor.h"
#include "shell/shell.h"

static WidgetEntry sounds_widgets[3] = {};

Dialog sounds_dialog = {
    .width = 150,
    .height = 50,
    .widgets = sounds_widgets,
    .widget_count = 3,
    .flags = DLG_BORDER | DLG_RAISED,
    .title = "EXTRACT SOUNDS FROM PLIM",
    .on_key = dialog_on_key_esc,
    .on_init = open_sound_archive,
    .on_move = nullptr,
    .on_close = close_sound_archive,
    .x1 = 0, .y1 = 0, .x2 = 0, .y2 = 0,
};

ErrorCode open_sound_archive() { return 0; }
EventCode extract_sound() { return 0; }
void close_sound_archive() {}
