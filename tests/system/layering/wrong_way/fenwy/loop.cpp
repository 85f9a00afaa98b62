// Takes the console, but reaches into the editor, the session and the records.
#include "platform/pc/console.h"
#include "editor/editor.h"
#include "editor/session.h"
#include "records/records.h"
