// The folder of the program's own data (boxgfx/ and plimgfx/) as installed,
// for the editor and the command-line tool alike.
#pragma once

// The installed copy of boxgfx/ and plimgfx/: the first folder that exists of
// $PLIMEDIT_DATA and share/plimedit beside the executable's bin/ folder, as an
// absolute path; "" when neither exists.
const char* data_folder();
// The variable that names the data folder.
constexpr const char* DATA_FOLDER_VARIABLE = "PLIMEDIT_DATA";

// Names the data folders to the file layer, with data_folder() as their
// fallback, and has every data file that fails named on standard error.
void use_data_folder();
