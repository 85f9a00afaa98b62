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
