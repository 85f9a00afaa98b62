// Little-endian numbers in a byte buffer, as saves, archives and PCX headers
// hold them. Each works on a std::string of file bytes or a
// std::vector<uint8_t> alike; the caller keeps `at` inside the buffer.
//
//   int16_t owner = plimtest::word_at(save, 240 + 2);    // signed 16 bits
//   uint16_t right = plimtest::u16_at(pcx, 8);
//   plimtest::put_word(save, 240 + 4, 1234);            // the low 16 bits of any int
//   plimtest::append_u32(archive, offset);
//
// And for the tests that a write touched only the bytes it should: a file
// whose bytes all tell their places apart, and what differs between two.
//
//   std::string save = plimtest::distinct_bytes(1024);
//   auto bytes = plimtest::distinct_bytes<std::vector<uint8_t>>(1024);
//   EXPECT_EQ(plimtest::differences(after, expected), "");
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

namespace plimtest {

template <typename Bytes>
uint8_t byte_at(const Bytes& bytes, size_t at) {
  return static_cast<uint8_t>(bytes[at]);
}

template <typename Bytes>
uint16_t u16_at(const Bytes& bytes, size_t at) {
  return static_cast<uint16_t>(byte_at(bytes, at) | byte_at(bytes, at + 1) << 8);
}

template <typename Bytes>
int16_t word_at(const Bytes& bytes, size_t at) {
  return static_cast<int16_t>(u16_at(bytes, at));
}

template <typename Bytes>
uint32_t u32_at(const Bytes& bytes, size_t at) {
  return uint32_t(u16_at(bytes, at)) | uint32_t(u16_at(bytes, at + 2)) << 16;
}

template <typename Bytes>
void put_word(Bytes& bytes, size_t at, int value) {
  using Byte = typename Bytes::value_type;
  bytes[at] = static_cast<Byte>(static_cast<uint8_t>(value));
  bytes[at + 1] = static_cast<Byte>(static_cast<uint8_t>(static_cast<unsigned>(value) >> 8));
}

template <typename Bytes>
void put_u32(Bytes& bytes, size_t at, uint32_t value) {
  put_word(bytes, at, static_cast<int>(value & 0xFFFF));
  put_word(bytes, at + 2, static_cast<int>(value >> 16));
}

template <typename Bytes>
void append_u16(Bytes& bytes, uint16_t value) {
  bytes.resize(bytes.size() + 2);
  put_word(bytes, bytes.size() - 2, value);
}

template <typename Bytes>
void append_u32(Bytes& bytes, uint32_t value) {
  bytes.resize(bytes.size() + 4);
  put_u32(bytes, bytes.size() - 4, value);
}

// Neighbouring bytes always differ, and so do bytes 400 apart (the two
// copies of a territory), so a stray or misplaced write shows.
template <typename Bytes = std::string>
Bytes distinct_bytes(size_t length) {
  using Byte = typename Bytes::value_type;
  Bytes bytes(length, Byte(0));
  for (size_t i = 0; i < length; ++i) bytes[i] = static_cast<Byte>(static_cast<uint8_t>(i * 73 + 17));
  return bytes;
}

// "" when the two are equal, else the lengths and the first few offsets where
// they differ, which say far more than two dumps of a kilobyte.
template <typename Bytes>
std::string differences(const Bytes& actual, const Bytes& expected) {
  std::string out;
  if (actual.size() != expected.size())
    out += "length " + std::to_string(actual.size()) + " instead of " +
           std::to_string(expected.size()) + "; ";
  int shown = 0;
  for (size_t i = 0; i < std::min(actual.size(), expected.size()) && shown < 12; ++i)
    if (actual[i] != expected[i]) {
      out += "byte " + std::to_string(i) + " is " + std::to_string(byte_at(actual, i)) + " not " +
             std::to_string(byte_at(expected, i)) + "; ";
      ++shown;
    }
  return out;
}

}  // namespace plimtest
