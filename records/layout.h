// Where the save's records lie and what they hold: the name tables, the
// records' words and offsets, the field table that the dialogs and the
// command-line tool both read and write through, and the reads of a record
// into memory. Every function takes the save, the record and what its read
// found from its caller; the layout keeps no record of its own.
//
// Words are little-endian in the file whatever the host's byte order, so the
// records are packed and unpacked by hand rather than copied.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "records/record_kind.h"
#include "records/save_file.h"

// Entry 0 is "None"; 1..5 are the knights, the owner value plus one.
extern const char* const owner_names[6];
extern const char* const territory_names[18];

constexpr int16_t TERRITORY_COUNT = 18;
constexpr int16_t FIRST_KNIGHT = 1;
constexpr int16_t LAST_KNIGHT = 5;
constexpr int16_t OWNER_NONE = -1;
constexpr int16_t LAST_OWNER = 4;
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

// Where the records lie in the file: the 18 territories twice over, and the
// knights, slot 0 first.
constexpr uint32_t TERRITORY_OFFSET = 240;
constexpr uint32_t TERRITORY_COPY_OFFSET = 640;
constexpr uint16_t TERRITORY_SIZE = 16;
constexpr uint32_t SLOT0_OFFSET = 44;
constexpr uint16_t KNIGHT_SIZE = 28;
// Knight n (1..5) follows slot 0, which stands where a knight 0 would.
constexpr uint32_t knight_offset(int16_t n) { return SLOT0_OFFSET + uint32_t(KNIGHT_SIZE) * uint32_t(n); }
constexpr uint32_t territory_offset(int16_t t) { return TERRITORY_OFFSET + uint32_t(TERRITORY_SIZE) * uint32_t(t); }
constexpr uint32_t territory_copy_offset(int16_t t) {
  return TERRITORY_COPY_OFFSET + uint32_t(TERRITORY_SIZE) * uint32_t(t);
}

// Where the records end: a shorter file cannot be a save game.
constexpr uint32_t SAVE_RECORDS_END = territory_copy_offset(TERRITORY_COUNT);

// Where each word lies inside its record, in bytes.
constexpr uint16_t TERRITORY_WORD0 = 0;
constexpr uint16_t TERRITORY_OWNER = 2;
constexpr uint16_t TERRITORY_PEASANTS = 4;
constexpr uint16_t TERRITORY_CASTLE_STRENGTH = 6;
constexpr uint16_t TERRITORY_KNIGHTS = 8;
constexpr uint16_t TERRITORY_FOOTMEN = 10;
constexpr uint16_t TERRITORY_BOWMEN = 12;
constexpr uint16_t TERRITORY_CATAPULTS = 14;

constexpr uint16_t KNIGHT_KNIGHTS = 0;
constexpr uint16_t KNIGHT_FOOTMEN = 2;
constexpr uint16_t KNIGHT_BOWMEN = 4;
constexpr uint16_t KNIGHT_CATAPULTS = 6;
constexpr uint16_t KNIGHT_WORD8 = 8;
constexpr uint16_t KNIGHT_HOME_CASTLE = 10;
constexpr uint16_t KNIGHT_STRENGTH = 12;
constexpr uint16_t KNIGHT_CHARISMA = 14;
constexpr uint16_t KNIGHT_HONOR = 16;
constexpr uint16_t KNIGHT_LUCK = 18;
constexpr uint16_t KNIGHT_GOLD = 20;
constexpr uint16_t KNIGHT_ARMY_LOCATION = 22;
constexpr uint16_t KNIGHT_TAIL = 24;
// Slot 0 keeps knight 1's home castle in the word other knights leave alone.
constexpr uint16_t SLOT0_HOME_CASTLE = KNIGHT_WORD8;

// What the last read of a record found in every place that a write of it
// puts it, kept beside the record: a write goes ahead only while the file
// still holds these bytes, so that a change another program made since the
// read (a dialog stays open as long as the user likes) is never written over.
// A territory's parts are its first copy and its second; a knight's are slot
// 0 (knight 1 only) and its own record. A successful write leaves here the
// bytes it wrote.
constexpr int RECORD_PARTS = 2;
struct RecordRead {
  int16_t index = -1;   // the record read: territory or knight number; -1 none yet
  uint8_t parts[RECORD_PARTS][KNIGHT_SIZE] = {};
};
constexpr int TERRITORY_FIRST_COPY = 0, TERRITORY_SECOND_COPY = 1;
constexpr int KNIGHT_SLOT0_PART = 0, KNIGHT_OWN_PART = 1;

// One record of the save, by its kind and number.
struct RecordId {
  RecordKind kind = RecordKind::TERRITORY;
  int16_t index = 0;
  bool operator==(const RecordId&) const = default;
};

// The records of a kind: territories 0..17, knights 1..5.
constexpr int16_t first_record(RecordKind kind) { return kind == RecordKind::KNIGHT ? FIRST_KNIGHT : 0; }
constexpr int16_t last_record(RecordKind kind) {
  return kind == RecordKind::KNIGHT ? LAST_KNIGHT : int16_t(TERRITORY_COUNT - 1);
}
constexpr bool record_exists(RecordKind kind, int16_t index) {
  return index >= first_record(kind) && index <= last_record(kind);
}
// The record's own name ("York", "Lancelot"); index must number a record of
// the kind.
inline const char* record_name(RecordKind kind, int16_t index) {
  return kind == RecordKind::KNIGHT ? owner_names[index] : territory_names[index];
}
// The label a write of the record is entered under: "territory York",
// "knight Lancelot" ("territory ?" for an index out of range).
std::string record_label(RecordKind kind, int16_t index);
// The name as plimtool takes it: lower case, without the spaces ("bennevis").
std::string record_key(const char* name);

// Reads fill the record and what its read found; bytes beyond the end of the
// file read as 0. Knight 1's read holds slot 0 too (read.parts[KNIGHT_SLOT0_PART]),
// the one copy of slot 0 that a write of knight 1 starts from.
void read_territory(SaveFile& save, int16_t t, TerritoryRecord& record, RecordRead& read);
void read_knight(SaveFile& save, int16_t n, KnightRecord& record, RecordRead& read);

// A record's bytes as a write puts them into the file. For a knight, also
// the record memory holds once the file has them (knight 1's home-castle word
// takes slot 0's) and, for knight 1, slot 0 built from the slot 0 read.
void pack_territory(const TerritoryRecord& record, uint8_t bytes[TERRITORY_SIZE]);
struct PackedKnight {
  KnightRecord record;
  uint8_t own[KNIGHT_SIZE];
  uint8_t slot0[KNIGHT_SIZE];
};
PackedKnight pack_knight(int16_t n, const KnightRecord& record, const RecordRead& read);

// ---- The field table ------------------------------------------------------------
// One table per record kind, in the order of the records, each field named as
// in its record, with the place of its word in the record. The dialogs bind
// their edit boxes to it and the command-line tool reads, writes, shows and
// compares through it, so a new field is one row for both. A value kind says
// which values a caller outside the dialogs may store: any word, an owner
// (-1..4) or a territory index (0..17). A read-only field is shown but no
// dialog edits it.
enum FieldKind : uint8_t { FIELD_NUMBER, FIELD_OWNER, FIELD_TERRITORY };

template <class Record>
struct RecordField {
  const char* name = "";
  uint16_t offset = 0;                 // of its word in the record, in bytes
  int16_t Record::*member = nullptr;
  FieldKind kind = FIELD_NUMBER;
  bool read_only = false;
};
using TerritoryField = RecordField<TerritoryRecord>;
using KnightField = RecordField<KnightRecord>;

inline constexpr TerritoryField territory_fields[] = {
    {.name = "owner", .offset = TERRITORY_OWNER, .member = &TerritoryRecord::owner, .kind = FIELD_OWNER},
    {.name = "peasants", .offset = TERRITORY_PEASANTS, .member = &TerritoryRecord::peasants},
    {.name = "castle_strength", .offset = TERRITORY_CASTLE_STRENGTH, .member = &TerritoryRecord::castle_strength},
    {.name = "knights", .offset = TERRITORY_KNIGHTS, .member = &TerritoryRecord::knights},
    {.name = "footmen", .offset = TERRITORY_FOOTMEN, .member = &TerritoryRecord::footmen},
    {.name = "bowmen", .offset = TERRITORY_BOWMEN, .member = &TerritoryRecord::bowmen},
    {.name = "catapults", .offset = TERRITORY_CATAPULTS, .member = &TerritoryRecord::catapults},
};

// The home castle is loaded with the record but never edited: its selector
// in the knight dialog is inert.
inline constexpr KnightField knight_fields[] = {
    {.name = "knights", .offset = KNIGHT_KNIGHTS, .member = &KnightRecord::knights},
    {.name = "footmen", .offset = KNIGHT_FOOTMEN, .member = &KnightRecord::footmen},
    {.name = "bowmen", .offset = KNIGHT_BOWMEN, .member = &KnightRecord::bowmen},
    {.name = "catapults", .offset = KNIGHT_CATAPULTS, .member = &KnightRecord::catapults},
    {.name = "home_castle", .offset = KNIGHT_HOME_CASTLE, .member = &KnightRecord::home_castle,
     .kind = FIELD_TERRITORY, .read_only = true},
    {.name = "strength", .offset = KNIGHT_STRENGTH, .member = &KnightRecord::strength},
    {.name = "charisma", .offset = KNIGHT_CHARISMA, .member = &KnightRecord::charisma},
    {.name = "honor", .offset = KNIGHT_HONOR, .member = &KnightRecord::honor},
    {.name = "luck", .offset = KNIGHT_LUCK, .member = &KnightRecord::luck},
    {.name = "gold", .offset = KNIGHT_GOLD, .member = &KnightRecord::gold},
    {.name = "army_location", .offset = KNIGHT_ARMY_LOCATION, .member = &KnightRecord::army_location,
     .kind = FIELD_TERRITORY},
};

// A name that no row has: called only there, it stops the build.
int no_such_field();
// The row of the named field, found while compiling.
template <class Record, size_t N>
consteval int field_index(const RecordField<Record> (&table)[N], const char* name) {
  for (size_t i = 0; i < N; ++i) {
    const char *a = table[i].name, *b = name;
    while (*a && *a == *b) ++a, ++b;
    if (*a == *b) return int(i);
  }
  return no_such_field();
}

// Where one field of one record lies in the file: the word it is read from,
// and every word that a save of the record writes it to, in the order they
// are written (a territory's two copies; for knight 1, slot 0 and then its
// own record where both hold the field).
constexpr uint16_t FIELD_SIZE = 2;   // every field is one word
struct ByteRange {
  uint32_t first = 0;
  uint16_t count = 0;
};
struct FieldPlaces {
  ByteRange read_from;
  ByteRange written_to[2];
  uint8_t written_count = 0;
};
FieldPlaces territory_field_places(int16_t t, const TerritoryField& field);
FieldPlaces knight_field_places(int16_t n, const KnightField& field);

// True when value is one the kind allows.
bool field_value_allowed(FieldKind kind, int32_t value);

// The places a write of the record puts it, in the order they are written (a
// territory's two copies; slot 0 and then knight 1; another knight's own
// record): the only ranges an undo or a redo of it may write. 0 for a record
// that does not exist.
int record_parts(RecordKind kind, int16_t index, ByteRange places[RECORD_PARTS]);
