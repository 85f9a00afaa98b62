// The window's title: the save's name, a flag set at start, and the last
// write, each part present or not.
#include <gtest/gtest.h>

#include "editor/title.h"

namespace {

TEST(WindowTitle, NamesTheSaveThenItsFlagAndItsLastWrite) {
  struct Case {
    WindowTitle parts;
    const char* shown;
  } cases[] = {
      {{"SAVE1.SAV", "", ""}, "SAVE1.SAV - PLIM Save Game Editor"},
      {{"SAVE1.SAV", "", "saved 12:03"}, "SAVE1.SAV - saved 12:03"},
      {{"SAVE1.SAV", "", "FANFARE.WAV written to ~/Desktop"}, "SAVE1.SAV - FANFARE.WAV written to ~/Desktop"},
      {{"SAVE.TGA", "not a PLIM save?", ""}, "SAVE.TGA - not a PLIM save?"},
      {{"SAVE.TGA", "not a PLIM save?", "saved 09:41"}, "SAVE.TGA - not a PLIM save? - saved 09:41"},
      // A name from a chooser may hold anything: control bytes never reach the title bar.
      {{"A\x1b]0;x\aB.SAV", "", ""}, "A?]0;x?B.SAV - PLIM Save Game Editor"},
  };
  for (const Case& c : cases) EXPECT_EQ(compose_window_title(c.parts), c.shown);
}

}  // namespace
