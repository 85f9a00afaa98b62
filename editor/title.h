// The record dialogs' titles: a fixed heading in a writable buffer, with the
// name of what the dialog shows written in after it.
#pragma once

// Copies name, with its terminator, into title from position at, then turns
// the whole title to upper case (only a..z change).
void put_title_name(char* title, int at, const char* name);
