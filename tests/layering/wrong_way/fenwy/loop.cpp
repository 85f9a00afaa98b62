// Reaches into the editor and the session.
#include "shell/console.h"
#include "editor/editor.h"
#include "shell/session.h"
