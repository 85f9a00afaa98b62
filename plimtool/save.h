// What the save commands share: the save read whole into memory through the
// record layer, record paths and their values, and the plausibility check.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "records/records.h"
#include "plimtool/tool.h"

namespace plimtool {

// The save as the dialogs would show it: each record read through
// read_territory / read_knight into its own place here, and the file's bytes.
struct SaveState {
  std::string bytes;
  TerritoryRecord territories[TERRITORY_COUNT];
  KnightRecord knights[LAST_KNIGHT + 1];   // 1..5
  // What each read found, so that an edit is written only over the record
  // its report was made from.
  RecordRead territory_reads[TERRITORY_COUNT];
  RecordRead knight_reads[LAST_KNIGHT + 1];   // knight 1's with slot 0
};

// Puts right first what a stopped run left half written in save, told on
// standard error a line each (records.h: resolve_interrupted_writes). Every
// command that reads or writes a save calls it before it does.
void resolve_interrupted(const std::string& save);
// Opens save in file (for writing when writable) once resolve_interrupted has
// run, reads the state and leaves the file open; a failure is reported and
// gives its exit status.
int open_save(const std::string& save, bool writable, SaveFile* file, SaveState* state);
// Reads and closes: for the commands that only look.
int load_save(const std::string& save, SaveState* state);

// One field of one record.
struct FieldRef {
  RecordKind kind = RecordKind::TERRITORY;
  int16_t index = 0;     // territory 0..17 or knight 1..5
  int field = 0;         // into territory_fields or knight_fields
};
std::string field_path(const FieldRef& ref);   // e.g. territory.bennevis.peasants
int16_t field_value(const SaveState& state, const FieldRef& ref);
FieldKind field_kind(const FieldRef& ref);
bool field_read_only(const FieldRef& ref);
const char* field_name(const FieldRef& ref);
int field_count(RecordKind kind);
// Where the field lies in the file, from the records' field table.
FieldPlaces field_places(const FieldRef& ref);

// Names without regard to case, with the spaces left out.
std::string name_key(const std::string& name);
// A record from an index or a name; false with the valid choices in *error.
bool parse_record(RecordKind kind, const std::string& text, int16_t* index, std::string* error);
bool parse_field(RecordKind kind, const std::string& text, int* field, std::string* error);
bool parse_path(const std::string& path, FieldRef* ref, std::string* error);
// A whole record, territory.<index or name> or knight.<1..5 or name> (one
// dot); false with the valid choices in *error.
bool parse_record_path(const std::string& path, FieldRef* ref, std::string* error);
// A value as the tool prints it: an owner by its name (lancelot, none) and
// an army location by its territory's (ben_nevis), unless numeric or out of
// their range; every other field as its word.
std::string value_text(const FieldRef& ref, int16_t value, bool numeric);
// A value as given on the command line: a whole number, or for an owner or a
// territory field a name. Range is not checked here.
bool parse_value(const FieldRef& ref, const std::string& text, int32_t* value, std::string* error);
// Why value may not be stored in the field, or "" when it may.
std::string value_refusal(const FieldRef& ref, int32_t value);
// Why a field that no dialog edits cannot be changed, with the ones that can.
std::string read_only_refusal(const FieldRef& ref);

// What makes the file unlikely to be a save, one line each; refusing is set
// when one of them should stop a write without --force.
std::vector<std::string> save_problems(const SaveState& state, bool* refusing);

// A requested change to one field.
struct Edit {
  FieldRef ref;
  int32_t value = 0;
};
// Checks, prints and (unless a dry run) writes the edits through the record
// layer: the same writes as the dialogs' OK.
int run_edits(const std::string& save, const std::vector<Edit>& edits, const EditFlags& flags);

}  // namespace plimtool
