// Rests on the shell above it.
#include "fenwy/fenwy.h"
  #  include <shell/command_line.h>  // wrong way: editor/ includes from
