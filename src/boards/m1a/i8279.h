// i8279: the M1A board's model of an 8279-type keyboard/display controller. Its 16-byte
// display RAM drives a lamp bank; the first controller also scans the switch rows.
#pragma once

#include <array>
#include <cstdint>

struct i8279 {
  std::array<uint8_t, 16> display_ram{};
  uint8_t display_changed = 0;
  uint8_t changed_address = 0;
  uint8_t sensor_increment = 0;
  uint8_t display_increment = 0;
  uint8_t mode = 0;
  uint8_t clock = 0;
  uint8_t sensor_row = 0;       // 0-7
  uint8_t display_address = 0;  // 0-15
  uint8_t read_sensor = 0;      // 1 sensor rows, 0 display RAM
  uint8_t write_enabled = 0;

  void write(int a0, uint8_t byte) {
    if (a0 & 1) {
      command(byte);
      return;
    }
    if (!write_enabled) return;
    display_changed = 0;
    if (display_ram[display_address] != byte) {
      display_changed = 1;
      changed_address = display_address;
    }
    display_ram[display_address] = byte;
    if (display_increment) display_address = (display_address + 1) & 15;
  }

  // rows: the eight sensor row values as the switches present them (uncomplemented), or null
  // for a controller with no switch rows.
  uint8_t read(int a0, const uint8_t* rows) {
    if (a0 & 1) return 0;
    if (!read_sensor || !rows) {
      const uint8_t v = display_ram[display_address];
      if (display_increment) display_address = (display_address + 1) & 15;
      return v;
    }
    const uint8_t v = static_cast<uint8_t>(~rows[sensor_row]);
    if (sensor_increment) sensor_row = (sensor_row + 1) & 7;
    return v;
  }

 private:
  void command(uint8_t byte) {
    write_enabled = 0;
    const uint8_t low5 = byte & 0x1F;
    const uint8_t increment = (byte >> 4) & 1;
    switch (byte >> 5) {
      case 0:
        mode = low5;
        break;
      case 1:
        clock = low5;
        break;
      case 2:
        sensor_row = byte & 7;
        sensor_increment = increment;
        read_sensor = 1;
        break;
      case 3:
        display_address = byte & 15;
        display_increment = increment;
        read_sensor = 0;
        break;
      case 4:
        display_address = byte & 15;
        display_increment = increment;
        write_enabled = 1;
        break;
      default:
        break;
    }
  }
};
