// The sound engine the targets decode samples into: made once, over a back end that plays
// nothing, and set as the program's engine so that the boards' own loaders reach it.
#pragma once

#include <memory>

#include "platform/ui_executor.h"
#include "sound/sample.h"

namespace fuzz {

inline Sample& sample_engine() {
  static InlineExecutor ui;
  static Sample* engine = [] {
    auto* e = new Sample(ui);
    e->init_sound(std::make_unique<NullSoundBackend>(64000), 64000);
    SampleEngine = e;
    return e;
  }();
  return *engine;
}

}  // namespace fuzz
