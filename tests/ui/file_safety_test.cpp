// ctest-labels: files
// The front end's writers and readers of user files, with hostile things in a file's place:
// links where it writes (replaced, never written through), a pipe or a folder where it reads
// (refused at once with the file's name).
#include <gtest/gtest.h>

#include <QImage>
#include <cstdint>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "components/picture_file.h"
#include "components/tcanvaspanel.h"
#include "container/streams.h"
#include "machine/settings.h"
#include "model/config_model.h"
#include "platform/file_util.h"
#include "platform/sound/sound_device.h"
#include "platform/ui_executor.h"
#include "sound/sample.h"
#include "test_support.h"
#include "ui/layout_file.h"
#include "ui/reel_editor/lamp_images.h"
#include "ui/settings_store.h"
#include "ui/tools/game_manager.h"

namespace fs = std::filesystem;
using testing_support::LinkTrap;
using testing_support::TempDir;

namespace {

// Runs the program's file writers and readers against a table of cases, each in a fresh temporary
// folder. For writers, a link is planted at the target, and afterwards the target must be a
// regular file with nothing changed outside. For readers, a pipe or folder takes the file's place,
// and the reader must return promptly with the expected text. The last test builds small bitmaps
// in memory and checks which headers are refused and with what message.
QImage picture() {
  QImage img(8, 4, QImage::Format_RGB32);
  img.fill(Qt::red);
  return img;
}

// One row of the writer table. Both functions get the same folder, and the path from the first
// must be the very file the second writes, or the link would be planted where nobody writes.
struct Writer {
  const char* name;
  // Where it writes, given the folder it works in.
  std::function<fs::path(const fs::path& folder)> place;
  std::function<void(const fs::path& folder)> write;
};

// Asks the program's own function for the backup folder of the game, so the link is planted where
// BackupRam will put the file.
fs::path backup_of(const fs::path& d) {
  return BackupFolderFor(d / "backups", d / "game") / "g.ram";
}

// Built once on first use and shared from then on. Each entry does a real write and checks its own
// result where the call reports one, so a writer that refuses the link does not pass as one that
// replaced it.
const std::vector<Writer>& writers() {
  static const std::vector<Writer> w = {
      {"layout", [](const fs::path& d) { return d / "panel.dat"; },
       [](const fs::path& d) {
         TCanvasPanel panel;
         WriteLayoutTo(d / "panel.dat", panel);
       }},
      {"settings", [](const fs::path& d) { return d / "TAVO.conf"; },
       [](const fs::path& d) { QtSettingsStore(d / "TAVO.conf").WriteString("BrowseDir", "/g"); }},
      {"picture (screenshots, editors' saves)", [](const fs::path& d) { return d / "shot.bmp"; },
       [](const fs::path& d) { EXPECT_EQ(save_picture(picture(), d / "shot.bmp"), ""); }},
      {"lamp export", [](const fs::path& d) { return d / "background.bmp"; },
       [](const fs::path& d) {
         // The panel has a background and no lamps, which is enough to make the export write
         // background.bmp.
         TCanvasPanel panel;
         const QImage bg = picture();
         panel.LoadBackground(&bg);
         EXPECT_EQ(lamp_images::ExportLamps(panel, d).error, "");
       }},
      {"sample export", [](const fs::path& d) { return d / "sample.wav"; },
       [](const fs::path& d) {
         // Declared before the engine that is given a reference to it, so it is destroyed after
         // it.
         InlineExecutor ui;
         Sample engine(ui);
         EXPECT_EQ(engine.save_wav(0, d / "sample.wav"), "");
       }},
      {"NV-RAM backup", backup_of,
       [](const fs::path& d) {
         GameRow row;
         row.sub[GameRow::kPath] = (d / "game" / "g.gam").string();
         EXPECT_EQ(BackupRam({row}, d / "backups"), 1);
       }},
  };
  return w;
}

TEST(FileSafety, EveryWriterReplacesALinkInItsPlaceAndNeverWritesThroughIt) {
  for (const Writer& w : writers())
    for (const bool dangling : {true, false}) {
      SCOPED_TRACE(std::string(w.name) + (dangling ? ", dangling link" : ", link to a file"));
      TempDir dir;
      LinkTrap trap;
      fs::create_directories(dir / "game");
      // Only the NV-RAM backup needs this file: it is the source to be copied, next to the g.gam
      // named in the row.
      testing_support::write_bytes(dir / "game" / "g.ram", {1, 2, 3});
      const fs::path place = w.place(dir.path());
      // The folder must exist before a link can be planted in it; the backup's folder is not there
      // yet.
      fs::create_directories(place.parent_path());
      trap.plant(place, dangling);
      w.write(dir.path());
      EXPECT_EQ(trap.outside_changes(), "");
      // symlink_status looks at the entry itself. Plain status would follow a surviving link and
      // could report the regular file behind it.
      EXPECT_EQ(fs::symlink_status(place).type(), fs::file_type::regular);
      EXPECT_GT(fs::file_size(place), 0u);
    }
}

// Turns the outcome into text: the exception's message on refusal, or "read" on success, so an
// accepted pipe or folder can never match the expected refusal.
std::string read_layout(const fs::path& p) {
  TCanvasPanel panel;
  config::ConfigModel cfg;
  bool in_layout = false;
  try {
    ReadLayoutInto(p, panel, cfg, in_layout);
  } catch (const std::exception& e) {
    return e.what();
  }
  return "read";
}

TEST(FileSafety, EveryReaderRefusesAPipeOrFolderAtOnceNamingIt) {
  // The layout reader creates components by class name, so the classes are registered before any
  // layout is read.
  register_layout_classes();
  struct Reader {
    const char* name;
    const char* file;
    // What the user is told; empty for a reader that only passes over the file.
    std::function<std::string(const fs::path&)> read;
    // Set to false for readers that report nothing. They check their fallback inside the lambda
    // and return an empty text.
    bool tells = true;
  };
  const Reader readers[] = {
      {"layout", "panel.dat", read_layout},
      {"bare resource", "panel.res", read_layout},
      {"picture", "lamp.bmp",
       [](const fs::path& p) {
         std::string refusal;
         EXPECT_TRUE(load_picture(p, refusal).isNull());
         return refusal;
       }},
      {"game summary", "g.gam",
       [](const fs::path& p) {
         EXPECT_FALSE(ReadGameSummary(p, {}));
         return std::string();
       },
       false},
      {"settings", "TAVO.conf",
       [](const fs::path& p) {
         EXPECT_EQ(QtSettingsStore(p).ReadString("BrowseDir", "none"), "none");
         return std::string();
       },
       false},
  };
  for (const Reader& r : readers)
    for (const bool pipe : {true, false}) {
      SCOPED_TRACE(std::string(r.name) + (pipe ? ", pipe" : ", folder"));
      TempDir dir;
      const fs::path p = dir / r.file;
      if (pipe)
        testing_support::make_fifo(p);
      else
        fs::create_directory(p);
      std::string told;
      // Opening a pipe for reading normally blocks until a writer comes. The helper runs the
      // reader so that a blocked one fails the test instead of hanging it, and the text is
      // compared afterwards.
      ASSERT_TRUE(testing_support::ends_despite_fifo(p, [&] { told = r.read(p); }));
      const std::string refusal =
          "cannot read " + p.string() + ": " + (pipe ? "not a regular file" : "Is a directory");
      EXPECT_EQ(told, r.tells ? refusal : "");
    }
}

}  // namespace

namespace {

// A 24-bit BMP header asking for w x h pixels, followed by `data` bytes of pixels.
std::string bmp_header(int32_t w, int32_t h, std::size_t data) {
  // 54 bytes are the 14-byte file header and the 40-byte info header; fields not set below stay
  // zero.
  std::string b(54, '\0');
  // Writes the low n bytes of v, lowest first, as BMP fields are little-endian: 102 in four bytes
  // becomes 66 00 00 00 in hex.
  auto put = [&](std::size_t at, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) b[at + i] = static_cast<char>(v >> (8 * i));
  };
  b[0] = 'B';
  b[1] = 'M';
  put(2, static_cast<uint32_t>(54 + data), 4);
  put(10, 54, 4);
  put(14, 40, 4);
  put(18, static_cast<uint32_t>(w), 4);
  // A negative height means rows stored from the top down. The cast keeps its two's complement
  // bits, so -2 is stored as FE FF FF FF.
  put(22, static_cast<uint32_t>(h), 4);
  put(26, 1, 2);
  put(28, 24, 2);
  return b + std::string(data, '\x1e');
}

}  // namespace

TEST(FileSafety, APictureWhoseHeaderAsksPastTheLayoutsLimitsIsRefusedBeforeItsPixels) {
  // The cases stand on both sides of each limit. A side of 16384 loads and 16385 does not,
  // although its row has all 49156 padded bytes. 4000 x 4000 is within the size limit but needs
  // 48000000 bytes of pixels, so it fails for the 48 it has.
  struct Case {
    const char* name;
    std::string file;
    std::string why;  // empty: it loads
    QSize size;
  } cases[] = {
      // 102 bytes that once made the windows' readers fill 120 MB of pixels.
      {"bitmap 5 x 5963779 in 48 bytes",
       bmp_header(5, 0x5B0003, 48),
       "Invalid bitmap: size out of range",
       {}},
      {"bitmap 16385 x 1",
       bmp_header(16385, 1, 16385 * 3 + 1),
       "Invalid bitmap: size out of range",
       {}},
      {"bitmap 4000 x 4000 in 48 bytes",
       bmp_header(4000, 4000, 48),
       "Invalid bitmap: pixel data too short",
       {}},
      {"bitmap 16384 x 1", bmp_header(16384, 1, 16384 * 3), "", {16384, 1}},
      {"bitmap 3 x 2", bmp_header(3, 2, 2 * 12), "", {3, 2}},
      // Each row is padded to four bytes: 9 bytes of pixels take 12.
      {"bitmap 3 x 2 of unpadded rows",
       bmp_header(3, 2, 2 * 9),
       "Invalid bitmap: pixel data too short",
       {}},
      {"bitmap 3 x 2 a byte short",
       bmp_header(3, 2, 2 * 12 - 1),
       "Invalid bitmap: pixel data too short",
       {}},
      {"top-down bitmap 3 x 2", bmp_header(3, -2, 2 * 12), "", {3, 2}},
      {"top-down bitmap 3 x 2 a byte short",
       bmp_header(3, -2, 2 * 12 - 1),
       "Invalid bitmap: pixel data too short",
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const fs::path p = dir / "big.bmp";
    // The temporary stream is closed at the end of this statement, so all bytes are on disk before
    // the picture is loaded.
    std::ofstream(p, std::ios::binary) << c.file;
    std::string refusal;
    const QImage img = load_picture(p, refusal);
    // A picture that loads must leave the refusal empty, and a refused one must be null and name
    // its path. For a top-down bitmap the size is expected with a positive height.
    if (c.why.empty()) {
      EXPECT_EQ(img.size(), c.size);
      EXPECT_EQ(refusal, "");
    } else {
      EXPECT_TRUE(img.isNull());
      EXPECT_EQ(refusal, "cannot read " + p.string() + ": " + c.why);
    }
  }
}
