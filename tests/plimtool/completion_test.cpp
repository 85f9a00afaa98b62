// plimtool's bash completion as a shell uses it: the built script sourced in
// bash after bash-completion's own functions, then asked for the words that
// complete a few command lines (commands, options, record paths and values,
// the archive's stored names, files). The tables it completes from are made
// from the tool at build time, so these cases only check that each kind of
// word is completed from the right table.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/testsupport.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* BASH_COMPLETION = "/usr/share/bash-completion/bash_completion";

// Each line of standard input is a command line; each line out is its
// completions, each followed by |.
constexpr const char* DRIVER = R"(source "$BASH_COMPLETION"
source "$COMPLETION"
# Outside a real completion compopt refuses; the words are what is checked.
compopt() { :; }
while IFS= read -r line; do
  COMP_LINE=$line; COMP_POINT=${#line}
  read -ra COMP_WORDS <<< "$line"
  [[ $line == *" " ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _plimtool
  printf '%s|' "${COMPREPLY[@]}"
  echo
done
)";

TEST(Completion, CommandsOptionsPathsValuesAndFiles) {
  if (!fs::exists(BASH_COMPLETION)) GTEST_SKIP() << "bash-completion is not installed (make deps)";
  plimtest::TempDir dir;
  plimtest::write_file(dir / "G.SAV", plimtest::read_file(plimtest::source_path("samples/SAMPLE.SAV")));
  plimtest::write_file(dir / "edit.json", "{}");
  fs::copy(plimtest::source_path("samples/game"), dir / "game", fs::copy_options::recursive);
  plimtest::write_file(dir / "driver.sh", DRIVER);

  struct Case {
    const char* line;
    const char* words;
  } cases[] = {
      {"plimtool s", "show|set|sounds|"},
      {"plimtool --", "--help|--version|"},
      {"plimtool di", "diff|"},
      {"plimtool show G", "G.SAV|"},
      {"plimtool get G.SAV kn", "knight.|"},
      {"plimtool get G.SAV knight.ga", "knight.gareth.|knight.gawain.|"},
      {"plimtool get G.SAV knight.gareth.h", "knight.gareth.home_castle|knight.gareth.honor|"},
      // set offers only what a dialog edits, and then the =.
      {"plimtool set G.SAV knight.gareth.h", "knight.gareth.honor=|"},
      {"plimtool set G.SAV territory.be", "territory.bennevis.|"},
      {"plimtool set G.SAV territory.york.owner=", "territory.york.owner=none|territory.york.owner=lancelot|"
                                                   "territory.york.owner=parzifal|territory.york.owner=gareth|"
                                                   "territory.york.owner=tristram|territory.york.owner=gawain|"},
      {"plimtool set G.SAV knight.1.army_location=da", "knight.1.army_location=darthmouth|"},
      {"plimtool set G.SAV --d", "--dry-run|"},
      {"plimtool diff --", "--help|--json|--numeric|"},
      {"plimtool apply G.SAV ", "edit.json|game|"},
      {"plimtool pictures ", "list|export|--help|"},
      {"plimtool pictures export game --format ", "tga|png|"},
      {"plimtool sounds extract game ", "FANFARE.WAV|CLASH.WAV|HOOVES.WAV|"},
      {"plimtool sounds extract game --out ", "game|"},
      {"plimtool l", "list|"},
      {"plimtool list ", "game|"},
      {"plimtool pr", "preview|"},
      {"plimtool preview G.SAV --", "--help|--out|--compare|--force|"},
      {"plimtool preview G.SAV --compare G", "G.SAV|"},
      {"plimtool preview G.SAV --out ", "game|"},
  };
  std::string input;
  for (const Case& c : cases) input += std::string(c.line) + "\n";
  plimtest::write_file(dir / "lines.txt", input);
  const fs::path bin = fs::path(PLIMTOOL_EXE).parent_path();
  plimtest::RunResult r = plimtest::run_program(
      "/bin/bash", {"-c", "bash driver.sh < lines.txt"}, dir.path(), 60,
      {std::string("BASH_COMPLETION=") + BASH_COMPLETION, std::string("COMPLETION=") + PLIM_COMPLETION,
       "PATH=" + bin.string() + ":/usr/bin:/bin"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  std::vector<std::string> lines;
  for (size_t at = 0, end; (end = r.out.find('\n', at)) != std::string::npos; at = end + 1)
    lines.push_back(r.out.substr(at, end - at));
  ASSERT_EQ(lines.size(), std::size(cases)) << r.out;
  for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i], cases[i].words) << cases[i].line;
}

}  // namespace
