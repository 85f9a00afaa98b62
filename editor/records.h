// The save file's records and the editor's name tables, apart from any
// dialog: what the territory and knight dialogs read and write, and what the
// command-line tool reads and writes through the very same functions, so that
// the two can never write different bytes for the same edit.
#pragma once
#include <cstdint>

// Entry 0 is "None"; 1..5 are the knights, the owner value plus one.
extern const char* const owner_names[6];
extern const char* const territory_names[18];

constexpr int16_t TERRITORY_COUNT = 18;
constexpr int16_t FIRST_KNIGHT = 1;
constexpr int16_t LAST_KNIGHT = 5;
constexpr int16_t OWNER_NONE = -1;
constexpr int16_t LAST_OWNER = 4;
// Where the records end: a shorter file cannot be a save game.
constexpr uint32_t SAVE_RECORDS_END = 928;

struct TerritoryRecord {
  int16_t word0;          // not interpreted
  int16_t owner;          // -1 none, 0..4 knight number minus one
  int16_t peasants;
  int16_t castle_strength;
  int16_t knights;
  int16_t footmen;
  int16_t bowmen;
  int16_t catapults;
};

struct KnightRecord {
  int16_t knights;
  int16_t footmen;
  int16_t bowmen;
  int16_t catapults;
  int16_t word8;          // not interpreted
  int16_t home_castle;
  int16_t strength;
  int16_t charisma;
  int16_t honor;
  int16_t luck;
  int16_t gold;
  int16_t army_location;
  uint8_t tail[4];        // not interpreted
};

extern TerritoryRecord territory_record;
extern KnightRecord knight_record;
extern uint8_t slot0_record[28];

// Reads fill the in-memory record; bytes beyond the end of the file read as 0.
void read_territory(int16_t t);
void read_knight(int16_t n);
// Writes return 0 when every byte reached the file, else a non-zero code; a
// record that would reach past the end of the file is not written at all.
int16_t write_territory(int16_t t);
int16_t write_knight(int16_t n);
// Results of the writes, and the status-line text that tells the user of each
// ("" for success).
constexpr int16_t RECORD_SAVED = 0;
constexpr int16_t RECORD_FILE_TOO_SHORT = 1;
constexpr int16_t RECORD_WRITE_FAILED = 2;
const char* record_write_message(int16_t code);

// ---- The fields that the dialogs edit -----------------------------------------
// One table per record kind, in the order of the records, each field named as
// in its record. A value kind says which values a caller outside the dialogs
// may store: any word, an owner (-1..4) or a territory index (0..17). A
// read-only field is shown but no dialog edits it.
enum FieldKind : uint8_t { FIELD_NUMBER, FIELD_OWNER, FIELD_TERRITORY };

struct TerritoryField {
  const char* name;
  int16_t TerritoryRecord::*member;
  FieldKind kind;
};

struct KnightField {
  const char* name;
  int16_t KnightRecord::*member;
  FieldKind kind;
  bool read_only;
};

extern const TerritoryField territory_fields[7];
extern const KnightField knight_fields[11];
// True when value is one the kind allows.
bool field_value_allowed(FieldKind kind, int32_t value);
