/*
 * Translates component tags and panel actions into machine inputs. PanelControlChanged looks up
 * the board's panel row and sends the change to a board register or through SetInputBit, which
 * sets a matrix input or, for auxiliary numbers, follows the board's aux row. Debounced auxiliary
 * presses share one counter and one pending mask.
 */
#include "model/machine_inputs.h"

#include "boards/board_table.h"
#include "machine/settings.h"
#include "machine/tsystem.h"

TagFields DecodeTag(int32_t tag) {
  // Fields overlap, so the caller must know which ones apply: 0x10000005 gives lamp 256 + 5 = 261
  // and also reel 5 + 8 = 13.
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
    // Numbers wrap at 128, so 130 sets input 2; negative ones do nothing.
    if (number >= 0) set_input(number & 0x7F, pressed);
    return;
  }
  if (number < 0 || number >= kAuxInputMasks) return;
  const AuxInputs& aux = board_row(c.machine_type).aux;
  if (aux.where == AuxInputs::kNowhere) return;
  auto mask = static_cast<uint8_t>(AuxInputMasks[static_cast<size_t>(number)]);
  // A board register needs the board; without one the press goes nowhere.
  if (aux.where == AuxInputs::kBoard && !c.board) return;
  auto apply = [&](bool set) {
    if (aux.where == AuxInputs::kBoard) {
      c.board->SetAuxBits(mask, set);
    } else if (set) {
      InputMatrix[aux.byte] |= mask;
    } else {
      InputMatrix[aux.byte] &= static_cast<uint8_t>(~mask);
    }
  };
  if (aux.debounce == 0) {
    apply(pressed);
  } else if (pressed) {
    // While a count is running, a further press is dropped and the pending mask stays that of the
    // first.
    if (AuxInputDebounce == 0) {
      apply(true);
      AuxInputDebounce = aux.debounce;
      AuxInputPending = mask;
    }
  } else if (aux.release_clears && (AuxInputDebounce == 0 || !c.board)) {
    // Reached only with no count running or no board; a release during a count leaves the bit set
    // here.
    apply(false);
    AuxInputDebounce = 0;
  }
}

void PanelControlChanged(const InputContext& c, PanelControl control, bool active) {
  const PanelInputs& panel = board_row(c.machine_type).panel;
  // door_mask has two meanings: switch bits for a board register, but an input number for
  // kDoorSetting. Test and refill pass 0.
  auto drive = [&](int input, int door_mask, bool on) {
    switch (input) {
      case panel_input::kNone:
        break;
      case panel_input::kBoardRegister:
        if (!c.board) break;
        if (control == PanelControl::kTest)
          c.board->SetTestSwitch(on);
        else
          c.board->SetSwitchBits(door_mask, on);
        break;
      case panel_input::kDoorSetting:
        SetInputBit(c, door_mask, !on, false);  // checked: the door is open
        break;
      default:
        SetInputBit(c, input, on, false);
        break;
    }
  };
  switch (control) {
    case PanelControl::kTest:
      drive(panel.test, 0, active);
      break;
    case PanelControl::kBackDoor:
      drive(panel.back_door, settings.door_switches.back_door, active);
      break;
    case PanelControl::kCashDoor:
      drive(panel.cash_door, settings.door_switches.cash_door, active);
      break;
    case PanelControl::kRefill:
      drive(panel.refill, 0, active);
      break;
  }
}
