// The name tables that every editor dialog and the command-line tool share,
// the labels and keys made from them, and the values a field's kind allows.
#include "records/layout.h"

const char* const owner_names[6] = {
    "None", "Lancelot", "Parzifal", "Gareth", "Tristram", "Gawain",
};

const char* const territory_names[18] = {
    "Ben Nevis", "Tain",       "Greenock", "Norham",  "Roxburg",  "Dumfries",
    "Durham",    "Kendal",     "York",     "Chester", "Nottingham", "Cambridge",
    "Harwich",   "Milford",    "Bristol",  "Weymouth", "London",  "Darthmouth",
};

bool field_value_allowed(FieldKind kind, int32_t value) {
  switch (kind) {
    case FIELD_OWNER: return value >= OWNER_NONE && value <= LAST_OWNER;
    case FIELD_TERRITORY: return value >= 0 && value < TERRITORY_COUNT;
    default: return value >= INT16_MIN && value <= INT16_MAX;
  }
}

std::string record_label(RecordKind kind, int16_t index) {
  return std::string(record_kind_name(kind)) + " " + (record_exists(kind, index) ? record_name(kind, index) : "?");
}

std::string record_key(const char* name) {
  std::string key;
  for (const char* c = name; *c; ++c)
    if (*c != ' ') key += char(*c >= 'A' && *c <= 'Z' ? *c - 'A' + 'a' : *c);
  return key;
}
