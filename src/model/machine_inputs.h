// From the layout and the panel to the machine's inputs: the Tag fields of a component, the
// auxiliary coin masks, each board's input rule and the panel's Test, door and refill controls.
#pragma once

#include <array>
#include <cstdint>

#include "machine/board_host.h"

// The fields packed into a layout component's Tag.
struct TagFields {
  int lamp;         // bits 0-7, bit 8 from bit 28
  int input;        // bits 8-14
  int lamp2;        // bits 8-15, bit 8 from bit 29
  bool old_aux;     // bit 15
  bool has_lamp2;   // bit 16
  bool has_lamp;    // bit 17
  bool graphic;     // bit 18 (TLamp2), aux input (button)
  bool lit_enable;  // bit 19
  int key;          // bits 20-27
  bool as_button;   // bit 30
  bool auxiliary;   // bit 31
  int reel;         // bits 0-2, plus 8 with bit 28
};
TagFields DecodeTag(int32_t tag);

constexpr int kAuxInputMasks = 23;
extern const std::array<int32_t, kAuxInputMasks> AuxInputMasks;

struct InputContext {
  int machine_type = 0;
  BoardInputRegisters* board = nullptr;  // null while no board runs
};

// One input number pressed or released, by the rules of the running machine type.
void SetInputBit(const InputContext& c, int number, bool pressed, bool auxiliary);

enum class PanelControl { kTest, kBackDoor, kCashDoor, kRefill };
// The Test button held or a check box checked (active), or released / unchecked.
void PanelControlChanged(const InputContext& c, PanelControl control, bool active);
