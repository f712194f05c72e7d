/*
 * Fills a component registry with factories keyed by class name: the reel classes go in first
 * through their own function, then four display classes, each lambda returning a new object.
 */
#include "components/component.h"
#include "components/talpha.h"
#include "components/tbfmled.h"
#include "components/tdotalpha.h"
#include "components/tdotmatrix.h"

void register_reel_classes(ComponentRegistry& r);

void register_display_classes(ComponentRegistry& r) {
  register_reel_classes(r);
  r.add("TAlpha", [] { return std::make_unique<TAlpha>(); });
  r.add("TDotmatrix", [] { return std::make_unique<TDotmatrix>(); });
  r.add("TDotAlpha", [] { return std::make_unique<TDotAlpha>(); });
  r.add("TBFMLED", [] { return std::make_unique<TBFMLED>(); });
}
