// Library-private pieces shared between the runtime's source files, and the
// one reset that tests use to start every case from a library that has never
// run a dialog.
#pragma once
#include "fenwy/fenwy.h"

// The operations of a custom kind, or null when the kind is not custom or
// nothing is registered for it.
inline const CustomWidgetOps* custom_ops(uint8_t kind) {
  return kind >= WIDGET_CUSTOM ? widget_kinds[kind & 127] : nullptr;
}

// Tests only: forgets the root dialog and every flag, the pressed widget, the
// pending and current mouse state, the back page and every registered kind.
void fenwy_reset_runtime();
