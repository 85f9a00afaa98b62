// The console and keyboard calls that the program and the dialog library use
// before, during and after the graphics screen. They rest on the emulated
// BIOS and the process's standard output alone, so any layer may use them.
#pragma once
#include <cstdint>

void print_line(const char* text); // text, then CR LF
void print_text(const char* text); // text alone
void print_error(const char* text); // text and a line end on standard error
void set_video_mode(uint8_t mode);
uint16_t poll_key();               // never waits; 0 when no key
