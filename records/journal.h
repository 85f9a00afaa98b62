// The history of a save's record writes, in three parts: the line format
// (journal_line.h, no I/O), the file it is kept in (journal_store.h), and the
// undo and redo model replayed from its entries (journal_history.h). Callers
// that want the whole of it include this.
#pragma once
#include "records/journal_history.h"
#include "records/journal_line.h"
#include "records/journal_store.h"
