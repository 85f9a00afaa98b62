// Rests on the editor.
#include "fenwy/fenwy.h"
  #  include <editor/editor.h>
