// plimedit: the editor in a desktop window.
#include "shell/shell.h"

int main(int argc, char** argv) { return plimedit_main(argc, argv); }
