// No other file of the tool may.
#include <png.h>
// Reads a file with the OS's own calls.
#include <unistd.h>
