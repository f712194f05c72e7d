// Shared check of a device's snapshot record: its size, save -> load -> save equality, and
// an error for a buffer one byte short.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "platform/snapshot.h"

template <class Device>
void expect_record_round_trip(const Device& device, std::size_t size) {
  SnapshotWriter first;
  device.save_state(first);
  ASSERT_EQ(first.size(), size);

  Device copy;
  SnapshotReader in(first.data());
  copy.load_state(in);
  EXPECT_EQ(in.remaining(), 0u);
  SnapshotWriter second;
  copy.save_state(second);
  EXPECT_EQ(first.data(), second.data()) << "save -> load -> save changed the record";

  Device other;
  SnapshotReader short_in(first.data().data(), size - 1);
  EXPECT_THROW(other.load_state(short_in), SnapshotError);
}
