/*
 * Supplies the IO monitor's row names and builds readers that take their bits from InputMatrix
 * afresh at each call.
 */
#include "machine/io_table.h"

#include "machine/settings.h"

const char* io_row_name(IoRow row) {
  static constexpr const char* kNames[kIoRows] = {"Triacs",   "Meters",  "ReelRow1", "ReelRow2",
                                                  "ReelRow3", "Strobe",  "Switches", "LampDrives",
                                                  "Segments", "AuxRow1", "AuxRow2",  "AuxRow3"};
  const auto i = static_cast<std::size_t>(row);
  return i < kIoRows ? kNames[i] : "?";
}

IoRowReader io_switch_row() {
  return {IoRow::kSwitches, [] {
            uint32_t bits = 0;
            // Byte 3 goes in first and ends up highest, so bytes 0x01, 0x02, 0, 0 (index 0 first)
            // read as 0x0201.
            for (int i = 3; i >= 0; --i)
              bits = bits << 8 | InputMatrix[static_cast<std::size_t>(i)];
            return IoReading{bits};
          }};
}

IoRowReader io_matrix_row(IoRow row, int byte) {
  return {row, [byte] { return IoReading{InputMatrix[static_cast<std::size_t>(byte)]}; }};
}
