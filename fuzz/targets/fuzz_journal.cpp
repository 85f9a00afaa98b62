// The history journal from outside: its line parser, the undo and redo
// replay, and the repair at open with undo and redo over a save. The input's
// first byte chooses how many undos (low two bits), redos (next two) and
// skips (next two) follow the repair; the rest is the journal, put where the
// sample save's journal lives. Checked: a reading of the newest entries alone
// ends as the whole reading does; every trusted entry formats to a line
// that parses back to it; the replay's stacks hold edits alone, each once;
// the repair and the steps never change the save's length or a byte outside
// its records, and leave a journal that reads as it did (or, refused, stays
// refused as it was, unwritten).
#include <cstdlib>
#include <set>
#include <string>

#include "fuzz/targets/fuzz_support.h"
#include "platform/dos/dosfile.h"
#include "records/journal.h"
#include "records/records.h"

namespace {

std::string save_path;
std::string journal_path_;
std::string sample;

bool inside_records(size_t at) {
  return (at >= SLOT0_OFFSET && at < knight_offset(LAST_KNIGHT + 1)) ||
         (at >= TERRITORY_OFFSET && at < territory_offset(TERRITORY_COUNT)) ||
         (at >= TERRITORY_COPY_OFFSET && at < SAVE_RECORDS_END);
}

bool same_entry(const JournalEntry& a, const JournalEntry& b) {
  if (a.seq != b.seq || a.time != b.time || a.program != b.program || a.action != b.action ||
      a.target != b.target || a.kind != b.kind || a.index != b.index || a.label != b.label ||
      a.ranges.size() != b.ranges.size())
    return false;
  for (size_t i = 0; i < a.ranges.size(); ++i)
    if (a.ranges[i].offset != b.ranges[i].offset || a.ranges[i].before != b.ranges[i].before ||
        a.ranges[i].after != b.ranges[i].after)
      return false;
  return true;
}

void check_lines(const std::string& text) {
  using fuzzsupport::require;
  JournalText parsed, newest;
  int16_t code = journal_parse_text(text, &parsed);
  require(journal_parse_newest(text, &newest) == code, "the newest entries read with another outcome than all");
  if (code != JOURNAL_OK) return;
  uint64_t last = 0;
  for (const JournalEntry& entry : parsed.entries) {
    require(entry.seq > last, "a trusted entry whose number does not grow");
    last = entry.seq;
    std::string line;
    require(journal_format_line(entry, &line) == JOURNAL_OK, "a trusted entry that cannot be written back");
    require(!line.empty() && line.back() == '\n', "a formatted line without its newline");
    JournalEntry again;
    require(journal_parse_line(std::string_view(line).substr(0, line.size() - 1), &again),
            "a formatted line that does not parse", line);
    require(same_entry(entry, again), "a line that parses back to another entry", line);
  }
  JournalState state = journal_replay(parsed.entries);
  std::set<size_t> seen;
  for (const std::vector<size_t>* stack : {&state.done, &state.redo, &state.skipped})
    for (size_t i : *stack) {
      require(i < parsed.entries.size(), "a stack holds an entry that is not there");
      require(parsed.entries[i].action == JOURNAL_EDIT, "a stack holds a step that is no edit");
      require(seen.insert(i).second, "an edit on two stacks, or twice on one");
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const std::string& dir = fuzzsupport::scratch();
  // The journals go into the scratch folder, never the home's.
  setenv("XDG_STATE_HOME", (dir + "/state").c_str(), 1);
  save_path = dir + "/GAME.SAV";
  if (!fuzzsupport::read_file(std::string(PLIM_SOURCE_DIR) + "/samples/SAMPLE.SAV", &sample))
    fuzzsupport::fail("the sample save cannot be read");
  fuzzsupport::write_file(save_path, reinterpret_cast<const uint8_t*>(sample.data()), sample.size());
  if (journal_path(save_path.c_str(), &journal_path_) != JOURNAL_OK) fuzzsupport::fail("no journal path");
  fuzzsupport::make_dir(dir + "/state");
  fuzzsupport::make_dir(dir + "/state/plimedit");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using fuzzsupport::require;
  uint8_t control = size > 0 ? data[0] : 0;
  std::string text = size > 0 ? std::string(reinterpret_cast<const char*>(data) + 1, size - 1) : std::string();
  check_lines(text);

  fuzzsupport::write_file(save_path, reinterpret_cast<const uint8_t*>(sample.data()), sample.size());
  fuzzsupport::write_file(journal_path_, reinterpret_cast<const uint8_t*>(text.data()), text.size());
  std::vector<JournalEntry> before_entries;
  int16_t read_before = journal_read(journal_path_, &before_entries);

  std::vector<InterruptedWrite> told;
  resolve_interrupted_writes(save_path.c_str(), &told);
  {
    SaveFile save;
    require(save.open(save_path.c_str(), DOS_READWRITE), "the save cannot be opened");
    save.keep_history(true, "fuzz");
    for (int i = 0; i < (control & 3); ++i) {
      JournalEntry edit;
      if (step_history(save, JOURNAL_UNDO, &edit) == RECORD_CHANGED_SINCE && ((control >> 4) & 3) > i)
        skip_history_step(save, JOURNAL_UNDO, edit.seq, &edit);
    }
    for (int i = 0; i < ((control >> 2) & 3); ++i) {
      JournalEntry edit;
      step_history(save, JOURNAL_REDO, &edit);
    }
  }

  std::string after;
  require(fuzzsupport::read_file(save_path, &after), "the save went away");
  require(after.size() == sample.size(), "the history changed the save's length");
  for (size_t i = 0; i < after.size(); ++i)
    require(inside_records(i) || after[i] == sample[i], "the history changed a byte outside the records",
            std::to_string(i));

  std::string journal_after;
  if (read_before != JOURNAL_OK) {
    require(fuzzsupport::read_file(journal_path_, &journal_after) && journal_after == text,
            "a refused journal was written");
  } else {
    std::vector<JournalEntry> entries;
    require(journal_read(journal_path_, &entries) == JOURNAL_OK, "a journal that read no longer reads");
    require(entries.size() >= std::min(before_entries.size(), JOURNAL_KEEP), "trusted entries were lost");
  }
  return 0;
}
