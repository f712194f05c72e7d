// ctest-labels: ui
#include "model/machine_inputs.h"

#include <gtest/gtest.h>

#include "machine/settings.h"
#include "machine/tsystem.h"

namespace {

// Checks how presses become machine input: DecodeTag splits a component's tag into fields,
// SetInputBit and PanelControlChanged apply a press or release by the rules of a board, and
// VirtualKeyFromQt maps key codes. An InputContext names the board and may carry its registers;
// the change shows up in the global InputMatrix or in those registers. InputMatrix and
// AuxInputDebounce keep their values between calls, so the order of presses within a test matters.
TEST(MachineInputs, TagFields) {
  // Second lamp 300: bits 8-15 = 44 with bit 29; first lamp 5; key 0x41.
  int32_t tag = 5 | (44 << 8) | (1 << 29) | (1 << 16) | (0x41 << 20);
  TagFields f = DecodeTag(tag);
  EXPECT_EQ(f.lamp, 5);
  EXPECT_EQ(f.lamp2, 300);
  EXPECT_TRUE(f.has_lamp2);
  EXPECT_EQ(f.key, 0x41);
  // Bit 28 extends two readings of the low bits: it adds 256 to the lamp, 0x12 to 0x112, and 8 to
  // the reel, 3 to 11 on the next line.
  EXPECT_EQ(DecodeTag(0x10000000 | 0x12).lamp, 0x112);
  EXPECT_EQ(DecodeTag(0x10000000 | 3).reel, 11);
  TagFields neg = DecodeTag(static_cast<int32_t>(0x80000000u | (5 << 8)));
  EXPECT_TRUE(neg.auxiliary);
  EXPECT_EQ(neg.input, 5);
}

// Records what the board is told. test starts at -1 so that a call with false, giving 0, differs
// from no call; a release clears only the bits in its own mask.
struct FakeRegisters : BoardInputRegisters {
  int test = -1, switch_bits = 0, aux_bits = 0;
  void SetTestSwitch(bool held) override { test = held; }
  void SetSwitchBits(int mask, bool set) override {
    switch_bits = set ? (switch_bits | mask) : (switch_bits & ~mask);
  }
  void SetAuxBits(int mask, bool set) override {
    aux_bits = set ? (aux_bits | mask) : (aux_bits & ~mask);
  }
};

TEST(MachineInputs, AuxiliaryRulesPerBoard) {
  reset_settings();
  InputContext mpu4{kSystemMPU4};
  SetInputBit(mpu4, 8, true, true);  // "10 MPU4": 0x38
  EXPECT_EQ(InputMatrix[5], 0x38);
  SetInputBit(mpu4, 8, false, true);
  EXPECT_EQ(InputMatrix[5], 0);

  InputContext impact{kSystemIMPACT};
  SetInputBit(impact, 0, true, true);
  EXPECT_EQ(InputMatrix[9], 0x08);
  EXPECT_EQ(AuxInputDebounce, 80);
  // Entry 1 holds 0x0C, so an unchanged 0x08 shows that this press was dropped.
  SetInputBit(impact, 1, true, true);
  EXPECT_EQ(InputMatrix[9], 0x08) << "a second press within the debounce does nothing";
  SetInputBit(impact, 0, false, true);
  EXPECT_EQ(InputMatrix[9], 0x08) << "releases are left to the board";

  reset_settings();
  FakeRegisters regs;
  InputContext mpu5{kSystemMPU5, &regs};
  SetInputBit(mpu5, 13, true, true);
  EXPECT_EQ(InputMatrix[10], 0x58);
  SetInputBit(mpu5, 13, false, true);
  EXPECT_EQ(InputMatrix[10], 0x58) << "held while the running board counts down";
  // No board runs here to count this down, so it is set by hand; only then does the same release
  // clear the cell.
  AuxInputDebounce = 0;
  SetInputBit(mpu5, 13, false, true);
  EXPECT_EQ(InputMatrix[10], 0);

  InputContext s2{kSystemSCORPION2, &regs};
  SetInputBit(s2, 15, true, true);
  EXPECT_EQ(regs.aux_bits, 1);
  SetInputBit(s2, 15, false, true);
  EXPECT_EQ(regs.aux_bits, 0);
  // The table has 23 entries, 0 to 22, so this is the first index outside it.
  SetInputBit(s2, 23, true, true);
  EXPECT_EQ(regs.aux_bits, 0) << "an index past the table is ignored";

  InputContext s4{kSystemSCORPION4, &regs};
  SetInputBit(s4, 16, true, true);
  EXPECT_EQ(regs.aux_bits, 2);
  EXPECT_EQ(AuxInputDebounce, 40);
}

TEST(MachineInputs, EveryAuxiliaryEntryPressesItsOwnMask) {
  // The coin list: JPM 5p to £2, MPU4 5p to £2, MPU5 £1 and £2, then the eight single bits.
  constexpr std::array<int, kAuxInputMasks> kMasks = {
      0x08, 0x0C, 0x0B, 0x0E, 0x0D, 0x1A, 0x1F, 0x10, 0x38, 0xD0, 0xB0, 0x58,
      0xF8, 0x58, 0xF8, 0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80};
  reset_settings();
  InputContext mpu4{kSystemMPU4};
  for (int i = 0; i < kAuxInputMasks; ++i) {
    // Clears what an earlier entry may have left. Some masks occur twice, 0x58 at 11 and 13 for
    // instance, so an entry is known by its index, not its mask.
    InputMatrix[5] = 0;
    SetInputBit(mpu4, i, true, true);
    EXPECT_EQ(static_cast<int>(InputMatrix[5]), kMasks[static_cast<size_t>(i)]) << "entry " << i;
    SetInputBit(mpu4, i, false, true);
    EXPECT_EQ(static_cast<int>(InputMatrix[5]), 0) << "entry " << i;
  }
}

TEST(MachineInputs, PanelControls) {
  struct Case {
    int machine;
    PanelControl control;
    int input;  // InputMatrix number the control presses
  };
  const Case cases[] = {
      {kSystemMPU3, PanelControl::kTest, 20},       {kSystemMPU4, PanelControl::kTest, 21},
      {kSystemMPU4, PanelControl::kBackDoor, 23},   {kSystemMPU4, PanelControl::kRefill, 22},
      {kSystemIMPACT, PanelControl::kCashDoor, 61}, {kSystemSCORPION4, PanelControl::kRefill, 19},
      {kSystemM1A, PanelControl::kTest, 8},         {kSystemMPS2, PanelControl::kBackDoor, 0},
      {kSystemSCORPION2, PanelControl::kTest, 72},
  };
  // These contexts carry no registers, so both the press and the release have to show in the
  // inputs.
  for (const auto& c : cases) {
    reset_settings();
    InputContext ctx{c.machine};
    PanelControlChanged(ctx, c.control, true);
    EXPECT_TRUE(input_pressed(c.input)) << c.machine << " " << int(c.control);
    PanelControlChanged(ctx, c.control, false);
    EXPECT_FALSE(input_pressed(c.input)) << c.machine << " " << int(c.control);
  }

  reset_settings();
  // The M1A takes this setting as an input number and works the other way round: input 12 is
  // pressed while the door is closed.
  settings.door_switches.back_door = 12;
  InputContext m1a{kSystemM1A};
  PanelControlChanged(m1a, PanelControl::kBackDoor, true);
  EXPECT_FALSE(input_pressed(12)) << "checking B Door on an M1A opens the door";
  PanelControlChanged(m1a, PanelControl::kBackDoor, false);
  EXPECT_TRUE(input_pressed(12));

  FakeRegisters regs;
  InputContext impact{kSystemIMPACT, &regs};
  PanelControlChanged(impact, PanelControl::kTest, true);
  EXPECT_EQ(regs.test, 1);
  // Here the same setting serves as a bit mask and reaches SetSwitchBits unchanged.
  settings.door_switches.back_door = 0x20;
  InputContext s4{kSystemSCORPION4, &regs};
  PanelControlChanged(s4, PanelControl::kBackDoor, true);
  EXPECT_EQ(regs.switch_bits, 0x20);
}

}  // namespace

#include <Qt>

#include "ui/key_codes.h"

namespace {

// Letters, digits and function keys are sampled at both ends of their runs, F1 to F12 being 0x70
// to 0x7B. Qt::Key_unknown gives 0.
TEST(KeyCodes, QtKeysMapToVirtualKeys) {
  struct Case {
    int qt, vk;
  };
  for (auto c :
       {Case{Qt::Key_A, 0x41}, Case{Qt::Key_Z, 0x5A}, Case{Qt::Key_0, 0x30}, Case{Qt::Key_9, 0x39},
        Case{Qt::Key_F1, 0x70}, Case{Qt::Key_F12, 0x7B}, Case{Qt::Key_Space, 0x20},
        Case{Qt::Key_Up, 0x26}, Case{Qt::Key_Return, 0x0D}, Case{Qt::Key_Delete, 0x2E},
        Case{Qt::Key_Equal, 0xBB}, Case{Qt::Key_Minus, 0xBD}, Case{Qt::Key_unknown, 0}})
    EXPECT_EQ(VirtualKeyFromQt(c.qt), c.vk) << std::hex << c.qt;
}

}  // namespace
