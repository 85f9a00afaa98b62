// The numeric edit text conversion over any text: edit_text_value must read
// blanks, one sign and digits modulo 65536 and stop at the first other
// character, and format_number must give back a text of at most six
// characters that converts to the same value.
#include <cstring>
#include <string>

#include "fenwy/fenwy.h"
#include "fuzz/targets/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using fuzzsupport::require;
  const char* chars = reinterpret_cast<const char*>(data);
  std::string text(chars, strnlen(chars, size));   // up to the first NUL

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
  return 0;
}
