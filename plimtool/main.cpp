// plimtool's entry: the command line, parsed with CLI11, and the dispatch to
// the commands. A usage error is one line on standard error and status 1; an
// output that did not reach standard output whole is status 2; a run that a
// signal stopped says so in one line and ends with 128 + the signal.
#include <CLI/CLI.hpp>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/dos/dosfile.h"
#include "plimtool/history.h"
#include "plimtool/tool.h"

#ifndef PLIMEDIT_VERSION
#define PLIMEDIT_VERSION "unknown"
#endif

namespace {

struct Arguments {
  std::string save, second, path;
  std::string game_dir;   // the game's folder, for the archive commands
  std::string folder = ".";   // list's
  std::vector<std::string> list;
  bool json = false;
  plimtool::EditFlags flags;
  plimtool::ArchiveOptions archive;
  std::string format = "tga";
};

void numeric_flag(CLI::App* command, Arguments& a) {
  command->add_flag("--numeric", a.flags.numeric, "show owners (-1..4) and army locations (0..17) as the numbers the file holds, not by name");
}

void edit_flags(CLI::App* command, Arguments& a) {
  command->add_flag("--dry-run", a.flags.dry_run, "print the changes as would write PATH: OLD -> NEW and their count, write nothing");
  command->add_flag("--no-backup", a.flags.no_backup, "do not copy SAVE to SAVE.bak before writing");
  command->add_flag("--no-history", a.flags.no_history, "do not enter the change in the save's history");
  command->add_flag("--force", a.flags.force, "write a file that does not look like a save game");
  numeric_flag(command, a);
}

void archive_output(CLI::App* command, Arguments& a) {
  command->add_option("NAME", a.archive.names, "files to write, as the list command shows them");
  command->add_flag("--all", a.archive.all, "write every file");
  command->add_option("--out", a.archive.out_dir, "folder to write into (default: the current one)");
  command->add_flag("--force", a.archive.force, "replace files that already exist");
}

std::string one_line(std::string text) {
  for (char& c : text)
    if (c == '\n' || c == '\r') c = ' ';
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// The first word that is not an option, when it names no command: CLI11
// would say only that a command is required. "" when there is none such.
std::string unknown_command(const CLI::App& app, int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    std::string word = argv[i];
    if (word == "--write-fault") {
      ++i;
      continue;
    }
    if (word.empty() || word[0] == '-') continue;
    for (const CLI::App* command : app.get_subcommands([](const CLI::App*) { return true; }))
      if (command->get_name() == word) return "";
    return word;
  }
  return "";
}

// The commands a first word may name, as --help lists them.
std::string command_names(const CLI::App& app) {
  std::string names;
  for (const CLI::App* command : app.get_subcommands([](const CLI::App*) { return true; })) {
    if (!names.empty()) names += ", ";
    names += command->get_name();
  }
  return names;
}

}  // namespace

int main(int argc, char** argv) {
  plimtool::start_up();

  Arguments a;
  CLI::App app{"plimtool: look at and change a PLIM save game, and take the game's sounds and "
               "pictures out of its archives.\nExit status: 0 ok, 1 usage or a bad value (diff: the saves "
               "differ; check: problems found), 2 a file that cannot be read or written, 3 a damaged "
               "archive or a save too short for the records.",
               "plimtool"};
  app.set_version_flag("--version", "plimtool " PLIMEDIT_VERSION);
  app.require_subcommand(1);

  CLI::App* show = app.add_subcommand("show", "every territory and knight, with names");
  show->add_option("SAVE", a.save, "the save file")->required();
  show->add_flag("--json", a.json, "print the JSON shape that apply reads");
  numeric_flag(show, a);

  CLI::App* get = app.add_subcommand("get", "one value, e.g. territory.york.peasants, or a whole record");
  get->add_option("SAVE", a.save, "the save file")->required();
  get->add_option("PATH", a.path,
                  "territory.<index or name>[.<field>] or knight.<1..5 or name>[.<field>]; without the field, "
                  "every field of the record as PATH: VALUE")
      ->required();
  numeric_flag(get, a);

  CLI::App* set = app.add_subcommand("set", "change values: PATH=VALUE...");
  set->add_option("SAVE", a.save, "the save file")->required();
  set->add_option("PATH=VALUE", a.list, "e.g. knight.lancelot.gold=500")->required();
  edit_flags(set, a);

  CLI::App* apply = app.add_subcommand("apply", "change the values that a JSON file names");
  apply->add_option("SAVE", a.save, "the save file")->required();
  apply->add_option("FILE.json", a.path, "in the shape that show --json prints")->required();
  edit_flags(apply, a);

  CLI::App* diff = app.add_subcommand("diff", "what differs between two saves (status 1 when they do)");
  diff->add_option("SAVE_A", a.save, "the first save")->required();
  diff->add_option("SAVE_B", a.second, "the second save")->required();
  diff->add_flag("--json", a.json, "print the differences as JSON");
  numeric_flag(diff, a);

  CLI::App* check = app.add_subcommand("check", "is this plausibly a save? (status 1 when not)");
  check->add_option("SAVE", a.save, "the file")->required();

  CLI::App* restore = app.add_subcommand("restore", "swap SAVE.bak and SAVE (again: undone)");
  restore->add_option("SAVE", a.save, "the save file")->required();
  restore->add_flag("--force", a.flags.force, "take a backup that does not look like a save, or a hard-linked save");

  CLI::App* sounds = app.add_subcommand("sounds", "the sounds of GAMEDIR/PLIM.SND");
  sounds->require_subcommand(1);
  CLI::App* sounds_list = sounds->add_subcommand("list", "list the stored sounds");
  sounds_list->add_option("GAMEDIR", a.game_dir, "the game's folder")->required();
  CLI::App* sounds_extract = sounds->add_subcommand("extract", "copy sounds out, byte for byte");
  sounds_extract->add_option("GAMEDIR", a.game_dir, "the game's folder")->required();
  archive_output(sounds_extract, a);

  CLI::App* pictures = app.add_subcommand("pictures", "the pictures GAMEDIR/PLIM_DAT.*");
  pictures->require_subcommand(1);
  CLI::App* pictures_list = pictures->add_subcommand("list", "list the pictures");
  pictures_list->add_option("GAMEDIR", a.game_dir, "the game's folder")->required();
  CLI::App* pictures_export = pictures->add_subcommand("export", "write pictures as TGA or PNG files");
  pictures_export->add_option("GAMEDIR", a.game_dir, "the game's folder")->required();
  archive_output(pictures_export, a);
  pictures_export->add_option("--format", a.format, "tga (as the picture tool saves) or png")
      ->check(CLI::IsMember({"tga", "png"}));

  CLI::App* list = app.add_subcommand("list", "the saves in a folder: time, territories per owner, gold");
  list->add_option("FOLDER", a.folder, "the folder (default: the current one)");
  list->add_flag("--json", a.json, "print the list as JSON");

  CLI::App* preview = app.add_subcommand("preview", "the owners map of a save, as PNG");
  preview->add_option("SAVE", a.save, "the save file")->required();
  preview->add_option("--out", a.path, "the PNG file to write")->required();
  preview->add_option("--compare", a.second, "a second save: only the territories that differ keep their colours");
  preview->add_flag("--force", a.flags.force, "replace FILE.png when it exists");

  plimtool::HistoryCommands history_commands(app);

  // For tests: the file layer's write faults, and signals sent at a chosen
  // write (see dos_parse_fault). Not shown in the help.
  std::string write_fault;
  app.add_option("--write-fault", write_fault)->group("");
  // For tests: restore as where the one-step swap is not to be had.
  restore->add_flag("--without-swap", plimtool::restore_without_swap)->group("");

  auto run = [&] {
    // Commands whose output is their result have nothing to do without it.
    bool result_is_output = *show || *get || *diff || *check || *list || *sounds_list || *pictures_list;
    if (result_is_output && plimtool::require_output() != plimtool::EXIT_OK) return plimtool::EXIT_FILE;
    if (*show) return plimtool::show(a.save, a.json, a.flags.numeric);
    if (*get) return plimtool::get(a.save, a.path, a.flags.numeric);
    if (*set) return plimtool::set(a.save, a.list, a.flags);
    if (*apply) return plimtool::apply(a.save, a.path, a.flags);
    if (*diff) return plimtool::diff(a.save, a.second, a.json, a.flags.numeric);
    if (*check) return plimtool::check(a.save);
    if (*restore) return plimtool::restore(a.save, a.flags.force);
    if (*list) return plimtool::list(a.folder, a.json);
    if (*preview) return plimtool::preview(a.save, a.path, a.second, a.flags.force);
    if (int status; history_commands.run(&status)) return status;
    a.archive.png = a.format == "png";
    if (*sounds_list) return plimtool::sounds_list(a.game_dir);
    if (*sounds_extract) return plimtool::sounds_extract(a.game_dir, a.archive);
    if (*pictures_list) return plimtool::pictures_list(a.game_dir);
    if (*pictures_export) return plimtool::pictures_export(a.game_dir, a.archive);
    return plimtool::EXIT_USAGE;
  };

  std::string unknown = unknown_command(app, argc, argv);
  if (!unknown.empty()) {
    std::fprintf(stderr, "plimtool: %s: no such command; choose one of %s (see plimtool --help)\n",
                 plimtool::printable(unknown).c_str(), command_names(app).c_str());
    return plimtool::EXIT_USAGE;
  }

  int status = plimtool::EXIT_USAGE;
  try {
    app.parse(argc, argv);
    DosFault fault;
    if (!write_fault.empty() && !dos_parse_fault(write_fault.c_str(), &fault)) {
      std::fprintf(stderr, "plimtool: --write-fault: not a fault: %s\n", write_fault.c_str());
      return plimtool::EXIT_USAGE;
    }
    dos_set_fault(fault);
    status = run();
  } catch (const CLI::CallForHelp& e) {
    status = app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    status = app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    status = app.exit(e);
  } catch (const CLI::ParseError& e) {
    std::fprintf(stderr, "plimtool: %s (see plimtool --help)\n", one_line(e.what()).c_str());
    return plimtool::EXIT_USAGE;
  }
  // A command that ran to its end all the same (a dump, a check) still ends
  // as the interrupted run the caller asked for; one that stopped said so.
  if (plimtool::interrupted() && status != plimtool::interrupted_status())
    status = plimtool::report_interrupted("");
  // What went to standard output is the command's result (a dump redirected
  // into a file, say): when it did not all arrive, the run did not succeed.
  if ((std::fflush(stdout) != 0 || std::ferror(stdout)) && !plimtool::output_failure_found())
    return plimtool::fail(plimtool::EXIT_FILE, "standard output", std::strerror(errno));
  return status;
}
