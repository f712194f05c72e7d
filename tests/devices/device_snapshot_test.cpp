// ctest-labels: mpu4-dev framework
// Every snapshot record of the MPU4 devices: its size, save -> load -> save gives the same
// bytes, and a record that is one byte short is an error rather than a read past its end.
#include <gtest/gtest.h>

#include <vector>

#include "devices/alpha.h"
#include "devices/ay8910.h"
#include "devices/hopper.h"
#include "devices/lamps.h"
#include "devices/led.h"
#include "devices/ls138.h"
#include "devices/mc6821.h"
#include "devices/mc6840.h"
#include "devices/meters.h"
#include "devices/reels.h"
#include "devices/scn68681.h"
#include "devices/triacs.h"
#include "platform/snapshot.h"

namespace {

// Puts each device into a state away from its reset values.
void drive(lamps& d) {
  // Lights lamps from base 64 plus 3 * 8, then one decay takes their hold below the 18 it started
  // from.
  d.write_strobe(0xA5, 3, 64, 18);
  d.write_extender_large2(0x85, 2, true);
  d.decay(320);
}
void drive(led& d) {
  d.write_strobe(0x3F, 2, 1);
  d.decay();
}
void drive(alpha& d) {
  d.set_reset_line(1);
  for (uint8_t b : {0xA3, 0xE7, 'H' & 0x3F, 0x2E}) d.decode_byte(b);
  d.clock_bit(1, 1);
  d.clock_bit(0, 1);
}
void drive(reels& d) {
  d.step_pair_low(0x31);
  d.step_pair_high(0x26);
  d.selected_reel = 5;
}
void drive(meters& d) {
  d.write(0x05);
}
void drive(triacs& d) {
  d.write(0x1234);
  d.write(0x0204);
}
void drive(ls138& d) {
  d.set_line_a(1);
  d.set_line_c(1);
  d.tick();
}
void drive(mc6821& d) {
  d.write(1, 0x3C);
  d.write(0, 0xF0);
  d.write(3, 0x3D);
  d.write(2, 0x0F);
  d.input_a = 0x11;
  d.set_cb1(1);
}
void drive(mc6840& d) {
  d.write(1, 0x43);
  d.write(0, 0x42);
  d.write(2, 0x12);
  d.write(3, 0x34);
  d.clock(0x40);
  d.read(1);
}
void drive(hopper& d) {
  d.set_motor(1);
  d.set_invert(1);
  // With the default start delay of 400 ticks, 450 ticks end with a coin on its way past the first
  // optic.
  for (int i = 0; i < 450; ++i) d.tick();
}
void drive(scn68681& d) {
  d.write(14, 0x08);
  d.set_lines(1, 1, 0, 1);
  for (int i = 0; i < 12; ++i) d.tick();
}
void drive(ay8910& d) {
  // Register and value pairs. The first entry names std::pair so that the type of the list can be
  // deduced; the others may then be bare braces.
  for (auto [r, v] : {std::pair{0, 0x55},
                      {1, 0x01},
                      {6, 0x0F},
                      {7, 0x30},
                      {8, 0x10},
                      {9, 0x0C},
                      {11, 0x20},
                      {13, 0x0E},
                      {14, 0x99}})
    d.write(r, static_cast<uint8_t>(v));
  // The samples are thrown away; the call runs the chip after its registers are set.
  int16_t buf[300];
  d.fill_buffer(buf, 300);
}

template <class Device>
class DeviceSnapshot : public ::testing::Test {};

using Devices = ::testing::Types<lamps, led, alpha, reels, meters, triacs, ls138, mc6821, mc6840,
                                 hopper, scn68681, ay8910>;
// A device added to this list needs a default constructor, kStateSize, save_state, load_state and
// its own drive overload above.
TYPED_TEST_SUITE(DeviceSnapshot, Devices);

TYPED_TEST(DeviceSnapshot, RecordHasItsSizeAndRoundTrips) {
  TypeParam a;
  drive(a);
  SnapshotWriter w1;
  a.save_state(w1);
  EXPECT_EQ(w1.size(), TypeParam::kStateSize);

  TypeParam b;
  SnapshotReader r(w1.data());
  b.load_state(r);
  // Leftover bytes would shift every record that follows this one in a shared snapshot.
  EXPECT_EQ(r.remaining(), 0u);
  SnapshotWriter w2;
  b.save_state(w2);
  // Comparing the saved bytes finds a field that is saved but not loaded, provided drive moved it
  // off its reset value. That is why the drive overloads matter.
  EXPECT_EQ(w1.data(), w2.data());
}

TYPED_TEST(DeviceSnapshot, ShortRecordIsAnError) {
  TypeParam a;
  drive(a);
  SnapshotWriter w;
  a.save_state(w);
  // Drops only the last byte, so the load fails at the very end of the record, after everything
  // before it could be read.
  std::vector<uint8_t> shorter(w.data().begin(), w.data().end() - 1);
  TypeParam b;
  SnapshotReader r(shorter);
  EXPECT_THROW(b.load_state(r), SnapshotError);
}

// A record of all-0xFF bytes stands for a foreign file: loading must leave every index in
// range, which the devices' own operations then show by not crashing (and UBSan by staying
// quiet).
TYPED_TEST(DeviceSnapshot, ForeignRecordKeepsIndexesInRange) {
  std::vector<uint8_t> junk(TypeParam::kStateSize, 0xFF);
  TypeParam d;
  SnapshotReader r(junk);
  d.load_state(r);
  drive(d);
}

TEST(DeviceSnapshotForeign, IndexesAreMaskedOnLoad) {
  // One buffer serves all four devices, because each block starts its own reader at the front and
  // takes only what its device loads.
  std::vector<uint8_t> junk(400, 0xFF);
  {
    alpha a;
    SnapshotReader r(junk);
    a.load_state(r);
    EXPECT_LT(a.cursor, 16);
    EXPECT_LT(a.bit_count, 8);
    EXPECT_LT(a.brightness, 32);
  }
  {
    reels d;
    SnapshotReader r(junk);
    d.load_state(r);
    EXPECT_LT(d.selected_reel, 8);
    for (int i = 0; i < reels::kReels; ++i) {
      // The lower bound matters because 0xFF bytes can load as a negative number. 96 is not a
      // power of two, so masking bits alone cannot enforce the upper bound.
      EXPECT_GE(d.position[i], 0);
      EXPECT_LT(d.position[i], 96);
      EXPECT_LT(d.last_pattern[i], 16);
      EXPECT_LT(d.display_position[i], 96);
    }
  }
  {
    ls138 d;
    SnapshotReader r(junk);
    d.load_state(r);
    EXPECT_LT(d.column, 8);
  }
  {
    ay8910 d;
    SnapshotReader r(junk);
    d.load_state(r);
    EXPECT_GE(d.envelope_counter, 0);
    EXPECT_LT(d.envelope_counter, 32);
    EXPECT_LT(d.attack, 32);
    EXPECT_LT(d.bus_latch, 16);
    EXPECT_LT(d.port_latch, 16);
    // Unused register bits are dropped too: register 13 keeps four bits and register 8 keeps five.
    EXPECT_LE(d.registers[13], 0x0F);
    EXPECT_LE(d.registers[8], 0x1F);
    std::vector<int16_t> buf(2000);
    // Generating 2000 samples puts the loaded counters to use, so a bad index would show here.
    d.fill_buffer(buf.data(), static_cast<int>(buf.size()));
  }
}

TEST(DeviceSnapshotChanged, LoadingMarksEveryElementChanged) {
  lamps l;
  led d;
  alpha a;
  reels re;
  // The four records lie back to back in one writer, so the loads below must follow the same order
  // as the saves.
  SnapshotWriter w;
  l.save_state(w);
  d.save_state(w);
  a.save_state(w);
  re.save_state(w);
  // Clears the flags after saving, so that only the load can have set them when they are checked
  // below.
  d.changed.fill(0);
  SnapshotReader r(w.data());
  l.load_state(r);
  d.load_state(r);
  a.load_state(r);
  re.load_state(r);
  // Exactly one change for each lamp, including those that are off, makes the next refresh show
  // the whole store.
  for (int i = 0; i < lamps::kLamps; ++i) EXPECT_EQ(l.changes[i], 1) << "lamp " << i;
  for (int i = 0; i < led::kDigits; ++i) EXPECT_EQ(d.changed[i], 1) << "digit " << i;
  EXPECT_GT(a.text_changes, 0);
  EXPECT_GT(a.brightness_changes, 0);
  for (int i = 0; i < reels::kReels; ++i) EXPECT_EQ(re.changed[i], 1) << "reel " << i;
}

}  // namespace
