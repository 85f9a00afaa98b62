// The program entry, kept apart from main() so that every executable that
// carries the program (the real one and the headless runner) shares it.
// Only the mains include this.
#pragma once

int plimedit_main(int argc, char** argv);
