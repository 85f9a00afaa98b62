// plimtool's history commands (history, undo, redo) and their command line,
// apart from the other commands: main.cpp makes one HistoryCommands beside its
// own subcommands and asks it to run the one chosen.
#pragma once
#include <memory>
#include <string>

#include "plimtool/tool.h"

namespace CLI {
class App;
}

namespace plimtool {

// The save's history, newest entry first: when, which program, what it did to
// which record, and each field that changed, old -> new, by its path; each
// edit marked as the next undo or redo, as skipped, or as changed since.
int history(const std::string& save, bool json, bool numeric = false);
// Forgets the save's history (the save itself is not touched).
int history_clear(const std::string& save);
// Undoes (or redoes) the newest steps entries of the history, one record
// write each, printing each; stops at the first that cannot be taken, unless
// skip is set: then a step whose record changed since is set aside (entered
// in the history as skipped, the save untouched) and the next one is taken.
int undo(const std::string& save, int steps, const EditFlags& flags, bool skip = false);
int redo(const std::string& save, int steps, const EditFlags& flags, bool skip = false);

class HistoryCommands {
 public:
  explicit HistoryCommands(CLI::App& app);
  ~HistoryCommands();
  // True when one of these commands was chosen, with its exit status.
  bool run(int* status) const;

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

}  // namespace plimtool
