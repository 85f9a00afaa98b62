// Reading PLIM.SND apart from any dialog: the directory, one stored file, and
// the safe output name of an entry.
#include "records/sound_archive.h"

#include <cstring>

#include "platform/dos/dosfile.h"

namespace {

uint32_t read_u32(const uint8_t* bytes) {
  return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
         uint32_t(bytes[3]) << 24;
}

}  // namespace

uint16_t read_sound_count(int16_t archive) {
  uint8_t count_bytes[2] = {0, 0};
  uint16_t count = 0;
  if (dos_read(archive, count_bytes, 2) == 2) count = uint16_t(count_bytes[0] | count_bytes[1] << 8);
  return count > SOUND_MAX_ENTRIES ? SOUND_MAX_ENTRIES : count;
}

uint16_t read_sound_directory(int16_t archive, uint8_t* directory, uint16_t count) {
  // A directory cut short by the end of the file lists its complete entries.
  uint16_t got = dos_read(archive, directory, uint16_t(count * SOUND_ENTRY_SIZE));
  return got / SOUND_ENTRY_SIZE;
}

SoundEntry sound_entry(const uint8_t* entry) {
  SoundEntry e;
  e.size = read_u32(entry);
  e.offset = read_u32(entry + 8);
  std::memcpy(e.name, entry + SOUND_NAME_OFFSET, SOUND_NAME_FIELD);
  e.name[SOUND_NAME_FIELD] = 0;
  return e;
}

bool sound_output_name(const uint8_t* entry, char name[SOUND_NAME_FIELD + 1]) {
  char stored[SOUND_NAME_FIELD + 1];
  std::memcpy(stored, entry + SOUND_NAME_OFFSET, SOUND_NAME_FIELD);
  stored[SOUND_NAME_FIELD] = 0;
  const char* start = stored;
  for (const char* p = stored; *p; ++p)
    if (*p == '\\' || *p == '/' || *p == ':') start = p + 1;
  std::strcpy(name, start);
  if (name[0] == 0 || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return false;
  for (const char* p = name; *p; ++p)
    if (static_cast<uint8_t>(*p) < 32 || static_cast<uint8_t>(*p) == 127) return false;
  return true;
}

int16_t read_sound_data(int16_t archive, const SoundEntry& entry, uint8_t* buffer) {
  if (entry.size > SOUND_MAX_SIZE) return SOUND_TOO_BIG;
  // The sum is taken in 64 bits so that an offset near 4 GB cannot wrap
  // round into range.
  int32_t length = dos_length(archive);
  if (length < 0 || uint64_t(entry.offset) + entry.size > uint64_t(length)) return SOUND_DAMAGED;
  dos_seek(archive, entry.offset);
  dos_read(archive, buffer, uint16_t(entry.size));
  return SOUND_READ_OK;
}
