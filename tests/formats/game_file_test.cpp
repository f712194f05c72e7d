// ctest-labels: files ui
#include "model/game_file.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <fstream>
#include <sstream>

#include "formats/number_text.h"
#include "machine/settings.h"
#include "machine/tsystem.h"
#include "model/clear_layout.h"
#include "model/config_model.h"
#include "model/main_model.h"
#include "other_user.h"
#include "platform/file_util.h"
#include "platform/single_instance.h"
#include "stub_board.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using config::Edit;
using config::List;
using config::Radio;
using testing_support::TempDir;

// Question answers kOk at once and leaves no record; the two kinds of box go into one list as
// caption, colon and text. Warning adds (exclamation) to the caption, so an expected string also
// pins down the kind of box: "Error: ..." came through Message, "Error (exclamation): ..." through
// Warning.
struct FakeDialogs : UiDialogs {
  std::vector<std::string> messages;
  Answer Question(const std::string&, const std::string&, bool) override { return Answer::kOk; }
  void Message(const std::string& text, const std::string& caption) override {
    messages.push_back(caption + ": " + text);
  }
  void Warning(const std::string& text, const std::string& caption) override {
    messages.push_back(caption + " (exclamation): " + text);
  }
};

class IdleBoard final : public testing_support::StubBoard {
 public:
  // Passes on the game file, its folder and the ROM names, so that a test can read back from the
  // board what the reader decided to start it with.
  IdleBoard(BoardHost& h, std::string file, std::string dir, std::vector<std::string> roms)
      : StubBoard(h, std::move(file), std::move(dir), std::move(roms)) {}
};

// Binary mode keeps line ends and stray bytes as the test wrote them. The stream is a temporary
// that closes at the end of the statement, so the bytes are in the file when the function returns.
void write_text(const fs::path& p, const std::string& text) {
  std::ofstream(p, std::ios::binary) << text;
}

// A file that cannot be opened gives an empty string, the same as an empty file; a test that must
// tell the two apart has to ask fs::exists.
std::string read_text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Matches a whole line, so "Played 1" is not found in "Played 11". A carriage return before the
// line end stays in the line and would prevent a match.
bool has_line(const std::string& text, const std::string& line) {
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);)
    if (l == line) return true;
  return false;
}

// The keyword must stand alone on its line or be followed by a blank, so that a longer word with
// the same beginning does not count. rfind with position 0 looks only at the start of the line.
bool has_keyword(const std::string& text, const std::string& keyword) {
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);)
    if (l == keyword || l.rfind(keyword + " ", 0) == 0) return true;
  return false;
}

// Runs a GameFile on real models, with its hooks and board starters replaced by lambdas that
// record their arguments in the members below. A test typically writes a game file, calls
// ReadGameFile and then looks at the settings, the models, the recorded calls and the board handed
// to adopt.
class GameFileTest : public ::testing::Test {
 protected:
  GameFileTest() {
    // The settings are global and outlive a test, so they are reset both here and in the
    // destructor; a value left behind would show up in the next test.
    reset_settings();
    host.ui = &ui;
    // Counts the call and then does the real clearing. The count lets a test show that a refused
    // file did not get as far as clearing the game loaded before.
    game.hooks.clear_layout = [this] {
      ++clears;
      ClearLayout(main, cfg, game.files, {});
    };
    // Reports success or failure as layout_ok says and calls done before it returns, so a test can
    // check the outcome as soon as ReadGameFile comes back.
    game.hooks.read_layout = [this](const fs::path& p, const std::function<void(bool)>& done) {
      layouts.push_back(p);
      // As the window's reader: a layout that does not read leaves no name.
      if (layout_ok) {
        main.LayoutName = p.filename().string();
        main.LayoutPath = p.string();
      }
      // A .dat layout carries the settings itself; this flag makes the reader pass over the lines
      // for them and the writer leave them out. Here the extension alone sets it, also when
      // layout_ok is false.
      if (p.extension() == ".dat") game.files.SettingsInLayout = true;
      done(layout_ok);
    };
    // The counter arrives with its zero-based index, so SEC12 in a file is recorded as 11,
    // followed by its text and value.
    game.hooks.show_sec = [this](int i, const std::string& t, int v) {
      sec.push_back(std::to_string(i) + " " + t + " " + std::to_string(v));
    };
    game.hooks.add_history = [this](const std::string& p) { history.push_back(p); };
    game.starts.set_sound_rate = [this](int r) { rates.push_back(r); };
    game.starts.decode_sound = [this](SoundDecoder d, int arg,
                                      const std::function<void(bool)>& done) {
      decoders.emplace_back(d, arg);
      done(true);
    };
    // Takes over ownership and drops the board held before. A dot-matrix board goes to its own
    // pointer, so that it does not replace the main board.
    game.starts.adopt = [this](std::unique_ptr<TSystem> b, bool dm) {
      (dm ? dotmatrix : board) = std::move(b);
    };
    // Type 0 means no board, so the starters begin at 1. t is captured by value because a starter
    // runs long after the loop has ended.
    for (int t = 1; t < kBoardTypes; ++t)
      game.starts.boards[t] = [this, t](const std::string& f, const std::string& d,
                                        const std::vector<std::string>& roms) {
        started.push_back(t);
        return std::make_unique<IdleBoard>(host, f, d, roms);
      };
    // Makes a board like the others but leaves no entry in started.
    game.starts.boards[kSystemDotmatrix] = [this](const std::string& f, const std::string& d,
                                                  const std::vector<std::string>& roms) {
      return std::make_unique<IdleBoard>(host, f, d, roms);
    };
  }
  ~GameFileTest() override { reset_settings(); }

  // One byte is enough for a file to count as present and not empty; a test that wants an empty
  // ROM passes "" itself.
  fs::path file(const std::string& name, const std::string& text = "x") {
    write_text(dir / name, text);
    return dir / name;
  }
  fs::path game_file(const std::string& text) { return file("game.gam", text); }

  TempDir dir;
  // Members are built in the order written here. main refers to dialogs, and game to main, cfg and
  // dialogs, so these have to come first.
  FakeDialogs dialogs;
  MainModel main{dialogs};
  config::ConfigModel cfg;
  GameFile game{main, cfg, dialogs};
  InlineExecutor ui;
  BoardHost host;
  bool layout_ok = true;
  int clears = 0;
  std::vector<fs::path> layouts;
  std::vector<std::string> sec, history;
  std::vector<int> rates, started;
  std::vector<std::pair<SoundDecoder, int>> decoders;
  // Declared last and so destroyed first, while the host that the boards were built with still
  // exists.
  std::unique_ptr<TSystem> board, dotmatrix;
};

TEST(GameFileText, BinaryAndHexText) {
  struct Case {
    const char* text;
    int bin;
  };
  // The first character is bit 0: "10100000" is 1 + 4 = 5 and "00000001" is 128. A character other
  // than '1' counts as 0, and those past the eighth are ignored, so "0000000011" gives 0 and nine
  // ones give 255.
  const Case cases[] = {
      {"10100000", 5}, {"1", 1},           {"", 0},           {"00000001", 128},
      {"1x1", 5},      {"111111111", 255}, {"0000000011", 0}, {"11111111", 255},
  };
  for (const auto& c : cases) EXPECT_EQ(bin_to_int(c.text), c.bin) << "'" << c.text << "'";
  for (int v : {0, 1, 5, 0x80, 0xA5, 0xFF}) {
    std::string t = BitsToText(static_cast<uint8_t>(v));
    EXPECT_EQ(t.size(), 8u);
    EXPECT_EQ(bin_to_int(t), v) << t;
  }
  EXPECT_EQ(BitsToText(5), "10100000");
  // -1 keeps an empty text apart from a real 0.
  EXPECT_EQ(hex_to_int(""), -1);
  EXPECT_EQ(hex_to_int("fF"), 255);
}

TEST(GameFileText, SystemNamesMapBothWays) {
  // Going from type to name and back also fails if two types share a name, since the lookup could
  // return only one of them.
  for (int t = 1; t < kBoardTypes; ++t) EXPECT_EQ(SystemTypeOf(SystemName(t)), t);
  EXPECT_EQ(SystemTypeOf("Unknown"), 0);
  EXPECT_EQ(SystemTypeOf("mpu4"), 0) << "names match with case";
  EXPECT_EQ(SystemTypeOf("Proconn"), kSystemProconn);
}

TEST_F(GameFileTest, WriterLinesFollowTheBoardAndWhereTheSettingsLive) {
  struct Case {
    const char* name;
    int type;
    bool in_layout;
    std::vector<std::string> present, absent;
  };
  // present and absent hold keywords that depend on the type and on the flag. With the settings in
  // a .dat layout, lines such as Hopper, Reel and LED are left out, for the layout carries them;
  // totals that grow during play, such as TotalIn and Played, are still written, and so is Volume.
  const Case cases[] = {
      {"MPU4 with its own settings",
       kSystemMPU4,
       false,
       {"System MPU4", "DIP 1", "DIP 2", "Hopper", "Extender", "DataType", "Reel", "AudioType",
        "Volume", "LED", "InMeter", "OutSEC", "Game", "Version"},
       {"DIP 3", "DMDelay"}},
      {"MPU4 with a .dat layout",
       kSystemMPU4,
       true,
       {"Volume", "SetPercent", "TotalIn", "TotalOut", "Played", "Layout"},
       {"Hopper", "Reel", "LED", "InMeter", "Game", "Version", "MeterSense"}},
      {"SYSTEM80", kSystemSYSTEM80, false, {"DIP 1", "DIP 2", "DIP 3"}, {"Volume", "Hopper"}},
      {"IMPACT", kSystemIMPACT, false, {"System IMPACT", "DIP 1"}, {"DIP 2", "DIP 3"}},
      {"SCORPION2", kSystemSCORPION2, false, {"DMDelay"}, {"Stake"}},
      {"MPU3", kSystemMPU3, false, {"System MPU3"}, {"Stake", "Hopper", "Volume"}},
      {"Proconn", kSystemProconn, false, {"System Proconn"}, {}},
  };
  cfg.set_text(Edit::TGameName, "Big Game");
  cfg.set_text(Edit::TGameVersion, "1.2");
  main.LayoutName = "panel.dat";
  // One GameFile serves all cases: the type and the flag are looked at when the text is made, so
  // setting them before each call is enough.
  for (const auto& c : cases) {
    main.MachineType = static_cast<uint8_t>(c.type);
    game.files.SettingsInLayout = c.in_layout;
    std::string text = game.GameFileText();
    for (const auto& k : c.present) EXPECT_TRUE(has_keyword(text, k)) << c.name << ": " << k;
    for (const auto& k : c.absent) EXPECT_FALSE(has_keyword(text, k)) << c.name << ": " << k;
  }
}

TEST_F(GameFileTest, WriterOrderAndForms) {
  main.MachineType = kSystemMPU4;
  settings.dip_switches[0] = 5;
  // The writer puts out the whole number, 3 * 256 = 768, not the 3 in its high byte.
  settings.sense.MeterSense = 3 << 8;
  // These lines hold the list index less one: picking 2 gives "Stake 1" and picking 1 gives
  // "Percentage 0". Index 0 has no number to stand for it and writes no line, as Jackpot shows
  // below.
  cfg.pick(List::StakeKey, 2);
  cfg.pick(List::PercentKey, 1);
  // The arrays count from 0 and the keywords from 1, so index 11 becomes SEC12.
  std::strcpy(settings.sec_counters.texts[11].data(), "Bank 1");
  settings.sec_counters.values[11] = 42;
  game.files.PlayedCount = 7;
  // The first name is a full path inside GameDir, so it is written as plain b.p1; the other is
  // relative already. Writing keeps the order of the list, b before a; sorting belongs to the
  // reader.
  game.files.RomList = {(dir / "b.p1").string(), "a.p2"};
  game.files.SoundRoms = {"snd.bin"};
  game.files.DotRomList = {"dm.bin"};
  game.files.RamName = "game.ram";
  main.LayoutName = "panel.dat";
  main.GameDir = dir.path().string();
  cfg.set_text(Edit::TGameName, "Name With Blanks");
  std::string text = game.GameFileText();
  const char* expected_order[] = {"System MPU4\n",
                                  "DIP 1 10100000\n",
                                  "DIP 2 00000000\n",
                                  "Delay 5000\n",
                                  "Hopper 0\n",
                                  "Volume 0\n",
                                  "LED 0\n",
                                  "MeterSense 768\n",
                                  "Stake 1\n",
                                  "Percentage 0\n",
                                  "InMeter 1 0 0 0 0 0 0 0\n",
                                  "OutMeter 0 1 0 0 0 0 0 0\n",
                                  "SetPercent 0\n",
                                  "SEC12 \"Bank 1\" 42\n",
                                  "Played 7\n",
                                  "Game Name With Blanks\n",
                                  "Layout panel.dat\n",
                                  "Sound snd.bin\n",
                                  "DOTROM dm.bin\n",
                                  "ROM b.p1\n",
                                  "ROM a.p2\n",
                                  "RAM game.ram\n"};
  // Each search starts where the line before was found, so a line that stands earlier than its
  // place in the list is reported as missing. The assertion stops the test there, for npos is no
  // position to go on from.
  std::size_t at = 0;
  for (const char* line : expected_order) {
    std::size_t found = text.find(line, at);
    ASSERT_NE(found, std::string::npos) << "missing or out of order: " << line << text;
    at = found;
  }
  EXPECT_FALSE(has_keyword(text, "Jackpot")) << "index 0 is not written";
  EXPECT_FALSE(has_keyword(text, "TriacSense")) << "-1 is not written";
}

// Every value a keyword carries as text comes back from the written file as it was, however
// awkward: the reader would take the next line's keyword for an empty name written bare.
TEST_F(GameFileTest, AwkwardTextsReadBackAsTheyWereWritten) {
  // Blanks, a tab, a carriage return and quotes at the start, in the middle or at both ends could
  // each be mistaken for the end of a name or for the quoting around it.
  const std::string values[] = {"",       "two words", "\"quoted\"", "\"x",  "a\"b",
                                "\"a\"b", "\"\"",      "tab\tin",    "cr\r", "\"a b\" c"};
  for (const std::string& v : values) {
    SCOPED_TRACE("value [" + v + "]");
    reset_settings();
    cfg.SetDefaults();
    // This also empties the Unread lists, whose names the writer puts out too. Without it the
    // empty ROM name of the first round would turn up again in the file of the second.
    game.files = {};
    main.LayoutName.clear();
    main.LayoutPath.clear();
    main.MachineType = kSystemMPU4;
    main.GameDir = dir.path().string();
    // A file of that name is there: it is the ROM, the dot-matrix ROM, the sound ROM and the
    // layout. The empty name reaches none.
    if (!v.empty()) file(v);
    game.files.RomList = {v};
    game.files.DotRomList = {v};
    game.files.SoundRoms = {v};
    main.LayoutName = v;
    game.files.RamName = v;
    // The name after Game runs to the end of its line and is written without quotes, so the quotes
    // inside v must come back as plain characters.
    cfg.set_text(Edit::TGameName, "n " + v);
    cfg.set_text(Edit::TGameVersion, v);
    // At most seven characters and never empty: "" becomes "!", a"b becomes a"b!, and "two words"
    // is cut to "two wor".
    const std::string counter = (v.substr(0, 7) + "!").substr(0, 7);
    // The copy below brings no terminator, so the array is zeroed first.
    settings.sec_counters.texts[4].fill(0);
    std::memcpy(settings.sec_counters.texts[4].data(), counter.data(), counter.size());
    game.WriteGameFile(dir / "rt.gam");
    const std::string written = read_text(dir / "rt.gam");
    ASSERT_TRUE(dialogs.messages.empty()) << dialogs.messages.front();

    game.ReadGameFile(dir / "rt.gam");
    const std::vector<std::string> one = {v};
    // A name that reaches a file lands in the normal list, one that does not in the matching
    // Unread list. The empty name is the one expected there, and it has to be kept as well.
    const bool there = !v.empty();
    EXPECT_EQ(there ? game.files.RomList : game.files.UnreadRoms, one) << written;
    EXPECT_EQ(there ? game.files.DotRomList : game.files.UnreadDotRoms, one) << written;
    EXPECT_EQ(there ? game.files.SoundRoms : game.files.UnreadSounds, one) << written;
    EXPECT_EQ(main.LayoutName, v) << written;
    EXPECT_EQ(game.files.RamName, v) << written;
    // The carriage return of the "cr" value is the last character before the line feed and is read
    // as half of a CRLF.
    EXPECT_EQ(main.GameName, v == "cr\r" ? "n cr" : "n " + v) << "a line end is no part of it";
    // The version is cut to seven characters and loses its blanks: "two words" becomes "two wor"
    // and then "twowor".
    std::string version = v.substr(0, 7);
    std::erase(version, ' ');
    EXPECT_EQ(cfg.text(Edit::TGameVersion), version) << written;
    EXPECT_EQ(std::string(settings.sec_counters.texts[4].data()), counter) << written;
    dialogs.messages.clear();
    // Loading counted one more play, so the count goes back by one before the two texts are
    // compared.
    game.files.PlayedCount -= 1;
    EXPECT_EQ(game.GameFileText(), written) << "written again, the same text";
  }
}

TEST_F(GameFileTest, RoundTripPerBoardType) {
  // These types differ in the lines they write: the number of DIP banks, DMDelay, the Reel, Hopper
  // and Volume lines of MPU4 and the key lists. The checks after the load follow those
  // differences.
  for (int type : {kSystemMPU3, kSystemMPU4, kSystemIMPACT, kSystemSCORPION2, kSystemSYSTEM80,
                   kSystemProconn}) {
    SCOPED_TRACE(std::string(SystemName(type)));
    reset_settings();
    cfg.SetDefaults();
    game.files = {};
    main.MachineType = static_cast<uint8_t>(type);
    file("r1.bin");
    file("r2.bin");
    game.files.RomList = {"r2.bin", "r1.bin"};
    settings.dip_switches[0] = 0x81;
    settings.dip_switches[1] = 0x42;
    settings.dip_switches[2] = 0x0C;
    settings.machine_options.Delay = 1234;
    settings.machine_options.DMDelay = 777;
    cfg.set_index(Radio::Reels, 3);
    cfg.set_index(Radio::SegmentDisplay, 3);  // "Extended 3"
    cfg.set_index(Radio::Payout, 2);
    cfg.set_index(Radio::Volume, 1);
    // The edit field shows the high byte: 0x0900 >> 8 = 9.
    settings.sense.TriacSense = 0x0900;
    settings.coin_values.InTriac[3] = 5;
    settings.coin_values.OutSEC[7] = 10;
    settings.cash_totals.TotalIn = 1500;
    settings.cash_totals.TotalOut = 900;
    settings.cash_totals.SetPercent = 78;
    cfg.pick(List::JackpotKey, 3);
    cfg.set_text(Edit::TGameName, "Round Trip");
    cfg.set_text(Edit::TGameVersion, "V2");
    std::strcpy(settings.sec_counters.texts[0].data(), "In");
    settings.sec_counters.values[0] = 9;
    game.files.PlayedCount = 3;
    game.WriteGameFile(dir / "rt.gam");

    // Zeroed so that the type can come back only from the System line. The settings are left as
    // they are: where a type writes no line, the load itself has to restore the default, such as 0
    // for DIP bank 2 on IMPACT or 5000 for DMDelay on the types other than SCORPION2.
    main.MachineType = 0;
    game.ReadGameFile(dir / "rt.gam");
    EXPECT_EQ(main.MachineType, type);
    EXPECT_EQ(settings.dip_switches[0], 0x81);
    EXPECT_EQ(settings.dip_switches[1], type == kSystemIMPACT ? 0 : 0x42);
    EXPECT_EQ(settings.dip_switches[2], type == kSystemSYSTEM80 ? 0x0C : 0);
    EXPECT_EQ(settings.machine_options.Delay, 1234);
    EXPECT_EQ(settings.machine_options.DMDelay, type == kSystemSCORPION2 ? 777 : 5000);
    bool mpu4 = type == kSystemMPU4;
    EXPECT_EQ(settings.machine_options.Reel, mpu4 ? 3 : 0);
    EXPECT_EQ(settings.machine_options.Hopper, mpu4 ? 2 : 0);
    EXPECT_EQ(settings.machine_options.Volume, mpu4 ? 1 : 0);
    // The reader takes 2 off values above 2, so a 3 in the file would come back as 1; it takes a 5
    // in the file to get 3 here.
    EXPECT_EQ(settings.machine_options.LED, 3) << "Extended 3 survives";
    EXPECT_EQ(cfg.index(Radio::SegmentDisplay), 3);
    EXPECT_EQ(settings.sense.TriacSense, 0x0900);
    EXPECT_EQ(cfg.text(Edit::TTriacSense), "9");
    EXPECT_EQ(settings.coin_values.InTriac[3], 5);
    EXPECT_EQ(settings.coin_values.OutSEC[7], 10);
    EXPECT_EQ(settings.cash_totals.TotalIn, 1500);
    EXPECT_EQ(settings.cash_totals.TotalOut, 900);
    EXPECT_EQ(settings.cash_totals.SetPercent, 78);
    EXPECT_EQ(cfg.text(Edit::TPercentage), "78");
    // Outside this range the written file has no jackpot line, and the list is back at 0 after the
    // load. Inside it, choosing entry 3 also has to run the list's handler, which turns the index
    // into key value 5.
    bool keys = type >= kSystemMPU4 && type <= kSystemM1A;
    EXPECT_EQ(cfg.list_index(List::JackpotKey), keys ? 3 : 0);
    EXPECT_EQ(settings.key_settings.jackpot_key, keys ? 5 : 0) << "the handler ran";
    EXPECT_STREQ(settings.game_identity.name.data(), "Round Trip");
    EXPECT_EQ(main.GameName, "Round Trip");
    EXPECT_STREQ(settings.game_identity.version.data(), "V2");
    EXPECT_STREQ(settings.sec_counters.texts[0].data(), "In");
    EXPECT_EQ(settings.sec_counters.values[0], 9);
    EXPECT_EQ(game.files.RomList, (std::vector<std::string>{"r1.bin", "r2.bin"})) << "sorted";
    EXPECT_EQ(game.files.PlayedCount, 4) << "one more load";
    EXPECT_TRUE(dialogs.messages.empty());
  }
}

TEST_F(GameFileTest, ReaderStartsTheBoardOnlyWithRomsAndALayout) {
  file("p1.bin");
  file("empty.bin", "");
  file("panel.dat");
  struct Case {
    const char* name;
    std::string text;
    bool layout_ok;
    bool starts;
    std::vector<std::string> messages;
  };
  // A board starts when the layout was read and at least one ROM is usable; a bad ROM beside a
  // good one costs a message but not the start. Problems found in one load share a box, one per
  // line. DOTMATRIX has a starter in the fixture, yet it gives no main board and no message.
  const Case cases[] = {
      {"complete", "System MPU4\nLayout panel.dat\nROM p1.bin\n", true, true, {}},
      {"no ROM line", "System MPU4\nLayout panel.dat\n", true, false, {}},
      {"missing ROM",
       "System MPU4\nLayout panel.dat\nROM gone.bin\n",
       true,
       false,
       {"Error (exclamation): ROM file not found: gone.bin"}},
      {"empty ROM",
       "System MPU4\nLayout panel.dat\nROM empty.bin\n",
       true,
       false,
       {"Error (exclamation): ROM file is empty: empty.bin"}},
      {"an empty ROM name beside a good one",
       "System MPU4\nLayout panel.dat\nROM \"\"\nROM p1.bin\n",
       true,
       true,
       {"Error (exclamation): ROM file not found: \"\""}},
      {"empty ROM beside a good one",
       "System MPU4\nLayout panel.dat\nROM empty.bin\nROM p1.bin\n",
       true,
       true,
       {"Error (exclamation): ROM file is empty: empty.bin"}},
      {"missing layout",
       "System MPU4\nLayout gone.dat\nROM p1.bin\n",
       true,
       false,
       {"Error (exclamation): Layout file not found: gone.dat"}},
      {"unreadable layout", "System MPU4\nLayout panel.dat\nROM p1.bin\n", false, false, {}},
      {"missing sound and dot ROM",
       "System MPU4\nSound s.bin\nDOTROM d.bin\nLayout panel.dat\nROM p1.bin\n",
       true,
       true,
       {"Error (exclamation): Sound file not found: s.bin\nROM file not found: d.bin"}},
      {"no board for the type",
       "System DOTMATRIX\nLayout panel.dat\nROM p1.bin\n",
       true,
       false,
       {}},
  };
  for (const auto& c : cases) {
    dialogs.messages.clear();
    started.clear();
    // A board left from the case before would make a failed start look like a good one.
    board.reset();
    layout_ok = c.layout_ok;
    game.ReadGameFile(game_file(c.text));
    EXPECT_EQ(board != nullptr, c.starts) << c.name;
    EXPECT_EQ(dialogs.messages, c.messages) << c.name;
    if (board) {
      // Names of missing or empty ROMs are left out of what the board gets, so p1.bin is alone
      // here even when the file lists two ROMs.
      EXPECT_EQ(board->rom_list, std::vector<std::string>{"p1.bin"}) << c.name;
    }
  }
  ASSERT_FALSE(layouts.empty());
  EXPECT_EQ(layouts.front(), dir / "panel.dat") << "names resolve in the game's folder";
}

TEST_F(GameFileTest, BoardStartTable) {
  file("p1.bin");
  file("d1.bin");
  file("panel.dat");
  struct Case {
    const char* system;
    int rate;
    std::vector<std::pair<SoundDecoder, int>> decoders;
  };
  // Each type has its rate and, for some, one decoder with its argument; an empty list means that
  // no decoding is asked for. spACE shows that a name in mixed case is found as written.
  const Case cases[] = {
      {"MPU3", 64000, {}},
      {"MPU4", 16000, {{SoundDecoder::kSampleRoms, 0}}},
      {"IMPACT", 8000, {{SoundDecoder::kUpd7759Roms, 8000}}},
      {"SCORPION4", 16000, {{SoundDecoder::kYmzRoms, 0}}},
      {"M1AB", 64000, {{SoundDecoder::kSampleRoms, 0}}},
      {"SCORPION2", 40000, {{SoundDecoder::kUpd7759Roms, 0}}},
      {"spACE", 64000, {}},
      {"Proconn", 64000, {}},
  };
  for (const auto& c : cases) {
    rates.clear();
    decoders.clear();
    board.reset();
    // Each file names a dot-matrix ROM, so the check below shows that it is the type, and not the
    // line, that brings up a second board.
    game.ReadGameFile(game_file(std::string("System ") + c.system +
                                "\nLayout panel.dat\nDOTROM d1.bin\nROM p1.bin\n"));
    ASSERT_NE(board, nullptr) << c.system;
    EXPECT_EQ(rates, std::vector<int>{c.rate}) << c.system;
    EXPECT_EQ(decoders, c.decoders) << c.system;
    EXPECT_EQ(board->game_file, "game.gam");
    EXPECT_EQ(fs::path(board->game_path), dir.path());
    EXPECT_EQ(board->rom_list, std::vector<std::string>{"p1.bin"});
    EXPECT_EQ(dotmatrix != nullptr, std::string(c.system) == "SCORPION2") << c.system;
    // The other types do not hand over a dot-matrix board, so the pointer has to be emptied here
    // or the next case would still see this one.
    dotmatrix.reset();
  }
  // The board still has to start: only the rate and the decoding belong to the part that is passed
  // over.
  settings.run_flags.sound_disabled = 1;
  rates.clear();
  game.ReadGameFile(game_file("System MPU4\nLayout panel.dat\nROM p1.bin\n"));
  settings.run_flags.sound_disabled = 0;
  EXPECT_TRUE(rates.empty()) << "no sound work without sound";
  EXPECT_NE(board, nullptr);
}

TEST_F(GameFileTest, SettingsFromADatLayoutAreNotReadAgain) {
  file("panel.dat");
  file("panel.res");
  // The .dat extension makes the layout hook set SettingsInLayout, so Reel, LED, InMeter and
  // Version leave the defaults alone, among them the 1 in InMeter[0]. The numbers after those
  // keywords must not disturb the reading of Delay.
  game.ReadGameFile(
      game_file("Layout panel.dat\nReel 3\nLED 5\nInMeter 9 9 9 9 9 9 9 9\n"
                "Version X1\nDelay 42\n"));
  EXPECT_EQ(settings.machine_options.Reel, 0);
  EXPECT_EQ(settings.machine_options.LED, 0);
  EXPECT_EQ(settings.coin_values.InMeter[0], 1);
  EXPECT_EQ(settings.game_identity.version[0], 0);
  EXPECT_EQ(settings.machine_options.Delay, 42) << "the next keyword is still read";
  // The flag from the load before must not carry over: the hook does not set it for a .res layout,
  // so Reel and LED count again. LED 3 is read as 3 - 2 = 1.
  game.ReadGameFile(game_file("Layout panel.res\nReel 3\nLED 3\n"));
  EXPECT_EQ(settings.machine_options.Reel, 3) << "a .res holds no settings";
  EXPECT_EQ(settings.machine_options.LED, 1) << "values above 2 lose 2";
}

TEST_F(GameFileTest, KeywordArguments) {
  struct Case {
    const char* name;
    std::string text;
    std::function<void()> check;
  };
  // A Stake value is the list index less one, so 0 picks entry 1; values outside the list give
  // entry 0. The last case shows that the reader goes word by word: it passes over Frobnicate and
  // 3 and still finds System on the same line.
  const Case cases[] = {
      {"stake 0 is the second entry", "Stake 0\n",
       [&] { EXPECT_EQ(cfg.list_index(List::StakeKey), 1); }},
      {"stake past the list", "Stake 5\n", [&] { EXPECT_EQ(cfg.list_index(List::StakeKey), 0); }},
      {"negative stake", "Stake -1\n", [&] { EXPECT_EQ(cfg.list_index(List::StakeKey), 0); }},
      {"LED 2 is kept", "LED 2\n",
       [&] {
         EXPECT_EQ(settings.machine_options.LED, 2);
         EXPECT_EQ(cfg.index(Radio::SegmentDisplay), 2);
       }},
      {"LED 5 stands for 3", "LED 5\n", [&] { EXPECT_EQ(settings.machine_options.LED, 3); }},
      {"hopper past the list", "Hopper 6\n",
       [&] { EXPECT_EQ(settings.machine_options.Hopper, 0); }},
      {"DIP bank 4 reads its word", "DIP 4 11111111\nDelay 7\n",
       [&] {
         // There are three banks, so the word of bank 4 goes nowhere, and Delay after it must
         // still be read.
         EXPECT_EQ(settings.dip_switches[0], 0);
         EXPECT_EQ(settings.machine_options.Delay, 7);
       }},
      {"DIP word with other characters", "DIP 2 1x1\n",
       [&] {
         // Places are counted from the left: a '1' at places 0 and 2 gives 1 + 4 = 5, and the x
         // counts as 0.
         EXPECT_EQ(settings.dip_switches[1], 5);
         EXPECT_TRUE(cfg.dip(2, 7));
       }},
      {"SEC12", "SEC12 \"Cash In Total\" 77\n",
       [&] {
         // The text keeps seven characters, "Cash In" out of "Cash In Total", and the hook gets
         // the cut text with index 12 - 1 = 11.
         EXPECT_STREQ(settings.sec_counters.texts[11].data(), "Cash In");
         EXPECT_EQ(settings.sec_counters.values[11], 77);
         EXPECT_EQ(sec, std::vector<std::string>{"11 Cash In 77"});
       }},
      {"SEC1 and SEC31, the first and last counters", "SEC1 \"Coins\" 3\nSEC31 \"Last\" 31\n",
       [&] {
         EXPECT_STREQ(settings.sec_counters.texts[0].data(), "Coins");
         EXPECT_EQ(settings.sec_counters.values[0], 3);
         EXPECT_STREQ(settings.sec_counters.texts[30].data(), "Last");
         EXPECT_EQ(settings.sec_counters.values[30], 31);
         EXPECT_EQ(sec, (std::vector<std::string>{"0 Coins 3", "30 Last 31"}));
       }},
      {"SEC0 and SEC32", "SEC0 \"a\" 1\nSEC32 \"b\" 2\nPlayed 5\n",
       [&] {
         // SEC0 and SEC32 would give index -1 and 31, outside the counters 0 to 30, so nothing is
         // stored or shown. Played after them is read and counted up from 5 to 6.
         EXPECT_TRUE(sec.empty());
         EXPECT_EQ(game.files.PlayedCount, 6);
       }},
      {"SEC without quotes", "SEC3 5\nPlayed 5\n",
       [&] {
         // Without the quoted text the counter is dropped, number included, and the reader is back
         // in step for Played.
         EXPECT_TRUE(sec.empty());
         EXPECT_EQ(game.files.PlayedCount, 6);
       }},
      {"game name with blanks, CRLF", "Game  Fruit  Bonanza \r\nPlayed 2\r\n",
       [&] {
         // Blanks between the keyword and the name go; those inside and at the end of the name
         // belong to it. The carriage return goes with the line end.
         EXPECT_EQ(main.GameName, "Fruit  Bonanza ");
         EXPECT_EQ(game.files.PlayedCount, 3);
       }},
      {"empty game name at the end", "Game", [&] { EXPECT_EQ(main.GameName, ""); }},
      {"long game name and version", "Game " + std::string(150, 'g') + "\nVersion 123456789\n",
       [&] {
         // Longer texts are cut, not refused: the name at 100 characters and the version at 7.
         EXPECT_EQ(main.GameName, std::string(100, 'g'));
         EXPECT_STREQ(settings.game_identity.version.data(), "1234567");
       }},
      {"words that are no numbers", "Delay abc\nTotalOut 12\nInMeter 1 2\n",
       [&] {
         // A word that is no number leaves the default 5000 in place and does not stop the reading
         // of TotalOut.
         EXPECT_EQ(settings.machine_options.Delay, 5000);
         EXPECT_EQ(settings.cash_totals.TotalOut, 12);
         EXPECT_EQ(settings.coin_values.InMeter[0], 1);
       }},
      {"counts past the largest value saturate",
       "TotalIn 99999999999\nTotalOut 999999999999999999999999\nPlayed 2147483648\n",
       [&] {
         // 99999999999 fits into 64 bits but not into 32, and the 24 digits of TotalOut fit into
         // neither. Together they cover a value that is too large for the field and one that is
         // too large for the conversion itself.
         EXPECT_EQ(settings.cash_totals.TotalIn, INT32_MAX);
         EXPECT_EQ(settings.cash_totals.TotalOut, INT32_MAX);
         // 2147483648 is one above INT32_MAX. Adding this load's play to the saturated value would
         // overflow, so the count stops there.
         EXPECT_EQ(game.files.PlayedCount, INT32_MAX) << "the load's own count stays there too";
       }},
      {"largest count loaded again", "Played 2147483647\n",
       [&] { EXPECT_EQ(game.files.PlayedCount, INT32_MAX); }},
      {"unknown words are skipped", "Frobnicate 3 System MPU5\n",
       [&] { EXPECT_EQ(main.MachineType, kSystemMPU5); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The hook only appends, so the record is emptied by hand. The settings need no such step: a
    // load puts the defaults back, which is why the "abc" case finds Delay at 5000 although an
    // earlier case set it to 7.
    sec.clear();
    game.ReadGameFile(game_file(c.text));
    c.check();
  }
}

// A file may repeat a line many thousand times: what can stand once is read once, the last
// one, and the files that are not there are told in one box.
TEST_F(GameFileTest, RepeatedLinesAreReadOnceAndMissingFilesToldInOneBox) {
  file("p1.bin");
  file("panel.dat");
  file("other.res");
  auto lines = [](const std::string& line, int n) {
    std::string text;
    for (int i = 0; i < n; ++i) text += line + "\n";
    return text;
  };
  std::string many_names;
  // These names all differ, unlike the repeated lines of the other cases. A repeated name is told
  // once, but these have to be cut off after five, leaving 1000 - 5 = 995.
  for (int i = 0; i < 1000; ++i) many_names += "ROM gone" + std::to_string(i) + ".bin\n";
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> messages;
    std::vector<std::string> layouts;
    std::string ram = {};
  };
  // For Layout and RAM the last line decides, even when it is no good: a missing gone.dat at the
  // end does not fall back on panel.dat, and a refused ../x.ram leaves the RAM name empty. Lines
  // overruled by a later one draw no message.
  const Case cases[] = {
      {"80,000 missing ROMs",
       lines("ROM nofile", 80000) + "Layout panel.dat\nROM p1.bin\n",
       {"Error (exclamation): ROM file not found: nofile"},
       {"panel.dat"}},
      {"70,000 missing sound ROMs",
       lines("Sound nofile", 70000) + "Layout panel.dat\nROM p1.bin\n",
       {"Error (exclamation): Sound file not found: nofile"},
       {"panel.dat"}},
      {"a thousand missing names: the first five, then how many more",
       many_names + "Layout gone.dat\nLayout panel.dat\nROM p1.bin\n",
       {"Error (exclamation): ROM file not found: gone0.bin\nROM file not found: gone1.bin\n"
        "ROM file not found: gone2.bin\nROM file not found: gone3.bin\n"
        "ROM file not found: gone4.bin\n... and 995 more"},
       {"panel.dat"}},
      {"40,000 layout lines: the last one is read",
       lines("Layout panel.dat", 39999) + "Layout other.res\nROM p1.bin\n",
       {},
       {"other.res"}},
      {"only the last layout, when missing, is told",
       lines("Layout panel.dat", 10) + "Layout gone.dat\nROM p1.bin\n",
       {"Error (exclamation): Layout file not found: gone.dat"},
       {}},
      {"refused RAM names before a good one",
       lines("RAM ../x.ram", 50000) + "RAM game.ram\nLayout panel.dat\nROM p1.bin\n",
       {},
       {"panel.dat"},
       "game.ram"},
      {"a refused RAM name last",
       "RAM game.ram\nRAM ../x.ram\nLayout panel.dat\nROM p1.bin\n",
       {"Error (exclamation): RAM file name must not name a folder: ../x.ram"},
       {"panel.dat"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dialogs.messages.clear();
    layouts.clear();
    board.reset();
    game.ReadGameFile(game_file("System MPU4\n" + c.text));
    EXPECT_EQ(dialogs.messages, c.messages);
    std::vector<std::string> read;
    // The length of this list matters as much as its content: the 39,999 overruled layouts must
    // not be opened one after the other before the last one is read.
    for (const auto& l : layouts) read.push_back(l.filename().string());
    EXPECT_EQ(read, c.layouts);
    EXPECT_EQ(game.files.RamName, c.ram);
    // p1.bin is present and named in each case, so whether a board starts depends on the layout
    // alone.
    EXPECT_EQ(board != nullptr, !c.layouts.empty());
  }
}

// An editor's mark, or two editors' marks, are no part of the text; part of one would run into
// the first keyword and leave the board unstarted with nothing said.
TEST_F(GameFileTest, ByteOrderMarksAreSkippedAndACutOneRefused) {
  file("p1.bin");
  file("panel.dat");
  const std::string body = "System MPU5\nLayout panel.dat\nROM p1.bin\n";
  struct Case {
    const char* name;
    std::string start;
    bool read;
  };
  // A mark is the three bytes EF BB BF. One or two whole marks are skipped; a part of one standing
  // where the text should begin makes the reader refuse the file, also when a whole one came
  // before it.
  const Case cases[] = {
      {"one mark", "\xEF\xBB\xBF", true},
      {"two marks", "\xEF\xBB\xBF\xEF\xBB\xBF", true},
      {"the first two bytes of one", "\xEF\xBB", false},
      {"its first byte", "\xEF", false},
      {"its last two bytes", "\xBB\xBF", false},
      {"a whole one, then a cut one", "\xEF\xBB\xBF\xEF\xBB", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dialogs.messages.clear();
    board.reset();
    // A file whose System line is not recognised keeps the former type, so the MPU5 of the case
    // before would hide a failure.
    main.MachineType = 0;
    const fs::path p = game_file(c.start + body);
    game.ReadGameFile(p);
    if (c.read) {
      EXPECT_TRUE(dialogs.messages.empty());
      EXPECT_EQ(main.MachineType, kSystemMPU5);
      EXPECT_NE(board, nullptr) << "the board starts";
      EXPECT_FALSE(game.GameFileText().starts_with("\xEF")) << "and is written without a mark";
    } else {
      // The refusal names its cause after the path, unlike the shorter message for a file that
      // holds bytes no text has.
      EXPECT_EQ(dialogs.messages,
                std::vector<std::string>{"Error: Invalid game file: " + p.string() +
                                         ": it starts with a cut byte-order mark"});
      EXPECT_EQ(board, nullptr);
    }
  }
}

TEST_F(GameFileTest, LoadingCountsAndTheTypeWithoutSystemLineStays) {
  // Loading adds one play, so 10 becomes 11. Saving writes the count as it stands, and the file
  // read again gives 12.
  game.ReadGameFile(game_file("System MPU3\nPlayed 10\n"));
  EXPECT_EQ(game.files.PlayedCount, 11);
  game.WriteGameFile(dir / "game.gam");
  EXPECT_TRUE(has_line(read_text(dir / "game.gam"), "Played 11"));
  game.ReadGameFile(dir / "game.gam");
  EXPECT_EQ(game.files.PlayedCount, 12);
  game.ReadGameFile(game_file("Played 1\n"));
  EXPECT_EQ(main.MachineType, kSystemMPU3) << "kept from the game before";
  EXPECT_EQ(main.GameDir, dir.path().string());
  EXPECT_EQ(main.GameFileName, "game.gam");
  EXPECT_EQ(history.back(), (dir / "game.gam").string());
  int before = clears;
  game.ReadGameFile(dir / "none.gam");
  EXPECT_EQ(clears, before) << "a missing game file does nothing";
}

TEST_F(GameFileTest, AFileOfOtherBytesIsNoGameFile) {
  game.ReadGameFile(game_file("System MPU3\nPlayed 4\n"));
  ASSERT_EQ(main.MachineType, kSystemMPU3);
  // The lengths are given because some samples hold zero bytes, at which a plain C string would
  // end. The second sample begins with good lines, so the whole content has to be checked before
  // the loaded game is changed.
  const std::vector<std::string> junk = {
      std::string("\0\xff\"SEC1\x01", 8),
      std::string("System MPU4\nROM p1.bin\n\x02\x03"),
      std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16),
  };
  for (const auto& bytes : junk) {
    dialogs.messages.clear();
    const int before = clears;
    const fs::path p = file("junk.gam", bytes);
    game.ReadGameFile(p);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0], "Error: Invalid game file: " + p.string());
    EXPECT_EQ(clears, before) << "the game before stays loaded";
    EXPECT_EQ(main.MachineType, kSystemMPU3);
    EXPECT_EQ(main.GameFileName, "game.gam");
    EXPECT_NE(history.back(), p.string()) << "it does not enter the history";
  }
  dialogs.messages.clear();
  // A tab separates words as a blank does, and 0x1A is accepted here although 0x02 and 0x03 above
  // are not.
  game.ReadGameFile(file("tabs.gam", "System\tMPU5\r\nGame Caf\xe9 \x1a"));
  EXPECT_TRUE(dialogs.messages.empty()) << "tabs, CRLF, high bytes and an end mark are text";
  EXPECT_EQ(main.MachineType, kSystemMPU5);
}

TEST_F(GameFileTest, NamesReachTheSameFilesAfterThePlayAndFromAnotherFolder) {
  for (const char* d : {"games", "other", "games/sub", "saved", "saved/deep", "my roms"})
    fs::create_directories(dir / d);
  for (const char* f : {"other/game.p1", "other/panel.dat", "other/snd.bin", "games/sub/dm.bin",
                        "games/own.p2", "menu.p3", "my roms/odd name.p4"})
    file(f);
  // The names lead beside, below and into the game's own folder, so that different forms of
  // relative name occur. SCORPION2 is a type that also starts a dot-matrix board.
  const std::string text =
      "System SCORPION2\nLayout ../other/panel.dat\nSound ../other/snd.bin\n"
      "DOTROM sub/dm.bin\nROM ../other/game.p1\nROM own.p2\n";
  const fs::path first = file("games/game.gam", text);
  game.ReadGameFile(first);
  ASSERT_TRUE(dialogs.messages.empty()) << dialogs.messages.front();
  ASSERT_NE(board, nullptr);
  // The ROM menu adds a file by its full name.
  game.files.RomList.push_back((dir / "menu.p3").string());
  // A name with a blank has to be written in quotes, or the reader would take its first word for
  // the whole name.
  game.files.RomList.push_back((dir / "my roms/odd name.p4").string());

  // Loads the given file and checks where its names lead, not how they are spelled: each is
  // resolved in the game's folder and turned into a canonical path, since the spelling changes
  // with the folder the game file lies in.
  auto read_back = [&](const fs::path& gam) {
    SCOPED_TRACE(gam.string());
    layouts.clear();
    board.reset();
    dialogs.messages.clear();
    game.ReadGameFile(gam);
    EXPECT_TRUE(dialogs.messages.empty()) << dialogs.messages.front();
    ASSERT_EQ(layouts.size(), 1u);
    EXPECT_TRUE(fs::equivalent(layouts[0], dir / "other/panel.dat"));
    std::vector<fs::path> reached;
    for (const auto* list : {&game.files.SoundRoms, &game.files.DotRomList, &game.files.RomList})
      for (const auto& n : *list) reached.push_back(fs::canonical(resolve_in(main.GameDir, n)));
    std::vector<fs::path> expected = {
        fs::canonical(dir / "other/snd.bin"), fs::canonical(dir / "games/sub/dm.bin"),
        fs::canonical(dir / "other/game.p1"), fs::canonical(dir / "menu.p3"),
        fs::canonical(dir / "games/own.p2"),  fs::canonical(dir / "my roms/odd name.p4")};
    // The reader sorts the ROMs by names that change with the folder, so both lists are put into
    // one order before they are compared.
    std::sort(reached.begin(), reached.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(reached, expected);
  };
  // Stopping the game writes its file where it was read from.
  game.WriteGameFile(first);
  const std::string written = read_text(first);
  for (const char* line :
       {"Layout ../other/panel.dat", "Sound ../other/snd.bin", "DOTROM sub/dm.bin",
        "ROM ../other/game.p1", "ROM ../menu.p3", "ROM \"../my roms/odd name.p4\""})
    EXPECT_TRUE(has_line(written, line)) << line << "\n" << written;
  read_back(first);

  // Save Game into another folder, then a stop there.
  const fs::path moved = dir / "saved/deep/moved.gam";
  // The names are written relative to the folder of the target file; MoveTo then makes that folder
  // the loaded game's own, so that the second write gives the same names. Seen from games the
  // layout is ../other/panel.dat, from saved/deep it is ../../other/panel.dat.
  game.WriteGameFile(moved);
  game.MoveTo(moved.parent_path());
  main.GameFileName = moved.filename().string();
  game.WriteGameFile(moved);
  EXPECT_TRUE(has_line(read_text(moved), "Layout ../../other/panel.dat")) << read_text(moved);
  read_back(moved);
}

TEST_F(GameFileTest, FilesMissingForOnePlayStayInTheGame) {
  file("p1.bin");
  file("empty.bin", "");
  file("panel.dat");
  // Each list gets something that cannot be used: the sound and the dot-matrix ROM are missing,
  // one program ROM is empty and another is missing. p1.bin alone is enough to start the board.
  const fs::path gam = game_file(
      "System SCORPION2\nLayout panel.dat\nSound gone.snd\nDOTROM gone.dm\nROM empty.bin\n"
      "ROM gone.p2\nROM p1.bin\n");
  game.ReadGameFile(gam);
  ASSERT_NE(board, nullptr);
  EXPECT_EQ(board->rom_list, std::vector<std::string>{"p1.bin"});
  ASSERT_EQ(dialogs.messages.size(), 1u) << "one box tells them all";
  EXPECT_EQ(dialogs.messages[0],
            "Error (exclamation): Sound file not found: gone.snd\nROM file not found: gone.dm\n"
            "ROM file is empty: empty.bin\nROM file not found: gone.p2");
  // The writer puts out the unusable names as well, so that a stop does not strip the game of
  // files that were only away for the moment.
  game.WriteGameFile(gam);
  const std::string text = read_text(gam);
  for (const char* line :
       {"Sound gone.snd", "DOTROM gone.dm", "ROM empty.bin", "ROM gone.p2", "ROM p1.bin"})
    EXPECT_TRUE(has_line(text, line)) << line << "\n" << text;

  // Back again: the next load finds it.
  file("gone.p2");
  dialogs.messages.clear();
  game.ReadGameFile(gam);
  ASSERT_NE(board, nullptr);
  // gone.p2 is back and sorts before p1.bin. The sound file, the dot-matrix ROM and empty.bin are
  // still refused, hence the one message.
  EXPECT_EQ(board->rom_list, (std::vector<std::string>{"gone.p2", "p1.bin"}));
  EXPECT_EQ(dialogs.messages.size(), 1u);
  game.WriteGameFile(gam);
  std::istringstream lines(read_text(gam));
  int rom_lines = 0;
  // The comparison adds 1 for a line that begins with ROM and 0 for others. empty.bin, gone.p2 and
  // p1.bin make 3; a name kept in both the normal and the Unread list would make 4.
  for (std::string l; std::getline(lines, l);) rom_lines += l.rfind("ROM ", 0) == 0;
  EXPECT_EQ(rom_lines, 3) << "each name once";

  // A layout that is away, or there but unreadable, stays named too.
  const struct {
    const char* name;
    bool present, reads;
  } layouts_cases[] = {{"away", false, true}, {"unreadable", true, false}};
  for (const auto& c : layouts_cases) {
    // The layout is renamed away and, at the end of the round, back again, for the next case needs
    // it present to show that it is the reading that fails.
    if (!c.present) fs::rename(dir / "panel.dat", dir / "away.dat");
    layout_ok = c.reads;
    board.reset();
    game.ReadGameFile(gam);
    EXPECT_EQ(board, nullptr) << c.name;
    game.WriteGameFile(gam);
    EXPECT_TRUE(has_line(read_text(gam), "Layout panel.dat")) << c.name << "\n" << read_text(gam);
    if (!c.present) fs::rename(dir / "away.dat", dir / "panel.dat");
  }
}

TEST_F(GameFileTest, NamesAreRelativeUnlessTheyShareOnlyTheRoot) {
  struct Case {
    const char* names_folder;
    const char* name;
    const char* folder;
    const char* written;
  };
  // A result is relative as long as the paths share more than the root; /g/a and /usr/roms share
  // only that, so the name stays full. Folders are compared by whole names: /g/ab lies beside
  // /g/a, not below it, hence ../ab/x.p1. A relative name whose folder stays the same is not
  // touched at all.
  const Case cases[] = {
      {"/g/a", "x.p1", "/g/a", "x.p1"},
      {"/g/a", "../b/./x.p1", "/g/a", "../b/./x.p1"},  // nothing moved: word for word
      {"/g/a", "../b/x.p1", "/g/c/d", "../../b/x.p1"},
      {"/g/a", "/g/a/sub/x.p1", "/g/a", "sub/x.p1"},
      {"/g/a", "/g/a/../b/x.p1", "/g/a", "../b/x.p1"},  // a layout's path as it was read
      {"/g/a", "/g/ab/x.p1", "/g/a", "../ab/x.p1"},
      {"/g/a", "/g/x.p1", "/g/a/", "../x.p1"},
      {"/g/a", "/usr/roms/x.p1", "/g/a", "/usr/roms/x.p1"},
      {"/g/a", "x.p1", "/h", "/g/a/x.p1"},
      {"", "x.p1", "", "x.p1"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(name_from(c.names_folder, c.name, c.folder), c.written)
        << c.name << " from " << c.names_folder << " into " << c.folder;
}

TEST_F(GameFileTest, TheRamNameStaysInTheGameFolder) {
  // A parent folder, a subfolder, a full path and a bare .. each point to something other than a
  // plain file name. The load drops the name and says so once, and the writer then has no RAM line
  // to repeat it with.
  for (const char* bad : {"../escape.ram", "sub/x.ram", "/tmp/x.ram", ".."}) {
    dialogs.messages.clear();
    game.ReadGameFile(game_file(std::string("RAM ") + bad + "\n"));
    ASSERT_EQ(dialogs.messages.size(), 1u) << bad;
    EXPECT_NE(dialogs.messages[0].find(bad), std::string::npos) << dialogs.messages[0];
    EXPECT_TRUE(game.files.RamName.empty()) << bad;
    EXPECT_FALSE(has_keyword(game.GameFileText(), "RAM")) << bad;
  }
  dialogs.messages.clear();
  game.ReadGameFile(game_file("RAM game.ram\n"));
  EXPECT_TRUE(dialogs.messages.empty());
  EXPECT_TRUE(has_line(game.GameFileText(), "RAM game.ram"));
}

// The board the game starts knows its NV-RAM's name and whether its set is whole: a set that
// lacked a file ran another program, whose memory is not the game's.
TEST_F(GameFileTest, TheBoardWritesTheNvramOnlyForTheWholeSetUnderTheGamesName) {
  struct Case {
    const char* name;
    std::string lines;
    const char* written;  // nullptr: no NV-RAM
  } cases[] = {
      {"the whole set", "ROM p1.bin\n", "game.ram"},
      {"one ROM of two missing", "ROM gone.p2\nROM p1.bin\n", nullptr},
      {"one ROM of two empty", "ROM empty.bin\nROM p1.bin\n", nullptr},
      {"a RAM line", "RAM own.ram\nROM p1.bin\n", "own.ram"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The case before may have saved one of these; left in place, it would pass for the work of
    // this board.
    for (const char* n : {"game.ram", "own.ram"}) fs::remove(dir / n);
    file("p1.bin");
    file("empty.bin", "");
    file("panel.dat");
    board.reset();
    game.ReadGameFile(game_file("System MPU4\nLayout panel.dat\n" + c.lines));
    ASSERT_NE(board, nullptr);
    const uint8_t memory[4] = {1, 2, 3, 4};
    // SaveNvramFile tells whether it wrote. The board starts in each case, with p1.bin alone if
    // need be, so a refusal here comes from the incomplete set. Without a RAM line the name is
    // taken from the game file: game.gam gives game.ram.
    EXPECT_EQ(board->SaveNvramFile(memory, sizeof memory), c.written != nullptr);
    for (const char* n : {"game.ram", "own.ram"})
      EXPECT_EQ(fs::exists(dir / n), c.written && std::string(n) == c.written) << n;
  }
}

// In a folder with the sticky bit another user's file cannot be replaced: the load says what
// will not be kept, before the play.
TEST_F(GameFileTest, ASharedStickyFolderIsToldAtTheLoad) {
  struct Case {
    const char* name;
    bool game_theirs, ram_theirs;
    std::string told;  // empty: nothing
  } cases[] = {
      {"all the player's", false, false, ""},
      {"another user's game file", true, false,
       "another user's game.gam cannot be replaced there: this session's meters will not be "
       "kept"},
      {"another user's NV-RAM", false, true,
       "another user's game.ram cannot be replaced there: this session's NV-RAM will not be "
       "kept"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own folder, because the owners and permissions set below must not reach
    // the next one.
    TempDir shared;
    for (const char* n : {"p1.bin", "panel.dat", "game.ram"}) write_text(shared / n, "x");
    write_text(shared / "game.gam", "System MPU4\nLayout panel.dat\nROM p1.bin\n");
    testing_support::give_to_other_user(shared.path());
    // In a sticky folder a file can be replaced by its owner, the folder's owner or root. The
    // content goes to the player first and the folder then back to root, so that the right to
    // replace a file hangs on the owner of that file alone.
    ASSERT_EQ(::chown(shared.path().c_str(), 0, 0), 0);
    fs::permissions(shared.path(), fs::perms::all | fs::perms::sticky_bit);
    // Root plays the other user here. Changing owners like this needs the test itself to run as
    // root.
    if (c.game_theirs) ASSERT_EQ(::chown((shared / "game.gam").c_str(), 0, 0), 0);
    if (c.ram_theirs) ASSERT_EQ(::chown((shared / "game.ram").c_str(), 0, 0), 0);
    // The load runs as the player, since root may replace files in spite of the sticky bit. The
    // messages come back joined into one text.
    const std::string told = testing_support::run_step(true, {}, [&] {
      game.ReadGameFile(shared / "game.gam");
      std::string all;
      for (const std::string& m : dialogs.messages) all += m + "\n";
      return all;
    });
    // Other messages would not matter in this case; only one about a sticky folder would be wrong.
    if (c.told.empty()) {
      EXPECT_EQ(told.find("sticky"), std::string::npos) << told;
    } else {
      EXPECT_NE(told.find("The game folder " + shared.path().string() + " is shared (sticky) and " +
                          c.told),
                std::string::npos)
          << told;
    }
  }
}

TEST_F(GameFileTest, AGameFileThatCannotBeReadIsReported) {
  const fs::path missing = dir / "nowhere.gam";
  game.ReadGameFile(missing);
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_NE(dialogs.messages[0].find(missing.string()), std::string::npos) << dialogs.messages[0];
  EXPECT_TRUE(main.GameFileName.empty()) << "nothing was loaded";
}

// The writer adds the lines a file left out, so a file of 1 MB comes out larger: what it would
// write past the reader's limit is refused with the limit named, and the file stays readable.
TEST_F(GameFileTest, WhatIsWrittenIsReadAgainAndSizeRefusalsNameTheLimit) {
  // Builds a readable file of exactly size bytes: 12 for the System line, 11 for each ROM line,
  // and a last line filled up with n, whose other 5 bytes are "ROM " and the line end. The loop
  // stops with 11 to 21 bytes left, so the last name has 6 to 16 letters.
  auto of_size = [](std::size_t size) {
    std::string text = "System MPU4\n";
    while (text.size() + 22 <= size) text += "ROM nofile\n";
    text += "ROM " + std::string(size - text.size() - 5, 'n') + "\n";
    return text;
  };
  const std::string limit = of_size(std::size_t{1} << 20);
  ASSERT_EQ(limit.size(), 1u << 20);
  const fs::path p = game_file(limit);
  game.ReadGameFile(p);
  EXPECT_EQ(main.MachineType, kSystemMPU4) << "a file of 1 MB is read";
  // (1048576 - 12) / 11 = 95324 lines, the filled-up one included. A missing name that is repeated
  // is kept once for each line, although the message tells it once.
  ASSERT_EQ(game.files.UnreadRoms.size(), (limit.size() - 12) / 11);
  dialogs.messages.clear();
  // The file just fits, and the lines it lacked, such as Delay and Hopper, push the new text over
  // the limit. The size has to be checked before the old file is replaced, or the player would be
  // left without either.
  game.WriteGameFile(p);
  EXPECT_EQ(dialogs.messages,
            std::vector<std::string>{"Error: cannot write " + p.string() + ": larger than 1 MB"});
  EXPECT_EQ(read_text(p), limit) << "the file stays as it was";

  dialogs.messages.clear();
  // One byte more than 1 MB is already too large to be read.
  game.ReadGameFile(game_file(limit + "\n"));
  EXPECT_EQ(dialogs.messages,
            std::vector<std::string>{"Error: cannot read " + p.string() + ": larger than 1 MB"});

  // With room for the lines the writer adds, the file is written and read again.
  game.ReadGameFile(game_file(of_size((std::size_t{1} << 20) - 8192)));
  dialogs.messages.clear();
  // The file now stays 8192 bytes below the limit, which is more than the added lines take. It
  // grows, as the size check shows, and is still small enough for the reader.
  game.WriteGameFile(p);
  EXPECT_TRUE(dialogs.messages.empty());
  EXPECT_GT(read_text(p).size(), (std::size_t{1} << 20) - 8192);
  // Taken before the next load, which fills the list anew.
  const std::size_t roms = game.files.UnreadRoms.size();
  game.ReadGameFile(p);
  EXPECT_EQ(game.files.UnreadRoms.size(), roms);
  EXPECT_EQ(dialogs.messages.size(), 1u) << "one box for the missing ROMs, no refusal";
}

TEST_F(GameFileTest, FailedWritesAreReported) {
  // Appending an empty name gives a path that ends in a separator and has no file name.
  game.WriteGameFile(dir.path() / "");
  EXPECT_TRUE(dialogs.messages.empty()) << "no name, nothing written";
  // The folder does not exist, so nothing can be created in it; the message has to give the path
  // that was asked for.
  game.WriteGameFile(dir / "missing" / "g.gam");
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_EQ(dialogs.messages[0].rfind("Error: ", 0), 0u);
  const std::string& m = dialogs.messages[0];
  EXPECT_NE(m.find((dir / "missing" / "g.gam").string()), std::string::npos) << m;
  EXPECT_EQ(m.find(".tmp"), std::string::npos) << "the user never named the temporary file: " << m;
}

// A kill between a write and its rename leaves the writer's temporary; the game's next start
// takes away those in the game's folder and in its layout's, and nothing else, however much a
// user's file looks like another program's temporary.
TEST_F(GameFileTest, AStartRemovesOnlyTheProgramsOwnLeftovers) {
  fs::create_directory(dir / "layouts");
  file("layouts/panel.dat");
  file("p1.bin");
  // The writer's own names are a fixed prefix, sixteen hexadecimal digits and .tmp. One is placed
  // in the game's folder and one in the layout's.
  const std::vector<std::string> own = {".tavo-0123456789abcdef.tmp",
                                        "layouts/.tavo-00000000deadbeef.tmp"};
  // These come close without matching: names in the style of other programs' temporaries, and the
  // writer's own form with a 1 after .tmp. One lies in the layout's folder, so that the choice by
  // name is checked there too.
  const std::vector<std::string> users = {".game.gam.tmp11",        ".game.ram.tmp22",
                                          ".panel.dat.tmp5",        "notes.txt",
                                          ".notes.txt.tmp2024",     ".tavo-0123456789abcdef.tmp1",
                                          "layouts/.panel.dat.tmp5"};
  for (const auto& n : own) file(n);
  for (const auto& n : users) file(n);
  // sub is neither the game's folder nor the layout's, so even a name of the right form has to
  // stay there.
  fs::create_directory(dir / "sub");
  write_text(dir / "sub" / ".tavo-0000000000000001.tmp", "x");
  game.ReadGameFile(game_file("System MPU4\nLayout layouts/panel.dat\nROM p1.bin\n"));
  ASSERT_NE(board, nullptr);
  for (const auto& n : own) EXPECT_FALSE(fs::exists(dir / n)) << n;
  for (const auto& n : users) EXPECT_TRUE(fs::exists(dir / n)) << n;
  EXPECT_TRUE(fs::exists(dir / "sub" / ".tavo-0000000000000001.tmp")) << "no other folder";
}

// Another copy of the program, with whatever instance folder, plays the game: this copy says so
// and starts nothing. The system drops a crashed copy's lock.
TEST_F(GameFileTest, AGameAnotherCopyPlaysIsNotStarted) {
  file("panel.dat");
  file("p1.bin");
  const fs::path gam = game_file("System MPU4\nLayout panel.dat\nROM p1.bin\n");
  const fs::path other = file("other.gam", "System MPU4\nLayout panel.dat\nROM p1.bin\n");
  // ready tells the parent that the child has tried the lock; hold keeps the child waiting, since
  // nothing is ever written to it.
  int ready[2], hold[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(hold), 0);
  // It takes a second process to show both halves: the game refused while another copy holds it,
  // and free again once that copy has been killed.
  const pid_t copy = ::fork();
  // The child ends through _exit, so that it cannot return into the test run and go through the
  // remaining tests or the clean-up a second time.
  if (copy == 0) {
    FileInUseLock lock(gam);
    char c = lock.in_use() ? 'n' : 'y';
    [[maybe_unused]] ssize_t n = ::write(ready[1], &c, 1);
    n = ::read(hold[0], &c, 1);  // until killed
    ::_exit(0);
  }
  char c = 0;
  // Blocks until the child has reported; without this wait the load below could get to the lock
  // first.
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, 'y') << "the other copy took the game";

  game.ReadGameFile(gam);
  EXPECT_EQ(dialogs.messages, std::vector<std::string>{
                                  "Error: Game in use by another copy of TAVO: " + gam.string()});
  EXPECT_EQ(board, nullptr);
  EXPECT_EQ(clears, 0) << "nothing of this copy changed";
  EXPECT_TRUE(history.empty());
  game.ReadGameFile(other);
  EXPECT_NE(board, nullptr) << "another game of the same folder plays";
  board.reset();

  ::kill(copy, SIGKILL);
  // kill returns before the child is gone. waitpid waits for its end, and so for the release of
  // the lock, before the game is loaded again.
  int status = 0;
  ::waitpid(copy, &status, 0);
  dialogs.messages.clear();
  game.ReadGameFile(gam);
  EXPECT_TRUE(dialogs.messages.empty());
  EXPECT_NE(board, nullptr) << "the crashed copy's lock went with it";
  {
    // The lock taken by the load is still held after ReadGameFile has returned, and it refuses a
    // second one even from the same process.
    FileInUseLock second(gam);
    EXPECT_TRUE(second.in_use()) << "this copy holds the game it plays";
  }
  board.reset();
  for (int fd : {ready[0], ready[1], hold[0], hold[1]}) ::close(fd);
}

// A user's edit of the game file while the game ran stands; the stop writes the game beside it.
TEST_F(GameFileTest, AStopKeepsAGameFileChangedMeanwhile) {
  file("panel.dat");
  file("p1.bin");
  const std::string text = "System MPU4\nLayout panel.dat\nROM p1.bin\nPlayed 4\n";
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> meanwhile;
    bool kept;
  };
  // What decides is the content, not the time of writing: the same bytes written again are no
  // change. In the last case only the first byte differs, X for S, so comparing sizes would not
  // notice it. A removed file holds no edit to lose, and the game is written under its own name
  // again.
  const Case cases[] = {
      {"nothing", [](const fs::path&) {}, false},
      {"the same bytes written again", [&](const fs::path& p) { write_text(p, text); }, false},
      {"removed", [](const fs::path& p) { fs::remove(p); }, false},
      {"edited", [&](const fs::path& p) { write_text(p, text + "Delay 7\n"); }, true},
      {"cut short", [&](const fs::path& p) { write_text(p, text.substr(0, 20)); }, true},
      {"same size", [&](const fs::path& p) { write_text(p, "X" + text.substr(1)); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir d;
    const fs::path gam = d / "game.gam";
    write_text(gam, text);
    for (const char* n : {"panel.dat", "p1.bin"}) write_text(d / n, "x");
    // The first name the writer would turn to is taken already, so the game has to go to
    // game-played2.gam and leave this text alone.
    write_text(d / "game-played.gam", "the user's");
    dialogs.messages.clear();
    game.ReadGameFile(gam);
    ASSERT_NE(board, nullptr);
    c.meanwhile(gam);
    // Read before the stop, since this is what must still be there after it; empty when the file
    // was removed.
    const std::string users = fs::exists(gam) ? read_text(gam) : "";
    game.WriteGameFileAtStop(gam);
    // The board belongs to the fixture and would otherwise outlive d, whose folder it was started
    // from.
    board.reset();
    EXPECT_EQ(read_text(d / "game-played.gam"), "the user's");
    if (c.kept) {
      EXPECT_EQ(read_text(gam), users) << "the user's edit stands";
      // The file said 4 and the load made it 5, so this line tells the game's own text from the
      // user's.
      EXPECT_TRUE(has_line(read_text(d / "game-played2.gam"), "Played 5"));
      EXPECT_EQ(dialogs.messages,
                std::vector<std::string>{"Error: " + gam.string() +
                                         " was changed by another program while the game ran: it "
                                         "is kept and the game is saved as game-played2.gam"});
    } else {
      EXPECT_TRUE(has_line(read_text(gam), "Played 5"));
      EXPECT_FALSE(fs::exists(d / "game-played2.gam"));
      EXPECT_TRUE(dialogs.messages.empty());
    }
  }
}

TEST_F(GameFileTest, APipeOrFolderAsTheGameFileIsRefusedAtOnce) {
  testing_support::make_fifo(dir / "pipe.gam");
  fs::create_directory(dir / "folder.gam");
  // Opening a pipe for reading normally waits until someone opens it for writing, so the load has
  // to find out what kind of file it is and refuse it without such a wait.
  ASSERT_TRUE(testing_support::ends_despite_fifo(dir / "pipe.gam",
                                                 [&] { game.ReadGameFile(dir / "pipe.gam"); }));
  game.ReadGameFile(dir / "folder.gam");
  EXPECT_EQ(dialogs.messages,
            (std::vector<std::string>{
                "Error: cannot read " + (dir / "pipe.gam").string() + ": not a regular file",
                "Error: cannot read " + (dir / "folder.gam").string() + ": Is a directory"}));
  EXPECT_TRUE(main.GameFileName.empty());
}

// As a player, not root: a ROM the player cannot read is no part of the set, the rest of which
// plays, and a game folder the player cannot write is told before the play.
TEST_F(GameFileTest, AsAPlayerUnreadableRomsAreLeftOutAndAnUnwritableFolderIsTold) {
  struct Case {
    const char* name;
    bool rom_readable, folder_writable;
    std::string outcome;
  } cases[] = {
      {"all readable and writable", true, true, "roms: p1.bin p2.bin"},
      {"a ROM of mode 000", false, true,
       "Error (exclamation): cannot read GAME/p1.bin: Permission denied\nroms: p2.bin"},
      {"a folder of mode 555", true, false,
       "Error (exclamation): The game folder GAME cannot be written (Permission denied): this "
       "session's meters and NV-RAM will not be kept\nroms: p1.bin p2.bin"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir d;
    for (const char* n : {"panel.dat", "p1.bin", "p2.bin"}) write_text(d / n, "x");
    write_text(d / "game.gam", "System MPU4\nLayout panel.dat\nROM p1.bin\nROM p2.bin\n");
    // The load has to run as the owner of these files and not as root, for root can read a file of
    // mode 000 and write into a folder of mode 555 all the same.
    testing_support::give_to_other_user(d.path());
    if (!c.rom_readable) fs::permissions(d / "p1.bin", fs::perms::none);
    if (!c.folder_writable)
      fs::permissions(d.path(), fs::perms::owner_read | fs::perms::owner_exec |
                                    fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
    const std::string outcome = testing_support::as_other_user([&] {
      dialogs.messages.clear();
      game.ReadGameFile(d / "game.gam");
      std::string out;
      for (const auto& m : dialogs.messages) out += m + "\n";
      out += "roms:";
      // Without a board the list is empty and the outcome ends in a bare "roms:", which matches
      // none of the cases.
      for (const auto& r : board ? board->rom_list : std::vector<std::string>{}) out += " " + r;
      return out;
    });
    // The folder's name differs from run to run, so the expected texts say GAME in its place.
    std::string expected = c.outcome;
    for (auto at = expected.find("GAME"); at != std::string::npos; at = expected.find("GAME"))
      expected.replace(at, 4, d.path().string());
    EXPECT_EQ(outcome, expected);
    // The folder of mode 555 gets its write permission back before d goes away.
    fs::permissions(d.path(), fs::perms::owner_all);
  }
}

// A file that is there but cannot be read is not "not found".
TEST_F(GameFileTest, ADeviceOrLinkLoopInAFilesPlaceIsToldAsSuch) {
  file("p1.bin");
  file("panel.dat");
  // A link to a device, a link to itself and a folder: each exists under its name but is no file a
  // ROM or layout could be read from, and each has its own reason in the message.
  fs::create_symlink("/dev/null", dir / "device");
  fs::create_symlink("loop", dir / "loop");
  fs::create_directory(dir / "folder");
  // Each text is complete but for its last word, which the loop adds. The other lines are good and
  // the keyword under test stands last, so the one message can only be about the name added there.
  const struct {
    const char* keyword;
    std::string lines;
  } kinds[] = {
      {"ROM", "Layout panel.dat\nROM p1.bin\nROM "},
      {"DOTROM", "Layout panel.dat\nROM p1.bin\nDOTROM "},
      {"Sound", "Layout panel.dat\nROM p1.bin\nSound "},
      {"Layout", "ROM p1.bin\nLayout "},
  };
  const struct {
    const char* name;
    const char* reason;
  } things[] = {{"device", "not a regular file"},
                {"loop", "Too many levels of symbolic links"},
                {"folder", "Is a directory"}};
  for (const auto& k : kinds)
    for (const auto& t : things) {
      SCOPED_TRACE(std::string(k.keyword) + " " + t.name);
      dialogs.messages.clear();
      game.ReadGameFile(game_file("System MPU4\n" + k.lines + t.name + "\n"));
      // The message has the same form for the four keywords and gives the full path, whereas a
      // file that is missing is told by its name as the game file has it.
      EXPECT_EQ(dialogs.messages,
                std::vector<std::string>{"Error (exclamation): cannot read " +
                                         (dir / t.name).string() + ": " + t.reason});
    }
}

}  // namespace
