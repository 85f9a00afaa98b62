// The picture viewer: lists the game's PLIM_DAT.* pictures, shows one
// full-screen or writes it as a colour-mapped TGA file.
#include "editor/editor.h"
#include "shell/shell.h"

static WidgetEntry pictures_widgets[4] = {};

Dialog pictures_dialog = {
    .width = 150,
    .height = 70,
    .widgets = pictures_widgets,
    .widget_count = 4,
    .flags = DLG_BORDER | DLG_RAISED,
    .title = "VIEW/SAVE PICTURES FROM PLIM",
    .on_key = dialog_on_key_esc,
    .on_init = list_picture_archives,
    .on_move = nullptr,
    .on_close = release_picture_list,
    .x1 = 0, .y1 = 0, .x2 = 0, .y2 = 0,
};

ErrorCode list_picture_archives() { return 0; }
void release_picture_list() {}
EventCode view_picture() { return 0; }
EventCode save_picture_tga() { return 0; }
int16_t decode_picture(RowSink) { return 0; }
void draw_picture_row(int16_t, const uint8_t*) {}
void write_tga_row(int16_t, const uint8_t*) {}
