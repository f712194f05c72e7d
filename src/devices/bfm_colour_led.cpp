/*
 * Shifts one inverted data bit into a byte per falling clock edge while enabled, and discards each
 * completed byte; a drop of enable resets the state and bumps both change counts.
 */
#include "devices/bfm_colour_led.h"

void BFMColourLED::reset() {
  cells.fill(' ');
  brightness = 31;
  window_start = 0;
  window_end = 15;
  clock_level = 0;
  cursor = 0;
  bit_count = 0;
  shift = 0;
}

void BFMColourLED::write_lines(bool enable, bool clock, bool data) {
  if (!enable) {
    if (enabled) {
      reset();
      ++text_changes;
      ++brightness_changes;
    }
    enabled = 0;
    // The clock is followed while disabled too, so enabling later doesn't create a false edge.
    clock_level = clock;
    return;
  }
  enabled = 1;
  if (clock != static_cast<bool>(clock_level) && !clock) {
    shift = static_cast<uint8_t>(shift << 1 | (data ? 0 : 1));
    // A whole byte has no meaning for this display: it is dropped.
    if (++bit_count == 8) bit_count = 0;
  }
  clock_level = clock;
}
