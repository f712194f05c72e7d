#include "components/component.h"

void register_display_classes(ComponentRegistry&) {}
