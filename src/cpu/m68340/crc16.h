// CRC-16 with the reflected polynomial 0xA001 that the serial peripherals frame their replies
// with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>

constexpr uint16_t crc16_a001(uint16_t crc, uint8_t byte) {
  crc ^= byte;
  for (int i = 0; i < 8; ++i) crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
  return crc;
}

constexpr uint16_t crc16_a001(uint16_t crc, const uint8_t* bytes, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) crc = crc16_a001(crc, bytes[i]);
  return crc;
}

constexpr uint16_t crc16_a001(uint16_t crc, std::initializer_list<uint8_t> bytes) {
  for (uint8_t b : bytes) crc = crc16_a001(crc, b);
  return crc;
}
