// Bringing the library up and down: the banner on the text console, the
// pointer picture and the font, the mouse driver and its event handler, the
// Mode X screen with its drawing page; and back to text mode at the end.
#include "fenwy/fenwy.h"
#include "fenwy/fenwy_internal.h"
#include "platform/pc/modex.h"
#include "platform/pc/mouse.h"
#include "platform/pc/console.h"

FenwyState fenwy;

ErrorCode fenwy_init(QuitCallback callback) {
  print_line("\nFenwy - dialogs, text and pictures on the 256-colour screen");
  print_line("Version 0.1 - Aug 10 1995\n");
  if (!callback) return ERR_PARAMETER;
  print_line("Initiating...");

  ErrorCode code = load_pcx("boxgfx\\defptr.pcx", &fenwy.pointer_image);
  if (code != 0) return code;
  fenwy.pointer_pixels = fenwy.pointer_image.pixels;
  fenwy.pointer_width = static_cast<int16_t>(fenwy.pointer_image.width);
  fenwy.pointer_height = static_cast<int16_t>(fenwy.pointer_image.height);

  code = load_font();
  if (code != 0) return code;

  print_text("Initializing mouse...");
  if (mouse_reset() != -1) {
    print_line("\aNot found!");
    return ERR_MOUSE;
  }
  print_line("OK");
  mouse_set_handler(MOUSE_ALL_EVENTS, mouse_event_handler);
  fenwy.quit_callback = callback;

  if (modex_set_mode(MODEX_320X240, 340, 260, 3) != -1) {
    // The program ends on this road without a shutdown; the driver must not
    // go on calling into it.
    mouse_set_handler(0, nullptr);
    return ERR_SCREEN;
  }
  // The driver counts two steps to a pixel across, one down.
  mouse_set_position(MODEX_SCREEN_WIDTH - 1, MODEX_SCREEN_HEIGHT / 2 - 1);
  mouse_set_x_range(0, 2 * MODEX_SCREEN_WIDTH - 1);
  mouse_set_y_range(0, MODEX_SCREEN_HEIGHT - 1);
  modex_set_active_page(DRAW_PAGE);
  modex_clear_page(COLOUR_FACE);
  show_status("");
  return ERR_NONE;
}

ErrorCode fenwy_shutdown() {
  set_video_mode(3);
  print_text("Cleaning...");
  mouse_set_handler(0, nullptr);
  far_free(fenwy.pointer_image.pixels);
  print_line("Ready!");
  return ERR_NONE;
}
