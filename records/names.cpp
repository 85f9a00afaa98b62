// The name tables that every editor dialog and the command-line tool share,
// and the tables of the fields that the record dialogs edit.
#include "records/records.h"

const char* const owner_names[6] = {
    "None", "Lancelot", "Parzifal", "Gareth", "Tristram", "Gawain",
};

const char* const territory_names[18] = {
    "Ben Nevis", "Tain",       "Greenock", "Norham",  "Roxburg",  "Dumfries",
    "Durham",    "Kendal",     "York",     "Chester", "Nottingham", "Cambridge",
    "Harwich",   "Milford",    "Bristol",  "Weymouth", "London",  "Darthmouth",
};

const TerritoryField territory_fields[7] = {
    {"owner", &TerritoryRecord::owner, FIELD_OWNER},
    {"peasants", &TerritoryRecord::peasants, FIELD_NUMBER},
    {"castle_strength", &TerritoryRecord::castle_strength, FIELD_NUMBER},
    {"knights", &TerritoryRecord::knights, FIELD_NUMBER},
    {"footmen", &TerritoryRecord::footmen, FIELD_NUMBER},
    {"bowmen", &TerritoryRecord::bowmen, FIELD_NUMBER},
    {"catapults", &TerritoryRecord::catapults, FIELD_NUMBER},
};

// The home castle is loaded with the record but never edited: its selector
// in the knight dialog is inert.
const KnightField knight_fields[11] = {
    {"knights", &KnightRecord::knights, FIELD_NUMBER, false},
    {"footmen", &KnightRecord::footmen, FIELD_NUMBER, false},
    {"bowmen", &KnightRecord::bowmen, FIELD_NUMBER, false},
    {"catapults", &KnightRecord::catapults, FIELD_NUMBER, false},
    {"home_castle", &KnightRecord::home_castle, FIELD_TERRITORY, true},
    {"strength", &KnightRecord::strength, FIELD_NUMBER, false},
    {"charisma", &KnightRecord::charisma, FIELD_NUMBER, false},
    {"honor", &KnightRecord::honor, FIELD_NUMBER, false},
    {"luck", &KnightRecord::luck, FIELD_NUMBER, false},
    {"gold", &KnightRecord::gold, FIELD_NUMBER, false},
    {"army_location", &KnightRecord::army_location, FIELD_TERRITORY, false},
};

bool field_value_allowed(FieldKind kind, int32_t value) {
  switch (kind) {
    case FIELD_OWNER: return value >= OWNER_NONE && value <= LAST_OWNER;
    case FIELD_TERRITORY: return value >= 0 && value < TERRITORY_COUNT;
    default: return value >= INT16_MIN && value <= INT16_MAX;
  }
}
