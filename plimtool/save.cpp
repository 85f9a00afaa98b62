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

std::string join_choices(bool knight) {
  std::string list;
  for (int16_t i = first_record(knight); i <= last_record(knight); ++i) {
    if (!list.empty()) list += ", ";
    list += name_key(record_name(knight, i));
  }
  return list;
}

std::string field_choices(bool knight, bool editable_only) {
  std::string list;
  for (int f = 0; f < field_count(knight); ++f) {
    FieldRef ref{knight, 0, f};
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

int open_save(const std::string& save, bool writable, SaveFile* file, SaveState* state) {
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
  for (int16_t t = 0; t < TERRITORY_COUNT; ++t) {
    read_territory(*file, t);
    state->territories[t] = territory_record;
    state->territory_reads[t] = territory_read;
  }
  for (int16_t n = FIRST_KNIGHT; n <= LAST_KNIGHT; ++n) {
    read_knight(*file, n);
    state->knights[n] = knight_record;
    state->knight_reads[n] = knight_read;
    if (n == 1) std::memcpy(state->slot0, slot0_record, KNIGHT_SIZE);
  }
  state->knights[0] = KnightRecord{};
  return EXIT_OK;
}

int load_save(const std::string& save, SaveState* state) {
  SaveFile file;
  return open_save(save, false, &file, state);
}

int field_count(bool knight) {
  return knight ? int(std::size(knight_fields)) : int(std::size(territory_fields));
}

const char* field_name(const FieldRef& ref) {
  return ref.knight ? knight_fields[ref.field].name : territory_fields[ref.field].name;
}

FieldKind field_kind(const FieldRef& ref) {
  return ref.knight ? knight_fields[ref.field].kind : territory_fields[ref.field].kind;
}

bool field_read_only(const FieldRef& ref) {
  return ref.knight ? knight_fields[ref.field].read_only : territory_fields[ref.field].read_only;
}

FieldPlaces field_places(const FieldRef& ref) {
  return ref.knight ? knight_field_places(ref.index, knight_fields[ref.field])
                    : territory_field_places(ref.index, territory_fields[ref.field]);
}

std::string field_path(const FieldRef& ref) {
  return std::string(ref.knight ? "knight." : "territory.") + name_key(record_name(ref.knight, ref.index)) + "." +
         field_name(ref);
}

int16_t field_value(const SaveState& state, const FieldRef& ref) {
  if (ref.knight) return state.knights[ref.index].*(knight_fields[ref.field].member);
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
  return ref.knight ? knight_offset(int16_t(ref.index + 1)) : territory_copy_offset(int16_t(ref.index + 1));
}

}  // namespace

bool parse_record(bool knight, const std::string& text, int16_t* index, std::string* error) {
  int16_t first = first_record(knight), last = last_record(knight);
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
      if (key == name_key(record_name(knight, i))) {
        *index = i;
        return true;
      }
  }
  *error = std::string("no ") + (knight ? "knight" : "territory") + " '" + text + "'; choose " +
           std::to_string(first) + ".." + std::to_string(last) + " or one of: " + join_choices(knight);
  return false;
}

bool parse_field(bool knight, const std::string& text, int* field, std::string* error) {
  for (int f = 0; f < field_count(knight); ++f)
    if (text == field_name(FieldRef{knight, 0, f})) {
      *field = f;
      return true;
    }
  *error = std::string("no field '") + text + "' in a " + (knight ? "knight" : "territory") +
           "; choose one of: " + field_choices(knight, false);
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
  ref->knight = kind == "knight";
  return parse_record(ref->knight, path.substr(first + 1, second - first - 1), &ref->index, error) &&
         parse_field(ref->knight, path.substr(second + 1), &ref->field, error);
}

bool parse_record_path(const std::string& path, FieldRef* ref, std::string* error) {
  size_t dot = path.find('.');
  std::string kind = path.substr(0, dot);
  if (kind != "territory" && kind != "knight") {
    *error = "no record kind '" + kind + "'; choose territory or knight";
    return false;
  }
  ref->knight = kind == "knight";
  ref->field = 0;
  return parse_record(ref->knight, path.substr(dot + 1), &ref->index, error);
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
           (kind == FIELD_OWNER       ? " or an owner name; choose -1..4 or one of: none, " + join_choices(true)
            : kind == FIELD_TERRITORY ? " or a territory name; choose 0..17 or one of: " + join_choices(false)
                                      : "");
  return false;
}

std::string value_refusal(const FieldRef& ref, int32_t value) {
  if (field_value_allowed(field_kind(ref), value)) return "";
  std::string path = field_path(ref);
  switch (field_kind(ref)) {
    case FIELD_OWNER:
      return path + ": " + int_text(value) + " is not an owner; choose -1..4 or one of: none, " +
             join_choices(true);
    case FIELD_TERRITORY:
      return path + ": " + int_text(value) + " is not a territory; choose 0..17 or one of: " +
             join_choices(false);
    default:
      return path + ": " + int_text(value) + " is outside " + WORD_RANGE;
  }
}

std::string read_only_refusal(const FieldRef& ref) {
  return field_path(ref) + " is not edited by any dialog; fields: " + field_choices(ref.knight, true);
}

std::vector<std::string> save_problems(const SaveState& state, bool* refusing) {
  std::vector<std::string> problems;
  *refusing = false;
  if (state.bytes.size() < SAVE_RECORDS_END) {
    problems.push_back(std::to_string(state.bytes.size()) + " bytes, too short for the records (" +
                       std::to_string(SAVE_RECORDS_END) + " needed)");
    *refusing = true;
  }
  for (int pass = 0; pass < 2; ++pass) {
    bool knight = pass == 1;
    for (int16_t i = first_record(knight); i <= last_record(knight); ++i)
      for (int f = 0; f < field_count(knight); ++f) {
        FieldRef ref{knight, i, f};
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
    return std::tie(a.ref.knight, a.ref.index, a.ref.field) < std::tie(b.ref.knight, b.ref.index, b.ref.field);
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

  // One write per record, of the record as read at the start: the dialogs' OK
  // stores the edited fields into the record read when they opened and writes
  // it whole, and only while the file still holds what that read found, so a
  // record another program changed since the report above is refused. Each
  // record is whole in the file or as it was, but the records before a
  // failed one stay written, so the failure says how many were. A signal lets
  // the record being written finish and stops before the next.
  int written = 0, records = 0;
  auto touches = [&](bool knight, int16_t i) {
    return std::any_of(changes.begin(), changes.end(),
                       [&](const Edit& change) { return change.ref.knight == knight && change.ref.index == i; });
  };
  for (int pass = 0; pass < 2; ++pass)
    for (int16_t i = first_record(pass == 1); i <= last_record(pass == 1); ++i) records += touches(pass == 1, i);
  // The change lines above read as done: those of the records from a failed
  // or stopped one on say that they were not.
  auto tell_not_written = [&](bool knight, int16_t i, const char* first_record_state) {
    for (const Edit& change : changes) {
      if (std::tie(change.ref.knight, change.ref.index) < std::tie(knight, i)) continue;
      bool first = change.ref.knight == knight && change.ref.index == i;
      std::fprintf(out_stream, "%s: %s\n", field_path(change.ref).c_str(), first ? first_record_state : "not written");
    }
  };
  auto stopped = [&] {
    return report_interrupted(save + ": " + std::to_string(written) + " of " + std::to_string(records) +
                              " records written, the others as they were");
  };
  auto stop = [&](bool knight, int16_t i) {
    tell_not_written(knight, i, "not written");
    return stopped();
  };
  for (int pass = 0; pass < 2; ++pass) {
    bool knight = pass == 1;
    for (int16_t i = first_record(knight); i <= last_record(knight); ++i) {
      if (!touches(knight, i)) continue;
      if (interrupted()) return stop(knight, i);
      if (knight) {
        knight_record = state.knights[i];
        knight_read = state.knight_reads[i];
        std::memcpy(slot0_record, state.slot0, KNIGHT_SIZE);
      } else {
        territory_record = state.territories[i];
        territory_read = state.territory_reads[i];
      }
      for (const Edit& change : changes) {
        if (change.ref.knight != knight || change.ref.index != i) continue;
        if (knight) knight_record.*(knight_fields[change.ref.field].member) = int16_t(change.value);
        else territory_record.*(territory_fields[change.ref.field].member) = int16_t(change.value);
      }
      int16_t code = knight ? write_knight(file, i) : write_territory(file, i);
      if (code == RECORD_MAY_BE_DAMAGED) {
        tell_not_written(knight, i, "not written, the record may be damaged");
        return fail(EXIT_FILE, save, record_damage_reason(knight, i, save));
      }
      if (code != RECORD_SAVED) {
        tell_not_written(knight, i, "not written");
        std::string before = written == 0   ? ""
                             : written == 1 ? "; the record before it was written"
                                            : "; the " + std::to_string(written) + " records before it were written";
        return fail(code == RECORD_FILE_TOO_SHORT ? EXIT_DAMAGED : EXIT_FILE,
                    code == RECORD_BACKUP_FAILED ? save + SAVE_BACKUP_SUFFIX : save,
                    std::string(knight ? "knight " : "territory ") + name_key(record_name(knight, i)) +
                        " could not be written: " + record_write_message(code) + backup_reason(file, code) +
                        (code == RECORD_HISTORY_FAILED ? " (" + file.history_failure() + ")" : "") + before);
      }
      ++written;
    }
  }
  if (interrupted()) return stopped();
  return EXIT_OK;
}

}  // namespace plimtool
