// plimtool's history commands: the save's journal listed (as text or JSON),
// forgotten, and stepped back or forward through the records layer's undo and
// redo, the same record writes as the editor's Ctrl+Z and Ctrl+Y.
#include "plimtool/history.h"

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <vector>

#include "platform/dos/dosfile.h"
#include "platform/host/host_file.h"
#include "plimtool/json_value.h"
#include "plimtool/save.h"
#include "records/journal.h"
#include "records/records.h"

namespace plimtool {

namespace {

using Json = nlohmann::ordered_json;

// Goes out as the "version" key of the --json document, so a reader can test it before relying on
// the keys that history() writes.
constexpr int HISTORY_JSON_VERSION = 1;

// YYYY-MM-DDTHH:MM:SSZ, its digits put by hand: a listing prints one a
// line, and strftime was a tenth of printing a long history.
std::string utc_text(int64_t time) {
  std::time_t t = std::time_t(time);
  std::tm parts{};
  if (!gmtime_r(&t, &parts)) return std::to_string(time);
  int year = parts.tm_year + 1900;
  if (year < 0 || year > 9999) {
    char text[32];
    if (std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts) == 0) return std::to_string(time);
    return text;
  }
  char text[] = "0000-00-00T00:00:00Z";
  auto put = [&text](size_t at, int value, int digits) {
    for (int d = digits; d-- > 0; value /= 10) text[at + size_t(d)] = char('0' + value % 10);
  };
  put(0, year, 4);
  put(5, parts.tm_mon + 1, 2);
  put(8, parts.tm_mday, 2);
  put(11, parts.tm_hour, 2);
  put(14, parts.tm_min, 2);
  put(17, parts.tm_sec, 2);
  return std::string(text, sizeof text - 1);
}

const char* action_name(JournalAction action) {
  switch (action) {
    case JOURNAL_UNDO: return "undo";
    case JOURNAL_REDO: return "redo";
    case JOURNAL_SKIP: return "skip";
    case JOURNAL_EDIT: break;
  }
  return "edit";
}

// One field that an entry changed, as the record's field table names it.
struct FieldChange {
  FieldRef ref;
  int16_t before, after;
};

// The word at offset in the entry's ranges, before and after; false when no
// range holds it.
bool word_in(const JournalEntry& entry, uint32_t offset, int16_t* before, int16_t* after) {
  for (const JournalRange& range : entry.ranges) {
    // The whole word must lie within one range; a word split between two ranges counts as not
    // held. With a FIELD_SIZE of 2, a range of 4 bytes at offset 100 holds the words at 100 to
    // 102, but not the one at 103.
    if (offset < range.offset || offset + FIELD_SIZE > range.offset + range.before.size()) continue;
    // Both byte lists are indexed with the same position, so after must be as long as before. The
    // low byte comes first: FE FF makes 0xFFFE, which the casts turn into -2.
    size_t at = offset - range.offset;
    *before = int16_t(uint16_t(range.before[at] | range.before[at + 1] << 8));
    *after = int16_t(uint16_t(range.after[at] | range.after[at + 1] << 8));
    return true;
  }
  return false;
}

// Every named field whose word differs, in the table's order; *other is set
// when bytes outside the named fields changed too.
// The records an entry wrote: those its ranges are the parts of (one write
// of several records holds them all), else the one it names.
std::vector<RecordId> records_of(const JournalEntry& entry) {
  std::vector<RecordId> records = entry_records(entry);
  if (records.empty() && record_exists(entry.kind, entry.index)) records.push_back({entry.kind, entry.index});
  return records;
}

// records: records_of(entry), found once by the caller for all it prints.
std::vector<FieldChange> field_changes(const JournalEntry& entry, const std::vector<RecordId>& records, bool* other) {
  std::vector<FieldChange> changes;
  *other = false;
  if (records.empty()) {
    *other = true;
    return changes;
  }
  // The bytes a named field accounts for, to tell what else changed.
  std::vector<std::pair<uint32_t, uint32_t>> named;
  for (const RecordId& record : records)
    for (int f = 0; f < field_count(record.kind); ++f) {
      FieldRef ref{record.kind, record.index, f};
      FieldPlaces places = field_places(ref);
      for (uint8_t i = 0; i < places.written_count; ++i)
        named.emplace_back(places.written_to[i].first, places.written_to[i].first + places.written_to[i].count);
      int16_t before = 0, after = 0;
      if (word_in(entry, places.read_from.first, &before, &after) && before != after)
        changes.push_back({ref, before, after});
    }
  for (const JournalRange& range : entry.ranges)
    for (size_t i = 0; i < range.before.size(); ++i) {
      if (range.before[i] == range.after[i]) continue;
      uint32_t offset = range.offset + uint32_t(i);
      bool covered = false;
      for (const auto& [first, end] : named) covered = covered || (offset >= first && offset < end);
      if (!covered) *other = true;
    }
  return changes;
}

// territory.york, or territory.york, knight.gareth for a write of several.
std::string record_path(const JournalEntry& entry, const std::vector<RecordId>& records) {
  if (records.empty()) return printable(entry.label);
  std::string paths;
  for (const RecordId& r : records)
    paths += (paths.empty() ? "" : ", ") + std::string(record_kind_name(r.kind)) + "." +
             name_key(record_name(r.kind, r.index));
  return paths;
}

std::string record_path(const JournalEntry& entry) { return record_path(entry, records_of(entry)); }

void print_changes(const JournalEntry& entry, const std::vector<RecordId>& records, bool numeric) {
  bool other = false;
  for (const FieldChange& change : field_changes(entry, records, &other)) {
    // Owners by name, as every other command prints them.
    std::fprintf(out_stream, "  %s: %s -> %s\n", field_path(change.ref).c_str(),
                 value_text(change.ref, change.before, numeric).c_str(),
                 value_text(change.ref, change.after, numeric).c_str());
  }
  if (other) std::fprintf(out_stream, "  (bytes outside the named fields)\n");
}

// Callers test the result as a truth value, which relies on EXIT_OK being zero. On failure the
// message has already been given and they only pass the status on.
int find_journal(const std::string& save, std::string* journal) {
  int16_t code = journal_path(save.c_str(), journal);
  if (code == JOURNAL_OK) return EXIT_OK;
  int error_number = journal_errno();
  return fail(EXIT_FILE, save,
              std::string("no history: ") + journal_message(code) +
                  (error_number ? std::string(" (") + std::strerror(error_number) + ")" : ""));
}

int journal_failure(const std::string& journal, int16_t code) {
  JournalFailure failure = ::journal_failure(code, journal, journal_errno());
  return fail(EXIT_FILE, failure.path, failure.reason);
}

// The record a refusal names: the one that changed, as its path.
std::string record_key_path(const RecordId& r) {
  return std::string(record_kind_name(r.kind)) + "." + name_key(record_name(r.kind, r.index));
}

int step(const std::string& save, JournalAction action, int steps, const EditFlags& flags, bool skip) {
  const char* verb = action == JOURNAL_UNDO ? "undo" : "redo";
  const char* done_word = action == JOURNAL_UNDO ? "undone" : "redone";
  if (steps < 1) return fail(EXIT_USAGE, save, std::string("the number of steps to ") + verb + " must be 1 or more");
  resolve_interrupted(save);
  SaveFile file;
  errno = 0;
  if (!file.open(save.c_str(), DOS_READWRITE))
    return fail(EXIT_FILE, save, std::string("cannot be opened for writing: ") + (errno ? std::strerror(errno) : "?"));
  file.keep_backup(!flags.no_backup);
  file.keep_history(true, "plimtool");
  // A skip takes no step: each edit can be set aside once, so the skips end
  // with the history, however long it is.
  for (int taken = 0; taken < steps;) {
    if (interrupted())
      return report_interrupted(save + ": " + std::to_string(taken) + " of " + std::to_string(steps) + " " + done_word);
    JournalEntry edit;
    RecordId changed;
    int16_t code = step_history(file, action, &edit, &changed);
    std::string so_far = taken == 0 ? "" : " (" + std::to_string(taken) + " of " + std::to_string(steps) + " " +
                                               done_word + ")";
    // Why the step cannot be taken: a record it wrote changed since, or its
    // ranges are no records' parts at all.
    bool of_records = !entry_records(edit).empty();
    std::string which = of_records && record_key_path(changed) != record_path(edit) ? record_key_path(changed) + " " : "";
    std::string why = of_records ? which + "changed since" : "its ranges are no records' parts";
    if (code == RECORD_CHANGED_SINCE && skip) {
      code = skip_history_step(file, action, edit.seq, &edit);
      if (code == RECORD_SAVED) {
        std::fprintf(out_stream, "skipped: %s (#%llu): %s\n", record_path(edit).c_str(),
                     static_cast<unsigned long long>(edit.seq), why.c_str());
        continue;
      }
      if (code == RECORD_NOTHING_TO_STEP) continue;   // another run took it meanwhile: choose again
    }
    switch (code) {
      case RECORD_SAVED: break;
      case RECORD_NOTHING_TO_STEP:
        return fail(EXIT_USAGE, save, std::string("nothing ") + (taken ? "more " : "") + "to " + verb + so_far);
      case RECORD_CHANGED_SINCE:
        return fail(EXIT_FILE, save,
                    std::string("can't ") + verb + " " + record_path(edit) + " (#" + std::to_string(edit.seq) + "): " +
                        why + "; nothing written" + so_far + "; " + verb + " --skip sets it aside and goes on");
      case RECORD_HISTORY_FAILED:
        return fail(EXIT_FILE, save,
                    std::string("can't ") + verb + ": " + file.history_failure() + "; nothing written" + so_far);
      case RECORD_BACKUP_FAILED:
        return fail(EXIT_FILE, save + SAVE_BACKUP_SUFFIX, std::string(record_write_message(code)) + so_far);
      default:
        return fail(code == RECORD_FILE_TOO_SHORT ? EXIT_DAMAGED : EXIT_FILE, save,
                    std::string("can't ") + verb + " " + record_path(edit) + ": " + record_write_message(code) +
                        so_far);
    }
    std::fprintf(out_stream, "%s: %s (#%llu, %s by %s)\n", done_word, record_path(edit).c_str(),
                 static_cast<unsigned long long>(edit.seq), utc_text(edit.time).c_str(), printable(edit.program).c_str());
    JournalEntry taken_step = journal_step_of(edit, action, "plimtool");
    print_changes(taken_step, records_of(taken_step), false);
    ++taken;
  }
  return EXIT_OK;
}

// What the history says of each edit beside its line: the one the next undo
// (or redo) takes, those set aside, and those whose record the save no
// longer holds as the edit left it, so that no undo can take them.
enum class EditMark : uint8_t { NONE, NEXT_UNDO, NEXT_REDO, SKIPPED, CHANGED_SINCE };

std::vector<EditMark> edit_marks(const std::string& save, const std::vector<JournalEntry>& entries) {
  std::vector<EditMark> marks(entries.size(), EditMark::NONE);
  JournalState state = journal_replay(entries);
  // The save read once (a regular file as large as the other commands take),
  // each edit's ranges compared in memory.
  constexpr size_t LARGEST_SAVE = 16u << 20;
  std::string bytes;
  if (host_read_file(save.c_str(), LARGEST_SAVE, &bytes).ok())
    for (size_t i : state.done)
      if (!step_possible(bytes, entries[i], JOURNAL_UNDO)) marks[i] = EditMark::CHANGED_SINCE;
  for (size_t i : state.skipped) marks[i] = EditMark::SKIPPED;
  if (!state.done.empty()) marks[state.done.back()] = EditMark::NEXT_UNDO;
  if (!state.redo.empty()) marks[state.redo.back()] = EditMark::NEXT_REDO;
  return marks;
}

const char* mark_text(EditMark mark) {
  switch (mark) {
    case EditMark::NEXT_UNDO: return "next undo";
    case EditMark::NEXT_REDO: return "next redo";
    case EditMark::SKIPPED: return "skipped";
    case EditMark::CHANGED_SINCE: return "changed since, can't be undone";
    case EditMark::NONE: break;
  }
  return "";
}

}  // namespace

int history(const std::string& save, bool json, bool numeric) {
  std::string journal;
  if (int status = find_journal(save, &journal)) return status;
  resolve_interrupted(save);
  const std::vector<JournalEntry>* listed = nullptr;
  int16_t code = journal_view(journal, &listed);
  if (code != JOURNAL_OK) return journal_failure(journal, code);
  const std::vector<JournalEntry>& entries = *listed;
  std::vector<EditMark> marks = edit_marks(save, entries);
  if (json) {
    Json list = Json::array();
    for (size_t i = entries.size(); i-- > 0;) {
      const JournalEntry& entry = entries[i];
      bool other = false;
      Json changes = Json::array();
      for (const FieldChange& change : field_changes(entry, records_of(entry), &other)) {
        changes.push_back(Json{{"path", field_path(change.ref)},
                               {"old", value_json(change.ref, change.before, numeric)},
                               {"new", value_json(change.ref, change.after, numeric)}});
      }
      Json item{{"seq", entry.seq},
                {"time", utc_text(entry.time)},
                {"program", entry.program},
                {"action", action_name(entry.action)}};
      if (entry.action != JOURNAL_EDIT) item["of"] = entry.target;
      item["record"] = Json{{"kind", record_kind_name(entry.kind)},
                            {"index", entry.index},
                            {"name", record_short_name(entry)}};
      item["changes"] = changes;
      item["other_bytes"] = other;
      if (marks[i] != EditMark::NONE) item["mark"] = mark_text(marks[i]);
      list.push_back(item);
    }
    Json doc{{"version", HISTORY_JSON_VERSION}, {"journal", journal}, {"entries", list}};
    std::fprintf(out_stream, "%s\n", doc.dump(2, ' ', false, Json::error_handler_t::replace).c_str());
    return EXIT_OK;
  }
  if (entries.empty()) std::fprintf(out_stream, "%s: no history (%s)\n", save.c_str(), journal.c_str());
  for (size_t i = entries.size(); i-- > 0;) {
    const JournalEntry& entry = entries[i];
    std::vector<RecordId> records = records_of(entry);
    std::string what = action_name(entry.action);
    if (entry.action != JOURNAL_EDIT) what += " of #" + std::to_string(entry.target);
    std::string mark = marks[i] == EditMark::NONE ? "" : std::string("  [") + mark_text(marks[i]) + "]";
    std::fprintf(out_stream, "#%llu %s %s %s %s%s\n", static_cast<unsigned long long>(entry.seq),
                 utc_text(entry.time).c_str(), printable(entry.program).c_str(), what.c_str(),
                 record_path(entry, records).c_str(), mark.c_str());
    print_changes(entry, records, numeric);
  }
  return EXIT_OK;
}

// The save's path serves only to find its journal; the save itself is not opened here.
int history_clear(const std::string& save) {
  std::string journal;
  if (int status = find_journal(save, &journal)) return status;
  int16_t code = journal_clear(journal);
  if (code != JOURNAL_OK) return journal_failure(journal, code);
  std::fprintf(out_stream, "%s: history cleared\n", save.c_str());
  return EXIT_OK;
}

int undo(const std::string& save, int steps, const EditFlags& flags, bool skip) {
  return step(save, JOURNAL_UNDO, steps, flags, skip);
}
int redo(const std::string& save, int steps, const EditFlags& flags, bool skip) {
  return step(save, JOURNAL_REDO, steps, flags, skip);
}

// N as given: a whole number from 1 up, else one short line saying so.
constexpr int MAX_STEPS = 1000000;
bool parse_steps(const std::string& text, int* steps) {
  if (text.empty() || text.size() > 7 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  *steps = std::stoi(text);
  return *steps >= 1 && *steps <= MAX_STEPS;
}

struct HistoryCommands::Parts {
  std::string save;
  bool json = false, clear = false, skip = false, numeric = false;
  std::string steps = "1";
  EditFlags flags;
  CLI::App *history = nullptr, *undo = nullptr, *redo = nullptr;
};

HistoryCommands::HistoryCommands(CLI::App& app) : parts_(std::make_unique<Parts>()) {
  Parts& p = *parts_;
  p.history = app.add_subcommand("history", "the save's history of changes, newest first");
  p.history->add_option("SAVE", p.save, "the save file")->required();
  p.history->add_flag("--json", p.json, "print it as JSON");
  p.history->add_flag("--numeric", p.numeric,
                      "show owners (-1..4) and army locations (0..17) as the numbers the file holds, not by name");
  p.history->add_flag("--clear", p.clear, "forget the save's history (the save is not changed)");

  for (bool is_undo : {true, false}) {
    CLI::App* command = app.add_subcommand(is_undo ? "undo" : "redo",
                                           is_undo ? "take back the newest N changes of the history (default 1)"
                                                   : "put back the newest N changes undone (default 1)");
    command->add_option("SAVE", p.save, "the save file")->required();
    command->add_option("N", p.steps, "how many steps, 1 or more");
    command->add_flag("--no-backup", p.flags.no_backup, "do not copy SAVE to SAVE.bak before writing");
    command->add_flag("--skip", p.skip,
                      is_undo ? "set aside a step whose record changed since, and undo the one before it"
                              : "set aside a step whose record changed since, and redo the one after it");
    (is_undo ? p.undo : p.redo) = command;
  }
  for (CLI::App* command : {p.history, p.undo, p.redo})
    command->footer("The history of every change plimtool and plimedit write is kept in "
                    "$XDG_STATE_HOME/plimedit/ (else ~/.local/state/plimedit/), one file per save, named after "
                    "its full path; a save moved or renamed starts a new one. An undo or redo is refused when "
                    "the record changed since; restore puts the whole SAVE.bak back.");
}

// Defined here, where Parts is complete, because the unique_ptr's deleter needs the full type.
HistoryCommands::~HistoryCommands() = default;

bool HistoryCommands::run(int* status) const {
  const Parts& p = *parts_;
  if (*p.history) *status = p.clear ? history_clear(p.save) : history(p.save, p.json, p.numeric);
  else if (!*p.undo && !*p.redo) return false;
  else if (int steps = 0; !parse_steps(p.steps, &steps))
    *status = fail(EXIT_USAGE, "N", "not a number of steps from 1 to " + std::to_string(MAX_STEPS) + ": " +
                             (p.steps.size() > 20 ? p.steps.substr(0, 20) + "..." : p.steps));
  else *status = *p.undo ? undo(p.save, steps, p.flags, p.skip) : redo(p.save, steps, p.flags, p.skip);
  return true;
}

}  // namespace plimtool
