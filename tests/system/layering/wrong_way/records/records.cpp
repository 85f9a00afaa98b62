// Takes the save from the session above it, and the library.
#include "platform/dos/dosfile.h"
#include "records/save_file.h"
#include "editor/session.h"  // wrong way: records/ includes from platform/ and itself alone
#include "fenwy/fenwy.h"  // wrong way: records/ includes from
// Opens and locks the journal itself, past the host's files.
#include <fcntl.h>  // wrong way: leaves the OS's file calls
#include <sys/file.h>  // wrong way: leaves the OS's file calls
#include <sys/stat.h>
