// The console and keyboard calls that the program and the dialog library use
// before, during and after the graphics screen. They rest on the emulated
// BIOS and the process's standard output alone, so any layer may use them.
#pragma once
#include <cstdint>
#include <string>

void print_line(const char* text); // text, then CR LF
void print_text(const char* text); // text alone
void print_error(const char* text); // text and a line end on standard error
// Text that may come from outside (a file's name, a chooser's answer), for a
// terminal: each control byte as '?', so that none breaks a line or reaches
// the terminal as a command.
std::string printable_text(std::string text);
void set_video_mode(uint8_t mode);
uint16_t poll_key();               // never waits; 0 when no key
// Sleeps until a key or a mouse event comes, or retraces vertical retraces
// have passed (0: until input), and returns the retraces that passed: a loop
// with nothing to show before its next deadline waits here, not a retrace at
// a time. At once when a key waits. The poll after it does not wait again.
uint16_t wait_input(uint16_t retraces);
// Shows page as modex_set_display_page does and waits, in the same wait, for
// its retrace and then for input or the rest of retraces retraces (the
// flip's own among them): returns the retraces that passed, at least the
// flip's. A key waiting ends it at the flip's retrace.
uint16_t flip_and_wait_input(int16_t page, uint16_t retraces);
