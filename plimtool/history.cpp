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
#include "plimtool/json_value.h"
#include "plimtool/save.h"
#include "records/journal.h"
#include "records/records.h"

namespace plimtool {

namespace {

using Json = nlohmann::ordered_json;

constexpr int HISTORY_JSON_VERSION = 1;

std::string utc_text(int64_t time) {
  std::time_t t = std::time_t(time);
  std::tm parts{};
  char text[32];
  if (!gmtime_r(&t, &parts) || std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts) == 0)
    return std::to_string(time);
  return text;
}

const char* action_name(JournalAction action) {
  return action == JOURNAL_UNDO ? "undo" : action == JOURNAL_REDO ? "redo" : "edit";
}

// One field that an entry changed, as the record's field table names it.
struct FieldChange {
  std::string path;
  int16_t before, after;
};

// The word at offset in the entry's ranges, before and after; false when no
// range holds it.
bool word_in(const JournalEntry& entry, uint32_t offset, int16_t* before, int16_t* after) {
  for (const JournalRange& range : entry.ranges) {
    if (offset < range.offset || offset + FIELD_SIZE > range.offset + range.before.size()) continue;
    size_t at = offset - range.offset;
    *before = int16_t(uint16_t(range.before[at] | range.before[at + 1] << 8));
    *after = int16_t(uint16_t(range.after[at] | range.after[at + 1] << 8));
    return true;
  }
  return false;
}

// Every named field whose word differs, in the table's order; *other is set
// when bytes outside the named fields changed too.
std::vector<FieldChange> field_changes(const JournalEntry& entry, bool* other) {
  std::vector<FieldChange> changes;
  bool knight = entry.kind == JOURNAL_KNIGHT;
  *other = false;
  if (entry.index < first_record(knight) || entry.index > last_record(knight)) {
    *other = true;
    return changes;
  }
  // The bytes a named field accounts for, to tell what else changed.
  std::vector<std::pair<uint32_t, uint32_t>> named;
  for (int f = 0; f < field_count(knight); ++f) {
    FieldRef ref{knight, entry.index, f};
    FieldPlaces places = field_places(ref);
    for (uint8_t i = 0; i < places.written_count; ++i)
      named.emplace_back(places.written_to[i].first, places.written_to[i].first + places.written_to[i].count);
    int16_t before = 0, after = 0;
    if (word_in(entry, places.read_from.first, &before, &after) && before != after)
      changes.push_back({field_path(ref), before, after});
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

std::string record_path(const JournalEntry& entry) {
  bool knight = entry.kind == JOURNAL_KNIGHT;
  if (entry.index < first_record(knight) || entry.index > last_record(knight)) return printable(entry.label);
  return std::string(knight ? "knight." : "territory.") + name_key(record_name(knight, entry.index));
}

void print_changes(const JournalEntry& entry, bool numeric = false) {
  bool other = false;
  for (const FieldChange& change : field_changes(entry, &other)) {
    // Owners by name, as every other command prints them.
    FieldRef ref;
    std::string error;
    bool named = parse_path(change.path, &ref, &error);
    std::string before = named ? value_text(ref, change.before, numeric) : std::to_string(change.before);
    std::string after = named ? value_text(ref, change.after, numeric) : std::to_string(change.after);
    std::fprintf(out_stream, "  %s: %s -> %s\n", change.path.c_str(), before.c_str(), after.c_str());
  }
  if (other) std::fprintf(out_stream, "  (bytes outside the named fields)\n");
}

int find_journal(const std::string& save, std::string* journal) {
  int16_t code = journal_path(save.c_str(), journal);
  if (code == JOURNAL_OK) return EXIT_OK;
  int error_number = journal_errno();
  return fail(EXIT_FILE, save,
              std::string("no history: ") + journal_message(code) +
                  (error_number ? std::string(" (") + std::strerror(error_number) + ")" : ""));
}

int journal_failure(const std::string& journal, int16_t code) {
  int error_number = journal_errno();
  return fail(EXIT_FILE, journal,
              std::string(journal_message(code)) + (error_number ? std::string(": ") + std::strerror(error_number) : ""));
}

int step(const std::string& save, JournalAction action, int steps, const EditFlags& flags) {
  const char* verb = action == JOURNAL_UNDO ? "undo" : "redo";
  const char* done_word = action == JOURNAL_UNDO ? "undone" : "redone";
  if (steps < 1) return fail(EXIT_USAGE, save, std::string("the number of steps to ") + verb + " must be 1 or more");
  SaveFile file;
  errno = 0;
  if (!file.open(save.c_str(), DOS_READWRITE))
    return fail(EXIT_FILE, save, std::string("cannot be opened for writing: ") + (errno ? std::strerror(errno) : "?"));
  file.keep_backup(!flags.no_backup);
  file.keep_history(true, "plimtool");
  for (int taken = 0; taken < steps; ++taken) {
    if (interrupted())
      return report_interrupted(save + ": " + std::to_string(taken) + " of " + std::to_string(steps) + " " + done_word);
    JournalEntry edit;
    int16_t code = step_history(file, action, &edit);
    std::string so_far = taken == 0 ? "" : " (" + std::to_string(taken) + " of " + std::to_string(steps) + " " +
                                               done_word + ")";
    switch (code) {
      case RECORD_SAVED: break;
      case RECORD_NOTHING_TO_STEP:
        return fail(EXIT_USAGE, save, std::string("nothing ") + (taken ? "more " : "") + "to " + verb + so_far);
      case RECORD_CHANGED_SINCE:
        return fail(EXIT_FILE, save,
                    std::string("can't ") + verb + " " + record_path(edit) + " (#" + std::to_string(edit.seq) +
                        "): the save changed since; nothing written" + so_far);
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
    print_changes(journal_step_of(edit, action, "plimtool"));
  }
  return EXIT_OK;
}

}  // namespace

int history(const std::string& save, bool json, bool numeric) {
  std::string journal;
  if (int status = find_journal(save, &journal)) return status;
  std::vector<JournalEntry> entries;
  int16_t code = journal_read(journal, &entries);
  if (code != JOURNAL_OK) return journal_failure(journal, code);
  if (json) {
    Json list = Json::array();
    for (size_t i = entries.size(); i-- > 0;) {
      const JournalEntry& entry = entries[i];
      bool other = false;
      Json changes = Json::array();
      for (const FieldChange& change : field_changes(entry, &other)) {
        FieldRef ref;
        std::string error;
        bool named = parse_path(change.path, &ref, &error);
        changes.push_back(Json{{"path", change.path},
                               {"old", named ? value_json(ref, change.before, numeric) : Json(change.before)},
                               {"new", named ? value_json(ref, change.after, numeric) : Json(change.after)}});
      }
      Json item{{"seq", entry.seq},
                {"time", utc_text(entry.time)},
                {"program", entry.program},
                {"action", action_name(entry.action)}};
      if (entry.action != JOURNAL_EDIT) item["of"] = entry.target;
      item["record"] = Json{{"kind", entry.kind == JOURNAL_KNIGHT ? "knight" : "territory"},
                            {"index", entry.index},
                            {"name", record_short_name(entry)}};
      item["changes"] = changes;
      item["other_bytes"] = other;
      list.push_back(item);
    }
    Json doc{{"version", HISTORY_JSON_VERSION}, {"journal", journal}, {"entries", list}};
    std::fprintf(out_stream, "%s\n", doc.dump(2, ' ', false, Json::error_handler_t::replace).c_str());
    return EXIT_OK;
  }
  if (entries.empty()) std::fprintf(out_stream, "%s: no history (%s)\n", save.c_str(), journal.c_str());
  for (size_t i = entries.size(); i-- > 0;) {
    const JournalEntry& entry = entries[i];
    std::string what = action_name(entry.action);
    if (entry.action != JOURNAL_EDIT) what += " of #" + std::to_string(entry.target);
    std::fprintf(out_stream, "#%llu %s %s %s %s\n", static_cast<unsigned long long>(entry.seq),
                 utc_text(entry.time).c_str(), printable(entry.program).c_str(), what.c_str(),
                 record_path(entry).c_str());
    print_changes(entry, numeric);
  }
  return EXIT_OK;
}

int history_clear(const std::string& save) {
  std::string journal;
  if (int status = find_journal(save, &journal)) return status;
  int16_t code = journal_clear(journal);
  if (code != JOURNAL_OK) return journal_failure(journal, code);
  std::fprintf(out_stream, "%s: history cleared\n", save.c_str());
  return EXIT_OK;
}

int undo(const std::string& save, int steps, const EditFlags& flags) { return step(save, JOURNAL_UNDO, steps, flags); }
int redo(const std::string& save, int steps, const EditFlags& flags) { return step(save, JOURNAL_REDO, steps, flags); }

struct HistoryCommands::Parts {
  std::string save;
  bool json = false, clear = false, numeric = false;
  int steps = 1;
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
    command->add_option("N", p.steps, "how many steps")->check(CLI::PositiveNumber);
    command->add_flag("--no-backup", p.flags.no_backup, "do not copy SAVE to SAVE.bak before writing");
    (is_undo ? p.undo : p.redo) = command;
  }
  for (CLI::App* command : {p.history, p.undo, p.redo})
    command->footer("The history of every change plimtool and plimedit write is kept in "
                    "$XDG_STATE_HOME/plimedit/ (else ~/.local/state/plimedit/), one file per save, named after "
                    "its full path; a save moved or renamed starts a new one. An undo or redo is refused when "
                    "the record changed since; restore puts the whole SAVE.bak back.");
}

HistoryCommands::~HistoryCommands() = default;

bool HistoryCommands::run(int* status) const {
  const Parts& p = *parts_;
  if (*p.history) *status = p.clear ? history_clear(p.save) : history(p.save, p.json, p.numeric);
  else if (*p.undo) *status = undo(p.save, p.steps, p.flags);
  else if (*p.redo) *status = redo(p.save, p.steps, p.flags);
  else return false;
  return true;
}

}  // namespace plimtool
