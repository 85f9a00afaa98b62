// How a field's word stands in plimtool's JSON, so that show, diff and
// history agree: an owner or an army location by name (unless numeric),
// every other word as a number.
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "plimtool/save.h"

namespace plimtool {

inline nlohmann::ordered_json value_json(const FieldRef& ref, int16_t value, bool numeric) {
  std::string text = value_text(ref, value, numeric);
  if (text == std::to_string(value)) return value;
  return text;
}

}  // namespace plimtool
