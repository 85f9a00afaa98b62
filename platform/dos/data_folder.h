// The places of the program's own data (boxgfx/ and plimgfx/), for the
// editor and the command-line tool alike: a user's own copies stand in front
// of the installed ones, file by file.
#pragma once
#include <string>
#include <vector>

// One place a data file may come from, after the current folder.
struct DataPlace {
  std::string path;      // absolute when it exists; "" when its variable is not set
  const char* named_by;  // where the path comes from, for the help
  bool exists = false;
};
// In the order they are tried: $PLIMEDIT_DATA, $XDG_DATA_HOME/plimedit
// (~/.local/share/plimedit when that is not set), then share/plimedit beside
// the executable's bin/ folder. Found once, before any change of folder.
const std::vector<DataPlace>& data_places();
constexpr size_t USER_DATA_PLACE = 1;   // the user's own, in data_places()
// The variables that name the first two.
constexpr const char* DATA_FOLDER_VARIABLE = "PLIMEDIT_DATA";
constexpr const char* USER_DATA_VARIABLE = "XDG_DATA_HOME";

// Names the data folders to the file layer, with the places that exist as
// their fallbacks, and has every data file that fails named on standard error.
void use_data_folder();
// The line that told of the last data file that could not be loaded ("" none).
const std::string& data_load_failure();
