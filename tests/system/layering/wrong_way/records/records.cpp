// Takes the save from the session above it, and the library.
#include "platform/dos/dosfile.h"
#include "records/save_file.h"
#include "editor/session.h"
#include "fenwy/fenwy.h"
