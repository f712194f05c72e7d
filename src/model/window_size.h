// Window size presets of the designer (Shift+= and Shift+-).
#pragma once

#include <optional>
#include <utility>

// The preset to apply from the current width, or nothing when the screen cannot hold it.
std::optional<std::pair<int, int>> StepWindowSize(int width, bool up, int screen_width,
                                                  int screen_height);
