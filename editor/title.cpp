// Writing a name into a record dialog's title.
#include "editor/title.h"

void put_title_name(char* title, int at, const char* name) {
  char* to = title + at;
  do {
    *to++ = *name;
  } while (*name++ != 0);
  for (char* c = title; *c; ++c)
    if (*c >= 'a' && *c <= 'z') *c = char(*c - 'a' + 'A');
}
