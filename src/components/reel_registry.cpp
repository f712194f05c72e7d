/*
 * Adds the four reel classes to a given registry, pairing the class name of each with a factory
 * that returns a new, caller-owned object.
 */
#include "components/component.h"
#include "components/tbandreel.h"
#include "components/tdiscreel.h"
#include "components/tfancyreel.h"
#include "components/treel.h"

void register_reel_classes(ComponentRegistry& r) {
  r.add("TReel", [] { return std::make_unique<TReel>(); });
  r.add("TDiscReel", [] { return std::make_unique<TDiscReel>(); });
  r.add("TBandReel", [] { return std::make_unique<TBandReel>(); });
  r.add("TFancyReel", [] { return std::make_unique<TFancyReel>(); });
}
