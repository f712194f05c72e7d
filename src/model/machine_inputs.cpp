#include "model/machine_inputs.h"

#include "machine/settings.h"
#include "machine/tsystem.h"

TagFields DecodeTag(int32_t tag) {
  uint32_t t = static_cast<uint32_t>(tag);
  TagFields f{};
  f.lamp = static_cast<int>((t & 0xFF) | ((t >> 28) & 1) << 8);
  f.input = static_cast<int>((t >> 8) & 0x7F);
  f.lamp2 = static_cast<int>(((t >> 8) & 0xFF) | ((t >> 29) & 1) << 8);
  f.old_aux = (t >> 15) & 1;
  f.has_lamp2 = (t >> 16) & 1;
  f.has_lamp = (t >> 17) & 1;
  f.graphic = (t >> 18) & 1;
  f.lit_enable = (t >> 19) & 1;
  f.key = static_cast<int>((t >> 20) & 0xFF);
  f.as_button = (t >> 30) & 1;
  f.auxiliary = (t >> 31) & 1;
  f.reel = static_cast<int>((t & 7) + (((t >> 28) & 1) ? 8 : 0));
  return f;
}

const std::array<int32_t, kAuxInputMasks> AuxInputMasks = {
    0x08, 0x0C, 0x0B, 0x0E, 0x0D, 0x1A, 0x1F, 0x10, 0x38, 0xD0, 0xB0, 0x58,
    0xF8, 0x58, 0xF8, 1,    2,    4,    8,    16,   32,   64,   128};

void SetInputBit(const InputContext& c, int number, bool pressed, bool auxiliary) {
  if (!auxiliary) {
    if (number < 0) return;
    int byte = (number >> 3) & 15;
    set_input(number & 0x7F, pressed);
    if ((byte == 4 || byte == 5) && c.machine_type == kSystemMPU4 &&
        settings.run_flags.io_monitor_open && c.show_aux)
      c.show_aux(byte - 4, InputMatrix[byte], c.show_aux_ctx);
    return;
  }
  if (number < 0 || number >= kAuxInputMasks) return;
  auto mask = static_cast<uint8_t>(AuxInputMasks[static_cast<size_t>(number)]);
  auto apply = [&](int byte, bool set) {
    if (set)
      InputMatrix[byte] |= mask;
    else
      InputMatrix[byte] &= static_cast<uint8_t>(~mask);
  };
  switch (c.machine_type) {
    case kSystemMPU4:
      apply(5, pressed);
      break;
    case kSystemIMPACT:
      if (pressed && AuxInputDebounce == 0) {
        apply(9, true);
        AuxInputDebounce = 80;
        AuxInputPending = mask;
      }
      break;
    case kSystemMPU5:
      if (pressed) {
        if (AuxInputDebounce == 0) {
          apply(10, true);
          AuxInputDebounce = 9;
          AuxInputPending = mask;
        }
      } else if (AuxInputDebounce == 0 || !c.board) {
        apply(10, false);
        AuxInputDebounce = 0;
      }
      break;
    case kSystemSCORPION2:
      if (c.board) c.board->SetAuxBits(mask, pressed);
      break;
    case kSystemSCORPION4:
      if (c.board && pressed && AuxInputDebounce == 0) {
        c.board->SetAuxBits(mask, true);
        AuxInputDebounce = 40;
        AuxInputPending = mask;
      }
      break;
    default:
      break;
  }
}

namespace {

constexpr int kNone = -1;

// Input numbers of the panel controls per machine type; kNone where the machine has none or
// uses its own register.
struct PanelRow {
  int machine;
  int test, back_door, cash_door, refill;
};
constexpr PanelRow kPanel[] = {
    {kSystemMPU3, 20, 8, kNone, 9},
    {kSystemMPU4, 21, 23, kNone, 22},
    {kSystemMPU5, kNone, 2, kNone, 1},
    {kSystemIMPACT, kNone, 32, 61, 59},
    {kSystemSCORPION4, kNone, kNone, kNone, 19},
    {kSystemM1A, 8, kNone, kNone, 25},
    {kSystemMPS2, kNone, 0, kNone, kNone},
    {kSystemSCORPION2, 72, kNone, kNone, kNone},
};

}  // namespace

void PanelControlChanged(const InputContext& c, PanelControl control, bool active) {
  const PanelRow* row = nullptr;
  for (const auto& r : kPanel)
    if (r.machine == c.machine_type) row = &r;
  if (!row) return;
  auto press = [&](int input, bool pressed) {
    if (input != kNone) SetInputBit(c, input, pressed, false);
  };
  switch (control) {
    case PanelControl::kTest:
      if (row->test != kNone)
        press(row->test, active);
      else if ((c.machine_type == kSystemMPU5 || c.machine_type == kSystemIMPACT ||
                c.machine_type == kSystemSCORPION4) &&
               c.board)
        c.board->SetTestSwitch(active);
      break;
    case PanelControl::kBackDoor:
      if (c.machine_type == kSystemSCORPION4) {
        if (c.board) c.board->SetSwitchBits(settings.door_switches.back_door, active);
      } else if (c.machine_type == kSystemM1A) {
        press(settings.door_switches.back_door, !active);  // checked: the door is open
      } else {
        press(row->back_door, active);
      }
      break;
    case PanelControl::kCashDoor:
      if (c.machine_type == kSystemSCORPION4) {
        if (c.board) c.board->SetSwitchBits(settings.door_switches.cash_door, active);
      } else if (c.machine_type == kSystemM1A) {
        press(settings.door_switches.cash_door, !active);
      } else {
        press(row->cash_door, active);
      }
      break;
    case PanelControl::kRefill:
      press(row->refill, active);
      break;
  }
}
