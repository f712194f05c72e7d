/*
 * Builds a chip image that decodes to cpu_view: each byte is fetched through the address mapping,
 * then put through the inverted data mapping.
 */
#include "board_fixture.h"

#include "boards/scorpion2/tscorpion2.h"

std::vector<uint8_t> scramble_scorpion2(const std::vector<uint8_t>& cpu_view) {
  uint8_t data_inverse[256];
  // Fills every entry only because map_data is one-to-one.
  for (int v = 0; v < 256; ++v)
    data_inverse[TSCORPION2::map_data(static_cast<uint8_t>(v))] = static_cast<uint8_t>(v);
  std::vector<uint8_t> chips(0x10000);
  for (uint32_t i = 0; i < 0x10000 && i < cpu_view.size(); ++i)
    chips[i] = data_inverse[cpu_view[TSCORPION2::map_address(static_cast<uint16_t>(i))]];
  return chips;
}
