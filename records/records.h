// The save file's records and the editor's name tables, apart from any
// dialog: what the territory and knight dialogs read and write, and what the
// command-line tool reads and writes through the very same functions, so that
// the two can never write different bytes for the same edit.
//
// The records layer rests on the platform alone: the open save comes as a
// SaveFile, the game's folder as an argument.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "records/journal.h"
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

extern TerritoryRecord territory_record;
extern KnightRecord knight_record;
extern uint8_t slot0_record[KNIGHT_SIZE];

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
extern RecordRead territory_read;
extern RecordRead knight_read;

// Reads fill the in-memory record; bytes beyond the end of the file read as 0.
void read_territory(SaveFile& save, int16_t t);
void read_knight(SaveFile& save, int16_t n);
// Writes return 0 when every byte reached the file, else a non-zero code. A
// record is written whole or not at all: not when it would reach past the end
// of the file, the file at the save's path is no longer the open one, or the
// file no longer holds what the last read of the record found (then the
// record is read again, so that memory holds what the file does), and put
// back as it was when a write fails part of the way. A record other than the
// one last read of its kind is not written either: there is nothing to tell
// a change by. Each write holds the save's write lock (dos_lock) from its
// checks to its flush. The save's backup (SaveFile::keep_backup) is made
// before the first byte is written, and the write is entered in the save's
// history (SaveFile::keep_history) before its bytes reach the file; a write
// that changes no byte is no entry.
int16_t write_territory(SaveFile& save, int16_t t);
int16_t write_knight(SaveFile& save, int16_t n);
// Undo (JOURNAL_UNDO) or redo (JOURNAL_REDO) the history's next edit of that
// way: its before (undo) or after (redo) bytes go into the file through the
// same write as a dialog's OK, entered in the history as that step, and only
// while the file holds the bytes the edit left (undo) or found (redo) in
// every range. The edit taken is copied to *edit (also when it is refused).
// RECORD_NOTHING_TO_STEP when there is none; RECORD_HISTORY_OFF without a
// history to take it from.
int16_t step_history(SaveFile& save, JournalAction action, JournalEntry* edit);
// The label a write of the record is entered under: "territory York",
// "knight Lancelot".
std::string record_label(JournalKind kind, int16_t index);
// The record's own name ("York", "Lancelot"), or the label for an index out
// of range.
std::string record_short_name(const JournalEntry& entry);
// Results of the writes, and the status-line text that tells the user of each
// ("" for success).
constexpr int16_t RECORD_SAVED = 0;
constexpr int16_t RECORD_FILE_TOO_SHORT = 1;
constexpr int16_t RECORD_WRITE_FAILED = 2;
constexpr int16_t RECORD_FILE_REPLACED = 3;   // renamed over or deleted behind our back
constexpr int16_t RECORD_BACKUP_FAILED = 4;   // no backup could be made, so nothing was written
constexpr int16_t RECORD_CHANGED_ON_DISK = 5; // not as read: another program changed it; nothing written
constexpr int16_t RECORD_MAY_BE_DAMAGED = 6;  // failed part of the way, and putting it back failed too
constexpr int16_t RECORD_HISTORY_FAILED = 7;  // the history could not be kept (or read), so nothing was written
constexpr int16_t RECORD_CHANGED_SINCE = 8;   // undo or redo refused: the record is not as the history left it
constexpr int16_t RECORD_NOTHING_TO_STEP = 9; // no edit to undo or redo
constexpr int16_t RECORD_HISTORY_OFF = 10;    // undo or redo asked for with --no-history
const char* record_write_message(int16_t code);
// What every program says beside RECORD_MAY_BE_DAMAGED's message, after its
// own name and the save's path: the record by its key ("territory bennevis",
// "knight lancelot") and that the save must come back from its backup.
std::string record_damage_reason(bool knight, int16_t index, const std::string& save_path);

// Where the records end: a shorter file cannot be a save game.
constexpr uint32_t SAVE_RECORDS_END = territory_copy_offset(TERRITORY_COUNT);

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
