// The PNG export may use libpng.
#include <png.h>
#include "records/picture_archive.h"
