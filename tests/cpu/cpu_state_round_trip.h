// The snapshot contract every core keeps: a record loaded into a core in another state makes
// it the same machine (it re-saves to the same bytes and runs on in step with the original),
// and a record cut short anywhere is refused. The refused loads come first: they may leave a
// core half loaded.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/snapshot.h"

template <class Cpu, class Step>
void expect_state_round_trip(Cpu& original, Cpu& scrambled, Step step, int steps_after) {
  SnapshotWriter out;
  original.save_state(out);
  const std::vector<uint8_t> record = out.data();
  for (std::size_t n = 0; n < record.size(); ++n) {
    SnapshotReader cut(record.data(), n);
    EXPECT_THROW(scrambled.load_state(cut), SnapshotError) << n << " of " << record.size();
  }

  SnapshotReader in(record);
  scrambled.load_state(in);
  EXPECT_EQ(in.remaining(), 0u) << "the record is read to its end";
  SnapshotWriter again;
  scrambled.save_state(again);
  ASSERT_EQ(again.data(), record) << "loaded state re-saves to the same record";

  for (int i = 0; i < steps_after; ++i) {
    ASSERT_EQ(step(original), step(scrambled)) << "cycles of step " << i;
    SnapshotWriter a, b;
    original.save_state(a);
    scrambled.save_state(b);
    ASSERT_EQ(a.data(), b.data()) << "state after step " << i;
  }
}
