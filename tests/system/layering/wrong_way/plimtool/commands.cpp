// No other file of the tool may.
#include <png.h>
