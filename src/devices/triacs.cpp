/*
 * Both words are written and read back in the same order.
 */
#include "devices/triacs.h"

#include "platform/snapshot.h"

void triacs::save_state(SnapshotWriter& w) const {
  w.u16(value);
  w.u16(changed);
}

void triacs::load_state(SnapshotReader& r) {
  value = r.u16();
  changed = r.u16();
}
