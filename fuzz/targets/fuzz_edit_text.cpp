// The numeric edit text over any input. First the conversion: edit_text_value
// must read blanks, one sign and digits modulo 65536 and stop at the first
// other character, and format_number must give back a text of at most six
// characters that converts to the same value. Then the same bytes are typed
// as keys into a numeric box of five characters whose text buffer is exactly
// the documented 7 bytes, entry after entry, each ended by Enter: the text
// must never outgrow its buffer and must end each entry normalised.
#include <cstring>
#include <memory>
#include <string>

#include "fenwy/fenwy.h"
#include "fenwy/fenwy_internal.h"
#include "fuzz/targets/fuzz_support.h"
#include "platform/pc/bios.h"
#include "platform/host/host.h"

namespace {

void check_conversion(const std::string& text) {
  using fuzzsupport::require;
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  uint64_t magnitude = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    magnitude = (magnitude * 10 + uint64_t(text[i] - '0')) % 65536;
  uint16_t expected = uint16_t(negative ? (65536 - magnitude) % 65536 : magnitude);

  int16_t value = edit_text_value(text.c_str());
  require(uint16_t(value) == expected, "the text converts to the wrong value", text);

  char formatted[16];
  std::memset(formatted, 'x', sizeof formatted);
  format_number(value, formatted);
  require(std::memchr(formatted, 0, 7) != nullptr, "a formatted number is longer than six characters");
  require(edit_text_value(formatted) == value, "a formatted number does not convert back");
  require(std::to_string(value) == formatted, "a formatted number is not plain signed decimal");
}

// A byte as a key: most stand for themselves; a few become extended keys.
uint16_t key_of(uint8_t byte) {
  if (byte >= 0xF8) return uint16_t(0x4700 + (byte - 0xF8) * 0x100);
  return byte;
}

void check_typing(const uint8_t* data, size_t size) {
  using fuzzsupport::require;
  std::unique_ptr<char[]> text(new char[7]);
  std::strcpy(text.get(), "0");
  EditBox box = {.dx = 70, .dy = 20, .width = 55, .text = text.get(), .max_len = 5, .numeric = 1};
  WidgetEntry entry = {.kind = WIDGET_EDITBOX, .data = &box, .x1 = 117, .y1 = 95, .x2 = 171, .y2 = 105};

  std::string model = "0";
  size_t at = 0;
  while (at < size) {
    // A keyboard buffer's worth at a time, then Enter.
    bios_kbd_reset();
    host_clear_break();
    for (int n = 0; n < 12 && at < size; ++at) {
      uint16_t key = key_of(data[at]);
      if (key == 0 || key == KEY_ENTER || key == KEY_ESC) continue;
      bios_kbd_push(key);
      ++n;
      if (key == KEY_BACKSPACE) {
        if (!model.empty()) model.pop_back();
      } else if (key < KEY_RUBOUT && ((key >= '0' && key <= '9') || key == '-') && model.size() < 5) {
        model += char(key);
      }
    }
    bios_kbd_push(KEY_ENTER);
    edit_box_input(&entry);
    model = std::to_string(edit_text_value(model.c_str()));
    require(std::strlen(text.get()) <= 6, "the edit text outgrew its buffer");
    require(model == text.get(), "the edit text is not what the keys typed", model + " / " + text.get());
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzsupport::power_on();
  fuzzsupport::load_real_font();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* chars = reinterpret_cast<const char*>(data);
  check_conversion(std::string(chars, strnlen(chars, size)));   // up to the first NUL
  check_typing(data, size);
  return 0;
}
