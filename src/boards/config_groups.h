// The configuration window's group boxes, which the "Select" tabs show and hide: a board's
// row names the ones its tab shows.
#pragma once

namespace config {

// The radio groups are group boxes of their own; the speed, name, statistics and buttons lie
// outside the tabs.
enum class Group : int {
  Dip1,
  Dip2,
  Dip3,
  Reels,
  Sound,
  Program,
  Volume,
  Payout,
  Extender,
  LVD,
  ReelLamps,
  StakePrize,
  Misc,
  SegmentDisplay,
  SampleRate,
  Meters,
  MeterSense,
  DisplayPort,
  J2,
  HopperType,
  CoinMech,
  SEC,
  Hoppers,
  DoorSwitches,
  RotarySwitch,
  Channels,
  IoMappings,
  kCount
};

}  // namespace config
