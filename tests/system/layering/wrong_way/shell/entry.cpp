// The entry may take the editor and its own header, but not the tool.
#include "editor/editor.h"
#include "shell/entry.h"
#include "plimtool/save.h"
