// plimedit-headless: the editor on the headless backend, driven by a script.
#include "shell/shell.h"

int main(int argc, char** argv) { return plimedit_main(argc, argv); }
