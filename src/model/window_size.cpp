/*
 * Finds the nearest preset wider or narrower than the current width, then checks it against the
 * screen: from 1100, up gives 1152 x 864 and down gives 1024 x 768.
 */
#include "model/window_size.h"

#include <array>

std::optional<std::pair<int, int>> StepWindowSize(int width, bool up, int screen_width,
                                                  int screen_height) {
  static constexpr std::array<std::pair<int, int>, 6> kPresets = {
      {{800, 600}, {1024, 768}, {1152, 864}, {1280, 968}, {1600, 1200}, {1920, 1440}}};
  // Past either end the end preset stays picked: from 1920, up gives 1920 x 1440 again.
  std::pair<int, int> pick = up ? kPresets.back() : kPresets.front();
  if (up) {
    for (const auto& p : kPresets)
      if (p.first > width) {
        pick = p;
        break;
      }
  } else {
    for (auto it = kPresets.rbegin(); it != kPresets.rend(); ++it)
      if (it->first < width) {
        pick = *it;
        break;
      }
  }
  if (screen_width < pick.first || screen_height < pick.second) return std::nullopt;
  return pick;
}
