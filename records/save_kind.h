// Whether a file is plainly not a save game: the one rule that the editor
// (its start-up warning and the save browser) and plimtool list share. It
// only warns and sorts: any file that can be opened is still edited as the
// records say, and a save whose values are out of range is a save.
//
// A file is plainly another kind when
//   * its length lies outside SAVE_LENGTHS (a save holds every record, and
//     the game's saves are about a kilobyte), or
//   * its first bytes carry a known signature: a picture (PCX, PNG, GIF,
//     BMP, JPEG, TGA by its header's fields), an archive (zip, gzip, the
//     game's own PLIM.SND and PLIM_DAT.*), an executable (MZ, ELF, #!), or
//   * it is text: no NUL byte, and at least TEXT_SHARE_PERCENT of its bytes
//     printable ASCII, tab, line ends, or well-formed UTF-8.
// The constants are pinned in the records' tests; docs/save-format.md has
// the same table for the web page's copy of the rule.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "records/layout.h"

struct LengthRange {
  uint32_t first = 0, last = 0;   // both included
};
// From the records' end (928) up to a few kilobytes.
constexpr LengthRange SAVE_LENGTHS = {.first = SAVE_RECORDS_END, .last = 4096};
// The share of text bytes that makes a file text.
constexpr unsigned TEXT_SHARE_PERCENT = 95;
// A PLIM_DAT.* picture: (colour, run) pairs that fill exactly this many
// pixels by the file's end, with no empty run.
constexpr uint32_t PICTURE_STREAM_PIXELS = 320u * 240u;

enum SaveKind : uint8_t {
  SAVE_KIND_SAVE = 0,        // nothing says otherwise
  SAVE_KIND_LENGTH,          // too short or too long
  SAVE_KIND_PICTURE,
  SAVE_KIND_ARCHIVE,
  SAVE_KIND_EXECUTABLE,
  SAVE_KIND_TEXT,
};

// bytes: the file's first bytes, of which the first SAVE_LENGTHS.last are
// looked at; when fewer than the whole file's, only the signatures are.
SaveKind classify_save_bytes(const uint8_t* bytes, size_t count, uint64_t file_length);
// The same for an open file, read from its start (its position is left
// anywhere).
SaveKind classify_save_file(int16_t handle);
// "a picture", "text", "too short for a save", ...: for messages.
const char* save_kind_text(SaveKind kind, uint64_t file_length);

// What the window's title and the warning at start say of such a file.
constexpr const char* NOT_A_SAVE_NOTE = "not a PLIM save?";
