// Takes the console, but reaches into the editor, the session and the records.
#include "platform/pc/console.h"
#include "editor/editor.h"  // wrong way: fenwy/ includes from platform/ and itself alone
#include "editor/session.h"  // wrong way: fenwy/ includes from
#include "records/records.h"  // wrong way: fenwy/ includes from
