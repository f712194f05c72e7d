/*
 * Fills the shared component registry with factories for the layout classes, so objects can be
 * made from a class name, then lets register_display_classes add its own to the same registry.
 */
#include <mutex>

#include "components/component.h"
#include "components/platform_controls.h"
#include "components/tframe2.h"
#include "components/tlamp.h"
#include "components/tmanyshape.h"
#include "components/tsevensegment.h"
#include "components/tzcshapebitcolbtn.h"

namespace {
template <class T>
void reg(ComponentRegistry& r, const char* name) {
  r.add(name, [] { return std::make_unique<T>(); });
}
}  // namespace

void register_layout_classes() {
  static std::once_flag once;
  // Repeated or simultaneous calls register once; later callers return with the registry already
  // filled.
  std::call_once(once, [] {
    auto& r = ComponentRegistry::instance();
    reg<TLamp>(r, "TLamp");
    reg<TLamp2>(r, "TLamp2");
    reg<TImage>(r, "TImage");
    reg<TSevenSegment>(r, "TSevenSegment");
    reg<TzNWColorBtn>(r, "TzNWColorBtn");
    reg<TzcShapeBitColBtn>(r, "TzcShapeBitColBtn");
    reg<TCheckBox>(r, "TCheckBox");
    reg<TLabel>(r, "TLabel");
    reg<TzLed>(r, "TzLed");
    reg<TFrame2>(r, "TFrame2");
    register_display_classes(r);
  });
}
