// The save as the tool sees it: opened and read through the record layer,
// record paths and values with the dialogs' rules, the plausibility check, and
// edits written through the same record writes as the dialogs' OK.
#include "plimtool/save.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <tuple>

#include "platform/dos/dosfile.h"

namespace plimtool {

namespace {

constexpr uint32_t MAX_SAVE_BYTES = 16u << 20;

constexpr const char* WORD_RANGE = "-32768..32767";

std::string join_choices(RecordKind kind) {
  std::string list;
  for (int16_t i = first_record(kind); i <= last_record(kind); ++i) {
    if (!list.empty()) list += ", ";
    list += name_key(record_name(kind, i));
  }
  return list;
}

std::string field_choices(RecordKind kind, bool editable_only) {
  std::string list;
  for (int f = 0; f < field_count(kind); ++f) {
    FieldRef ref{kind, 0, f};
    if (editable_only && field_read_only(ref)) continue;
    if (!list.empty()) list += ", ";
    list += field_name(ref);
  }
  return list;
}

// The whole file through the save's handle, from its start.
bool read_all(int16_t save_handle, std::string* bytes) {
  bytes->clear();
  if (dos_seek(save_handle, 0) != 0) return false;
  uint8_t buffer[32768];
  for (;;) {
    uint16_t got = dos_read(save_handle, buffer, sizeof buffer);
    bytes->append(reinterpret_cast<const char*>(buffer), got);
    if (got < sizeof buffer) return true;
  }
}

std::string int_text(int32_t value) { return std::to_string(value); }

}  // namespace

void resolve_interrupted(const std::string& save) {
  std::vector<InterruptedWrite> told;
  int16_t code = resolve_interrupted_writes(save.c_str(), &told);
  for (const InterruptedWrite& write : told)
    std::fprintf(err_stream, "plimtool: %s\n", printable(save + ": " + interrupted_write_text(write)).c_str());
  if (code != RECORD_SAVED)
    std::fprintf(err_stream, "plimtool: %s\n",
                 printable(save + ": a write that a stopped run left unfinished could not be put right yet (" +
                           (code == RECORD_HISTORY_FAILED ? "its history cannot be read or marked"
                                                          : "the save cannot be written") +
                           ")")
                     .c_str());
}

int open_save(const std::string& save, bool writable, SaveFile* file, SaveState* state) {
  resolve_interrupted(save);
  errno = 0;
  if (!file->open(save.c_str(), writable ? DOS_READWRITE : DOS_READ)) {
    std::string reason = errno ? std::strerror(errno) : "cannot be opened";
    return fail(EXIT_FILE, save, (writable ? "cannot be opened for writing: " : "cannot be opened: ") + reason);
  }
  // A save is about a kilobyte; a file far larger was named by mistake and
  // is not taken into memory.
  int32_t length = dos_length(file->handle());
  if (length < 0 || uint32_t(length) > MAX_SAVE_BYTES)
    return fail(EXIT_DAMAGED, save, "far larger than a save game; not read");
  if (!read_all(file->handle(), &state->bytes)) return fail(EXIT_FILE, save, "cannot be read");
  for (int16_t t = 0; t < TERRITORY_COUNT; ++t) read_territory(*file, t, state->territories[t], state->territory_reads[t]);
  for (int16_t n = FIRST_KNIGHT; n <= LAST_KNIGHT; ++n) read_knight(*file, n, state->knights[n], state->knight_reads[n]);
  state->knights[0] = KnightRecord{};
  return EXIT_OK;
}

int load_save(const std::string& save, SaveState* state) {
  SaveFile file;
  return open_save(save, false, &file, state);
}

int field_count(RecordKind kind) {
  return kind == RecordKind::KNIGHT ? int(std::size(knight_fields)) : int(std::size(territory_fields));
}

const char* field_name(const FieldRef& ref) {
  return ref.kind == RecordKind::KNIGHT ? knight_fields[ref.field].name : territory_fields[ref.field].name;
}

FieldKind field_kind(const FieldRef& ref) {
  return ref.kind == RecordKind::KNIGHT ? knight_fields[ref.field].kind : territory_fields[ref.field].kind;
}

bool field_read_only(const FieldRef& ref) {
  return ref.kind == RecordKind::KNIGHT ? knight_fields[ref.field].read_only : territory_fields[ref.field].read_only;
}

FieldPlaces field_places(const FieldRef& ref) {
  return ref.kind == RecordKind::KNIGHT ? knight_field_places(ref.index, knight_fields[ref.field])
                    : territory_field_places(ref.index, territory_fields[ref.field]);
}

std::string field_path(const FieldRef& ref) {
  return std::string(record_kind_name(ref.kind)) + "." + name_key(record_name(ref.kind, ref.index)) + "." +
         field_name(ref);
}

int16_t field_value(const SaveState& state, const FieldRef& ref) {
  if (ref.kind == RecordKind::KNIGHT) return state.knights[ref.index].*(knight_fields[ref.field].member);
  return state.territories[ref.index].*(territory_fields[ref.field].member);
}

std::string name_key(const std::string& name) {
  std::string key;
  for (char c : name) {
    if (c == ' ') continue;
    key += (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
  }
  return key;
}

namespace {

// A whole decimal number with an optional sign. One beyond int32 is still a
// number, so that it is refused as out of range rather than as not a number.
enum class Whole { NOT_A_NUMBER, FITS, BEYOND };

Whole parse_whole(const std::string& text, int32_t* value) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  if (i == text.size()) return Whole::NOT_A_NUMBER;
  int64_t v = 0;
  bool beyond = false;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return Whole::NOT_A_NUMBER;
    v = v * 10 + (text[i] - '0');
    if (v > INT32_MAX) beyond = true, v = INT32_MAX;
  }
  if (beyond) return Whole::BEYOND;
  *value = int32_t(negative ? -v : v);
  return Whole::FITS;
}

// Why the backup could not be made, for the line that says it was not.
std::string backup_reason(const SaveFile& file, int16_t code) {
  return code == RECORD_BACKUP_FAILED && !file.backup_failure().empty() ? " (" + file.backup_failure() + ")" : "";
}

// The end of the last part of the record that a write of ref rewrites.
uint32_t record_end(const FieldRef& ref) {
  return ref.kind == RecordKind::KNIGHT ? knight_offset(int16_t(ref.index + 1))
                                        : territory_copy_offset(int16_t(ref.index + 1));
}

}  // namespace

bool parse_record(RecordKind kind, const std::string& text, int16_t* index, std::string* error) {
  int16_t first = first_record(kind), last = last_record(kind);
  int32_t number;
  Whole whole = parse_whole(text, &number);
  if (whole == Whole::FITS) {
    if (number >= first && number <= last) {
      *index = int16_t(number);
      return true;
    }
  } else if (whole == Whole::NOT_A_NUMBER) {
    std::string key = name_key(text);
    for (int16_t i = first; i <= last; ++i)
      if (key == name_key(record_name(kind, i))) {
        *index = i;
        return true;
      }
  }
  *error = std::string("no ") + record_kind_name(kind) + " '" + text + "'; choose " + std::to_string(first) +
           ".." + std::to_string(last) + " or one of: " + join_choices(kind);
  return false;
}

bool parse_field(RecordKind kind, const std::string& text, int* field, std::string* error) {
  for (int f = 0; f < field_count(kind); ++f)
    if (text == field_name(FieldRef{kind, 0, f})) {
      *field = f;
      return true;
    }
  *error = std::string("no field '") + text + "' in a " + record_kind_name(kind) +
           "; choose one of: " + field_choices(kind, false);
  return false;
}

bool parse_path(const std::string& path, FieldRef* ref, std::string* error) {
  size_t first = path.find('.');
  size_t second = first == std::string::npos ? first : path.find('.', first + 1);
  if (second == std::string::npos || path.find('.', second + 1) != std::string::npos) {
    *error = "'" + path + "' is not a path; write territory.<index or name>.<field> or "
             "knight.<1..5 or name>.<field>";
    return false;
  }
  std::string kind = path.substr(0, first);
  if (kind != "territory" && kind != "knight") {
    *error = "no record kind '" + kind + "'; choose territory or knight";
    return false;
  }
  ref->kind = kind == "knight" ? RecordKind::KNIGHT : RecordKind::TERRITORY;
  return parse_record(ref->kind, path.substr(first + 1, second - first - 1), &ref->index, error) &&
         parse_field(ref->kind, path.substr(second + 1), &ref->field, error);
}

bool parse_record_path(const std::string& path, FieldRef* ref, std::string* error) {
  size_t dot = path.find('.');
  std::string kind = path.substr(0, dot);
  if (kind != "territory" && kind != "knight") {
    *error = "no record kind '" + kind + "'; choose territory or knight";
    return false;
  }
  ref->kind = kind == "knight" ? RecordKind::KNIGHT : RecordKind::TERRITORY;
  ref->field = 0;
  return parse_record(ref->kind, path.substr(dot + 1), &ref->index, error);
}

std::string value_text(const FieldRef& ref, int16_t value, bool numeric) {
  const FieldKind kind = field_kind(ref);
  if (numeric || !field_value_allowed(kind, value)) return std::to_string(value);
  if (kind == FIELD_OWNER) return name_key(owner_names[value - OWNER_NONE]);
  if (kind == FIELD_TERRITORY) return name_key(territory_names[value]);
  return std::to_string(value);
}

bool parse_value(const FieldRef& ref, const std::string& text, int32_t* value, std::string* error) {
  Whole whole = parse_whole(text, value);
  if (whole == Whole::FITS) return true;
  if (whole == Whole::BEYOND) {
    *error = field_path(ref) + ": " + text + " is outside " + WORD_RANGE;
    return false;
  }
  FieldKind kind = field_kind(ref);
  if (kind != FIELD_NUMBER) {
    std::string key = name_key(text);
    bool owner = kind == FIELD_OWNER;
    for (int i = 0; i < int(owner ? std::size(owner_names) : std::size(territory_names)); ++i)
      if (key == name_key(owner ? owner_names[i] : territory_names[i])) {
        *value = owner ? i + OWNER_NONE : i;
        return true;
      }
  }
  *error = field_path(ref) + ": '" + text + "' is not a whole number" +
           (kind == FIELD_OWNER       ? " or an owner name; choose -1..4 or one of: none, " + join_choices(RecordKind::KNIGHT)
            : kind == FIELD_TERRITORY ? " or a territory name; choose 0..17 or one of: " + join_choices(RecordKind::TERRITORY)
                                      : "");
  return false;
}

std::string value_refusal(const FieldRef& ref, int32_t value) {
  if (field_value_allowed(field_kind(ref), value)) return "";
  std::string path = field_path(ref);
  switch (field_kind(ref)) {
    case FIELD_OWNER:
      return path + ": " + int_text(value) + " is not an owner; choose -1..4 or one of: none, " +
             join_choices(RecordKind::KNIGHT);
    case FIELD_TERRITORY:
      return path + ": " + int_text(value) + " is not a territory; choose 0..17 or one of: " +
             join_choices(RecordKind::TERRITORY);
    default:
      return path + ": " + int_text(value) + " is outside " + WORD_RANGE;
  }
}

std::string read_only_refusal(const FieldRef& ref) {
  return field_path(ref) + " is not edited by any dialog; fields: " + field_choices(ref.kind, true);
}

std::vector<std::string> save_problems(const SaveState& state, bool* refusing) {
  std::vector<std::string> problems;
  *refusing = false;
  if (state.bytes.size() < SAVE_RECORDS_END) {
    problems.push_back(std::to_string(state.bytes.size()) + " bytes, too short for the records (" +
                       std::to_string(SAVE_RECORDS_END) + " needed)");
    *refusing = true;
  }
  for (RecordKind kind : RECORD_KINDS) {
    for (int16_t i = first_record(kind); i <= last_record(kind); ++i)
      for (int f = 0; f < field_count(kind); ++f) {
        FieldRef ref{kind, i, f};
        if (field_kind(ref) == FIELD_NUMBER || field_value_allowed(field_kind(ref), field_value(state, ref)))
          continue;
        problems.push_back(field_path(ref) + " is " + int_text(field_value(state, ref)) + ", outside " +
                           (field_kind(ref) == FIELD_OWNER ? "-1..4" : "0..17"));
        *refusing = true;
      }
  }
  for (int16_t t = 0; t < TERRITORY_COUNT; ++t) {
    uint32_t copy = territory_copy_offset(t);
    if (state.bytes.size() < copy + uint32_t(TERRITORY_SIZE)) break;
    if (state.bytes.compare(territory_offset(t), TERRITORY_SIZE, state.bytes, copy, TERRITORY_SIZE) != 0)
      problems.push_back("the two copies of territory " + name_key(territory_names[t]) + " differ");
  }
  return problems;
}

namespace {

// PATH: OLD -> NEW a change; a dry run says each "would write" and ends with
// the count, so that its output is never taken for a run's.
void print_changes(const std::string& save, const SaveState& state, const std::vector<Edit>& changes,
                   const EditFlags& flags) {
  if (changes.empty()) {
    std::fprintf(out_stream, "%s: nothing to change\n", printable(save).c_str());
    return;
  }
  for (const Edit& change : changes)
    std::fprintf(out_stream, "%s%s: %s -> %s\n", flags.dry_run ? "would write " : "", field_path(change.ref).c_str(),
                 value_text(change.ref, field_value(state, change.ref), flags.numeric).c_str(),
                 value_text(change.ref, int16_t(change.value), flags.numeric).c_str());
  if (flags.dry_run)
    std::fprintf(out_stream, "%s: would write %zu field%s; nothing written (--dry-run)\n", printable(save).c_str(),
                 changes.size(), changes.size() == 1 ? "" : "s");
}

}  // namespace

int run_edits(const std::string& save, const std::vector<Edit>& edits, const EditFlags& flags) {
  // The same field named twice is most likely a mistake in a script.
  std::map<std::string, size_t> seen;
  for (size_t i = 0; i < edits.size(); ++i)
    if (!seen.emplace(field_path(edits[i].ref), i).second)
      return fail(EXIT_USAGE, save, field_path(edits[i].ref) + " is given more than once");

  // Closed on every way out, whatever stops the edit.
  SaveFile file;
  SaveState state;
  int status = open_save(save, !flags.dry_run, &file, &state);
  if (status != EXIT_OK) return status;

  bool refusing = false;
  std::vector<std::string> problems = save_problems(state, &refusing);
  if (refusing && !flags.force) {
    return fail(EXIT_DAMAGED, save,
                "does not look like a save game (" + problems.front() +
                    (problems.size() > 1 ? ", and " + std::to_string(problems.size() - 1) + " more" : "") +
                    "); give --force to write it anyway");
  }

  // A value that equals the file's is no change, so a file printed by show
  // goes back unchanged whatever it holds.
  std::vector<Edit> changes;
  for (const Edit& edit : edits) {
    int16_t old_value = field_value(state, edit.ref);
    if (edit.value == old_value) continue;
    if (field_read_only(edit.ref)) {
      return fail(EXIT_USAGE, save, read_only_refusal(edit.ref));
    }
    std::string refusal = value_refusal(edit.ref, edit.value);
    if (!refusal.empty()) {
      return fail(EXIT_USAGE, save, refusal);
    }
    changes.push_back(edit);
  }

  // Whole records that do not fit are refused before anything is written.
  for (const Edit& change : changes) {
    uint32_t end = record_end(change.ref);
    if (state.bytes.size() < end) {
      return fail(EXIT_DAMAGED, save, "too short for " + field_path(change.ref) + " (" +
                                          std::to_string(state.bytes.size()) + " bytes, " +
                                          std::to_string(end) + " needed); nothing written");
    }
  }

  // Told only once nothing stops the edit, so that a refusal stays one line.
  if (!refusing && !problems.empty()) {
    std::string more = problems.size() > 1 ? " (and " + std::to_string(problems.size() - 1) + " more)" : "";
    std::fprintf(err_stream, "plimtool: %s: note: %s%s\n", save.c_str(), problems.front().c_str(),
                 more.c_str());
  }
  // In the order of the file's records, as diff lists them.
  std::stable_sort(changes.begin(), changes.end(), [](const Edit& a, const Edit& b) {
    return std::tie(a.ref.kind, a.ref.index, a.ref.field) < std::tie(b.ref.kind, b.ref.index, b.ref.field);
  });
  print_changes(save, state, changes, flags);
  // The report is the run's account of what it changes: when it cannot be
  // told, nothing is changed.
  std::string unreported;
  if (!changes.empty() && !report_reached(&unreported))
    return fail(EXIT_FILE, "standard output", unreported + "; " + save + (flags.dry_run ? "" : ": nothing written"));
  if (flags.dry_run || changes.empty()) return EXIT_OK;

  // The record writes make the backup before their first byte, as the
  // editor's do.
  file.keep_backup(!flags.no_backup);
  file.keep_history(!flags.no_history, "plimtool");

  // One transaction for every record the edits touch, each of them as read
  // at the start: the dialogs' OK stores the edited fields into the record
  // read when they opened and writes it whole, and only while the file still
  // holds what that read found, so a record another program changed since
  // the report above is refused. All the records reach the file, or none
  // does, whatever stops the run; a signal that comes during the write lets
  // it finish.
  // The change lines above read as done: when the write fails, or a signal
  // stops the run before it, each says that it was not.
  auto tell_not_written = [&](const char* state_text) {
    for (const Edit& change : changes) std::fprintf(out_stream, "%s: %s\n", field_path(change.ref).c_str(), state_text);
  };
  std::vector<RecordWrite> writes;
  for (RecordKind kind : RECORD_KINDS)
    for (int16_t i = first_record(kind); i <= last_record(kind); ++i) {
      bool touched = false;
      for (const Edit& change : changes) {
        if (change.ref.kind != kind || change.ref.index != i) continue;
        touched = true;
        if (kind == RecordKind::KNIGHT) state.knights[i].*(knight_fields[change.ref.field].member) = int16_t(change.value);
        else state.territories[i].*(territory_fields[change.ref.field].member) = int16_t(change.value);
      }
      if (!touched) continue;
      if (kind == RecordKind::KNIGHT)
        writes.push_back({.kind = kind, .index = i, .knight = &state.knights[i], .read = &state.knight_reads[i]});
      else
        writes.push_back(
            {.kind = kind, .index = i, .territory = &state.territories[i], .read = &state.territory_reads[i]});
    }
  if (interrupted()) {
    tell_not_written("not written");
    return report_interrupted(save + ": nothing written");
  }
  size_t failed = 0;
  int16_t code = write_records(file, writes.data(), writes.size(), &failed);
  // The records a failure is told by: the one another program changed, else
  // every record of the write.
  const RecordWrite& first = writes[code == RECORD_CHANGED_ON_DISK ? failed : 0];
  std::string named = code == RECORD_CHANGED_ON_DISK || writes.size() == 1
                          ? std::string(record_kind_name(first.kind)) + " " + name_key(record_name(first.kind, first.index))
                          : "the " + std::to_string(writes.size()) + " records";
  if (code == RECORD_MAY_BE_DAMAGED) {
    tell_not_written("not written, the record may be damaged");
    return fail(EXIT_FILE, save, record_damage_reason(first.kind, first.index, save));
  }
  if (code != RECORD_SAVED) {
    tell_not_written("not written");
    return fail(code == RECORD_FILE_TOO_SHORT ? EXIT_DAMAGED : EXIT_FILE,
                code == RECORD_BACKUP_FAILED ? save + SAVE_BACKUP_SUFFIX : save,
                named + " could not be written: " + record_write_message(code) + backup_reason(file, code) +
                    (code == RECORD_HISTORY_FAILED ? " (" + file.history_failure() + ")" : "") +
                    (writes.size() > 1 ? "; every record is as it was" : ""));
  }
  if (interrupted())
    return report_interrupted(save + ": " + (writes.size() == 1 ? "the record" : "all " + std::to_string(writes.size()) + " records") +
                              " written");
  return EXIT_OK;
}

}  // namespace plimtool
