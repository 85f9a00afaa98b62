// The game's sound archive, PLIM.SND, read without any screen: where it is,
// its directory, the bytes of one stored file, and the name a stored file may
// be written under. The sound dialog and the command-line tool both read it
// through these, with the same limits.
//
// The archive is a 16-bit entry count, then that many 25-byte entries (size,
// four unused bytes, offset, 13-byte name), then the stored files.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr uint16_t SOUND_ENTRY_SIZE = 25;
constexpr uint16_t SOUND_NAME_OFFSET = 12;
constexpr uint16_t SOUND_NAME_FIELD = 13;
// The directory lives in one block of at most 65,535 bytes.
constexpr uint16_t SOUND_MAX_ENTRIES = 65535 / SOUND_ENTRY_SIZE;   // 2,621
// A stored file is copied through one block of at most 65,535 bytes.
constexpr uint32_t SOUND_MAX_SIZE = 65535;

struct SoundEntry {
  uint32_t size;
  uint32_t offset;
  char name[SOUND_NAME_FIELD + 1];   // the stored name, always terminated
};

constexpr const char* SOUND_ARCHIVE_NAME = "plim.snd";
// The entry count at the archive's start, at most SOUND_MAX_ENTRIES; 0 when
// the file cannot give two bytes.
uint16_t read_sound_count(int16_t archive);
// Reads up to count entries into directory (count * SOUND_ENTRY_SIZE bytes)
// and returns how many complete ones the file held.
uint16_t read_sound_directory(int16_t archive, uint8_t* directory, uint16_t count);
SoundEntry sound_entry(const uint8_t* entry);
// The name an entry is written under: what follows the last '\', '/' or
// drive colon of the stored name. False when that leaves nothing a file could
// be called here ("", ".", "..", or a control byte).
bool sound_output_name(const uint8_t* entry, char name[SOUND_NAME_FIELD + 1]);

constexpr int16_t SOUND_READ_OK = 0;
constexpr int16_t SOUND_TOO_BIG = 1;        // more than SOUND_MAX_SIZE bytes
constexpr int16_t SOUND_DAMAGED = 3;        // the entry reaches past the archive's end
// Copies the stored file from the open archive into buffer (entry.size
// bytes). The whole stored file must lie inside the archive.
int16_t read_sound_data(int16_t archive, const SoundEntry& entry, uint8_t* buffer);
