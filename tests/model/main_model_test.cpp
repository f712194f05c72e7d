// ctest-labels: ui ui
#include <gtest/gtest.h>

#include <set>

#include "model/game_history.h"
#include "model/window_size.h"

namespace {

// Checks the list of recent games and the stepping between window sizes. Paths added to the
// history fill its entries in order, and Update then drops the missing files and fills the menu
// items from what remains. Window stepping is a separate calculation from the current width, a
// direction and the screen size.
TEST(GameHistory, EleventhGameDropsTheOldest) {
  GameHistory h;
  for (int i = 0; i < 10; ++i) h.Add("/games/g" + std::to_string(i) + ".gam");
  // Adding a known path must not use up a slot: g0 to g9 stay, and only the new path below pushes
  // out g0 and moves g1 to index 0.
  h.Add("/games/g3.gam");
  EXPECT_EQ(h.entries[3], "/games/g3.gam") << "a known game keeps its place";
  h.Add("/games/new.gam");
  EXPECT_EQ(h.entries[0], "/games/g1.gam");
  EXPECT_EQ(h.entries[9], "/games/new.gam");

  std::array<GameHistory::MenuItem, 10> items;
  EXPECT_FALSE(h.Update(
      false, [](const std::string&) { return true; }, items));
  // A caption is the position counted from one and the file name without folder or extension.
  EXPECT_EQ(items[9].caption, "10.  new");
  EXPECT_EQ(items[0].caption, "1.  g1");
}

TEST(GameHistory, MissingFilesAreRemovedAndTheRestMoveUp) {
  GameHistory h;
  for (const char* g : {"/a/one.gam", "/a/gone.gam", "/a/two.gam", "/a/gone2.gam", "/a/three.gam"})
    h.Add(g);
  std::set<std::string> present = {"/a/one.gam", "/a/two.gam", "/a/three.gam"};
  std::array<GameHistory::MenuItem, 10> items;
  EXPECT_TRUE(h.Update(
      false, [&](const std::string& p) { return present.count(p) > 0; }, items));
  EXPECT_EQ(h.entries[1], "/a/two.gam");
  EXPECT_EQ(h.entries[2], "/a/three.gam");
  EXPECT_TRUE(h.entries[3].empty());
  EXPECT_EQ(items[2].caption, "3.  three");
  EXPECT_FALSE(items[3].visible);
  h.Reset();
  EXPECT_TRUE(h.Update(
      true, [](const std::string&) { return true; }, items));
  EXPECT_FALSE(items[0].visible);
}

TEST(WindowSize, Presets) {
  struct Case {
    int width;
    bool up;
    int w, h;
  };
  // Covers widths between presets, exactly on one (1280 steps up to 1600), and beyond either end,
  // where 500 down gives 800 by 600.
  const Case cases[] = {{1100, true, 1152, 864},  {1100, false, 1024, 768},
                        {1280, true, 1600, 1200}, {1281, false, 1280, 968},
                        {500, false, 800, 600},   {2500, true, 1920, 1440}};
  for (const auto& c : cases) {
    auto r = StepWindowSize(c.width, c.up, 4000, 3000);
    ASSERT_TRUE(r) << c.width;
    EXPECT_EQ(r->first, c.w) << c.width << (c.up ? " up" : " down");
    EXPECT_EQ(r->second, c.h) << c.width << (c.up ? " up" : " down");
  }
  // The next preset is 1152 by 864, so the width fits but a height of 800 does not.
  EXPECT_FALSE(StepWindowSize(1100, true, 1152, 800)) << "the screen must hold the preset";
}

}  // namespace
