// The name tables that every editor dialog and the command-line tool share,
// and the values a field's kind allows.
#include "records/records.h"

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
