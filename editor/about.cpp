// The about box: who wrote the editor and its dialog library, with a
// portrait, in the coloured text that draw_text's control codes give.
#include <iterator>

#include "editor/editor.h"
#include "editor/session.h"

namespace {

// Colour switches (0x0B, colour), full lines (0x0D) and half lines (0x0A), as
// draw_text reads them. Each control code is a literal of its own so that no
// following letter is taken into its hex escape.
#define COLOUR(c) "\x0B" c
#define HEADING "\x04"
#define BODY "\x01"
#define CONTACT "\x0E"
#define LINE "\x0D"
#define HALF_LINE "\x0A"

const char about_text[] =
    COLOUR(HEADING) "INFO" COLOUR(BODY) LINE
    "Editor ver 0.1/Fenwy routines ver 0.1" LINE
    "Coded by A. N. Other/Lantern Bay" LINE
    "Comments to: " COLOUR(CONTACT) "editor@example.org" COLOUR(BODY) LINE HALF_LINE
    COLOUR(HEADING) "GREETINGS TO" COLOUR(BODY) LINE
    "J. Bloggs - for lending me the game" LINE
    "R. Roe - for the Mode X routines" LINE
    "Tuesday Club - for the good times" LINE
    HALF_LINE
    COLOUR(HEADING) "HEY!" COLOUR(BODY) LINE
    "U wanna use these gfx routines? Mail me!" LINE
    "Features: buttons, pics, edit boxes, color labels, etc." LINE
    "All written in plain C++, no asm";

#undef COLOUR
#undef HEADING
#undef BODY
#undef CONTACT
#undef LINE
#undef HALF_LINE

Picture face_picture = {
    .dx = 165, .dy = 5, .file = "boxgfx\\face2.pcx",
};

Button about_close_button = {
    .dx = 87, .dy = 114, .width = 50, .label = "Close", .help = "Close about box",
    .on_click = dialog_close,
};

Label about_label = {.dx = 5, .dy = 5, .text = about_text};

WidgetEntry about_widgets[] = {
    {.kind = WIDGET_PICTURE, .data = &face_picture},
    {.kind = WIDGET_BUTTON, .data = &about_close_button},
    {.kind = WIDGET_LABEL, .data = &about_label},
};

}  // namespace

Dialog about_dialog = {
    .width = 225,
    .height = 140,
    .widgets = about_widgets,
    .widget_count = std::size(about_widgets),
    .flags = DLG_BORDER | DLG_RAISED,
    .title = "ABOUT PLIM SAVE GAME EDITOR",
    .on_key = dialog_on_key_esc,
    .keyboard_focus = true,
};
