// The CRC-32 that guards each line of the history journal: the common
// reflected polynomial 0xEDB88320, started at and finished with all ones, so
// that journals written before keep their CRCs. Our own, so that the records
// layer needs no compression library for one checksum.
#pragma once
#include <cstdint>
#include <string_view>

// The CRC of bytes, carried on from crc (0 to start).
uint32_t crc32_update(uint32_t crc, std::string_view bytes);
inline uint32_t crc32_of(std::string_view bytes) { return crc32_update(0, bytes); }
