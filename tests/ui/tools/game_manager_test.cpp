// ctest-labels: tools
// ctest-no-gui
// The game manager's rows, sums, sort and folder walk, and the NV-RAM backup, on temporary
// folders.
#include "ui/tools/game_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "machine/tsystem.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using testing_support::read_bytes;
using testing_support::TempDir;
using testing_support::write_bytes;

// Small game files are written into a temporary folder and then read, summed, sorted, walked and
// backed up by the game manager's functions, without a window. ReadGameSummary turns one file into
// a GameRow, GameScan collects such rows from a folder tree in slices while adding up money and
// entries, and BackupRam takes rows to find the NV-RAM files beside the games. The helpers create
// parent folders as needed, so a test can name a nested path directly.
void write_text(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  // The temporary stream closes at the end of the statement, so the file is complete when the
  // function returns.
  std::ofstream(p, std::ios::binary) << text;
}

// Names every .dat after itself, so a test sees which layout was read.
void title_from_file_name(const fs::path& p, std::string& name, std::string& version) {
  name = "Title of " + p.filename().string();
  version = "v9";
}

std::vector<std::string> names(const std::vector<GameRow>& rows) {
  std::vector<std::string> out;
  for (const auto& r : rows) out.push_back(r.name);
  return out;
}

TEST(GameSummary, RowsFromGameFiles) {
  TempDir dir;
  for (const char* f : {"game.p1", "game.res", "game.dat", "game.snd"}) write_text(dir / f, "x");
  // A case without a row stops after the flag; the empty defaults fill the rest and are not
  // compared.
  struct Case {
    const char* name;
    std::string text;
    bool row;
    // Left out where the file gives no row.
    std::string game{}, version{}, played{}, in{}, out{}, percent{}, status{};
  };
  // Both names are relative and exist beside the .gam file, so a case that appends these lines
  // passes the file checks.
  const std::string files = "ROM game.p1\nLayout game.res\n";
  // The percentage comes from the money: 150 out of 200 gives 75.00, whatever SetPercent says. A
  // file without counters shows 0 played but leaves both totals empty. Lines are taken in order,
  // so a missing sound file named before the ROM line leaves the status at the ROM entry not yet
  // read.
  const Case cases[] = {
      {"a complete game",
       "System MPU4\nGame  Lucky Sevens\nVersion 1.2\nPlayed 7\nTotalIn 200\nTotalOut 150\n"
       "SetPercent 80\n" +
           files,
       true, "Lucky Sevens", "1.2", "7", "200", "150", "75.00", "OK"},
      {"another word before System", "Game X\nSystem MPU4\n" + files, false},
      {"no System at all", "", false},
      {"no game name", "System MPU4\n" + files, false},
      {"a missing ROM file", "System MPU3\nGame X\nLayout game.res\nROM gone.p1\n", true, "X", "",
       "0", "", "", "0.00", "gone.p1 missing"},
      {"a missing layout file", "System MPU3\nGame X\nROM game.p1\nLayout gone.res\n", true, "X",
       "", "0", "", "", "0.00", "gone.res missing"},
      {"no ROM entry", "System MPU3\nGame X\nLayout game.res\n", true, "X", "", "0", "", "", "0.00",
       "ROM entry missing"},
      {"no layout entry", "System MPU3\nGame X\nROM game.p1\n", true, "X", "", "0", "", "", "0.00",
       "RES entry missing"},
      {"a missing sound file stops before the ROM lines",
       "System MPU4\nGame X\nSound gone.snd\n" + files, true, "X", "", "0", "", "", "0.00",
       "ROM entry missing"},
      {"a .dat layout's title names the game",
       "System MPU4\nGame X\nVersion 1\nROM game.p1\nLayout game.dat\nSound game.snd\n", true,
       "Title of game.dat", "v9", "0", "", "", "0.00", "OK"},
      {"only total in", "System MPU4\nGame X\nTotalIn 50\n" + files, true, "X", "", "0", "50", "",
       "0.00", "OK"},
  };
  for (const Case& c : cases) {
    write_text(dir / "case.gam", c.text);
    auto row = ReadGameSummary(dir / "case.gam", title_from_file_name);
    // Fatal on a mismatch, so the fields below are read just when a row was expected and is there.
    ASSERT_EQ(row.has_value(), c.row) << c.name;
    if (!row) continue;
    EXPECT_EQ(row->name, c.game) << c.name;
    EXPECT_EQ(row->sub[GameRow::kVersion], c.version) << c.name;
    EXPECT_EQ(row->sub[GameRow::kPlayed], c.played) << c.name;
    EXPECT_EQ(row->sub[GameRow::kTotalIn], c.in) << c.name;
    EXPECT_EQ(row->sub[GameRow::kTotalOut], c.out) << c.name;
    EXPECT_EQ(row->sub[GameRow::kPercent], c.percent) << c.name;
    EXPECT_EQ(row->sub[GameRow::kStatus], c.status) << c.name;
    EXPECT_EQ(row->sub[GameRow::kPath], (dir / "case.gam").string()) << c.name;
  }
  EXPECT_FALSE(ReadGameSummary(dir / "absent.gam", title_from_file_name));
}

TEST(GameSummary, LayoutWithoutTitleKeepsTheGameFilesName) {
  TempDir dir;
  write_text(dir / "g.p1", "x");
  write_text(dir / "g.dat", "x");
  write_text(dir / "g.gam", "System MPU4\nGame Own Name\nVersion 3\nROM g.p1\nLayout g.dat\n");
  // A title reader that finds nothing hands back empty strings; these must not replace the name
  // and version from the .gam file.
  auto row = ReadGameSummary(dir / "g.gam", [](const fs::path&, std::string& n, std::string& v) {
    n.clear();
    v.clear();
  });
  ASSERT_TRUE(row);
  EXPECT_EQ(row->name, "Own Name");
  EXPECT_EQ(row->sub[GameRow::kVersion], "3");
}

TEST(ManagerTotals, MoneyAndPercentageTexts) {
  struct Case {
    const char* name;
    int64_t rows, in, out;
    const char *games, *total_in, *total_out, *profit_loss, *percentage;
    bool loss;
  };
  // Amounts are in tenths of a pound and lose the remainder: 1005 shows as £100 and 905 as £90.
  // The result is out minus in, so 905 - 1005 = -100 gives £-10 and counts as a loss, and 905 /
  // 1005 rounds to 90.05%. The last case still exceeds 32 bits after the division by ten.
  const Case cases[] = {
      {"a loss", 3, 1005, 905, "3", "£100", "£90", "£-10", "90.05%", true},
      {"a profit", 1, 100, 250, "1", "£10", "£25", "£15", "250.00%", false},
      {"nothing in", 0, 0, 0, "0", "£0", "£0", "£0", "0.00%", false},
      {"past 32 bits", 2, 30000000000, 30000000000, "2", "£3000000000", "£3000000000", "£0",
       "100.00%", false},
  };
  for (const Case& c : cases) {
    ManagerTotalsText t = FormatTotals(c.rows, c.in, c.out);
    EXPECT_EQ(t.games, c.games) << c.name;
    EXPECT_EQ(t.total_in, c.total_in) << c.name;
    EXPECT_EQ(t.total_out, c.total_out) << c.name;
    EXPECT_EQ(t.profit_loss, c.profit_loss) << c.name;
    EXPECT_EQ(t.percentage, c.percentage) << c.name;
    EXPECT_EQ(t.loss, c.loss) << c.name;
  }
  EXPECT_EQ(PercentText(1, 3), "33.33");
  // Nothing paid in gives 0.00 and no division by zero.
  EXPECT_EQ(PercentText(5, 0), "0.00");
}

// The order of sub must match GameRow's indices, with the path last. Column 0 is the name and
// column n is sub[n - 1].
GameRow row(std::string name, std::string version, std::string type, std::string played,
            std::string in, std::string out, std::string percent, std::string status) {
  GameRow r;
  r.name = std::move(name);
  // Built from r.name and not from name, which was moved from on the line before.
  r.sub = {version, type, played, in, out, percent, status, "/games/" + r.name + ".gam"};
  return r;
}

TEST(CompareGames, EachColumnSortsBothWays) {
  // No column holds the same value twice, so each order and its reverse is the single right
  // answer. The numbers differ in length to tell numeric from text order: played gives 100, 10, 9,
  // where descending text would start with 9.
  const std::vector<GameRow> rows = {
      row("Bravo", "2", "MPU4", "10", "500", "", "12.50", "OK"),
      row("Alpha", "3", "MPU3", "9", "1000", "400", "40.00", "ROM entry missing"),
      row("Charlie", "1", "IMPACT", "100", "20", "5", "25.00", "a.p1 missing"),
  };
  struct Case {
    int column;
    std::vector<std::string> first_way;  // direction +1
  };
  // The empty total out of Bravo ranks below 5 and so comes last in column 5. In column 7 capitals
  // come before small letters, which puts "a.p1 missing" after "ROM entry missing".
  const Case cases[] = {
      {0, {"Alpha", "Bravo", "Charlie"}},  // text ascending
      {1, {"Charlie", "Bravo", "Alpha"}}, {2, {"Charlie", "Alpha", "Bravo"}},
      {3, {"Charlie", "Bravo", "Alpha"}},  // numbers descending
      {4, {"Alpha", "Bravo", "Charlie"}}, {5, {"Alpha", "Charlie", "Bravo"}},
      {6, {"Alpha", "Charlie", "Bravo"}}, {7, {"Bravo", "Alpha", "Charlie"}},
  };
  for (const Case& c : cases) {
    std::vector<GameRow> sorted = rows;
    SortGames(sorted, c.column, 1, nullptr);
    EXPECT_EQ(names(sorted), c.first_way) << "column " << c.column << " first click";
    SortGames(sorted, c.column, -1, nullptr);
    std::vector<std::string> reversed(c.first_way.rbegin(), c.first_way.rend());
    EXPECT_EQ(names(sorted), reversed) << "column " << c.column << " second click";
  }
}

// The two rows differ in their path alone, and no column may use it to break a tie. Both argument
// orders must give 0, since a comparison that is not symmetric would break the sort.
TEST(CompareGames, EqualValuesCompareEqualSoTheOrderIsDefined) {
  const GameRow a = row("Same", "1", "MPU4", "5", "100", "50", "50.00", "OK");
  GameRow b = a;
  b.sub[GameRow::kPath] = "/elsewhere/Same.gam";
  for (int c = 0; c < kGameColumns; ++c)
    for (int direction : {1, -1}) {
      EXPECT_EQ(CompareGames(a, b, c, direction, nullptr), 0) << "column " << c;
      EXPECT_EQ(CompareGames(b, a, c, direction, nullptr), 0) << "column " << c;
    }
  // A stable sort keeps equal rows as they were.
  std::vector<GameRow> rows = {a, b};
  SortGames(rows, 3, 1, nullptr);
  EXPECT_EQ(rows[0].sub[GameRow::kPath], a.sub[GameRow::kPath]);
  // The caller's text comparison decides the text columns.
  auto reverse = [](const std::string& x, const std::string& y) { return y.compare(x); };
  EXPECT_GT(CompareGames(row("A", "", "", "", "", "", "", ""), row("B", "", "", "", "", "", "", ""),
                         0, 1, reverse),
            0);
}

// There is no Layout line, so the status names a missing entry, but the file still gives a row and
// its money still counts. The %s is replaced as plain text, not by a format call.
const char* const kGame = "System MPU4\nGame %s\nTotalIn 100\nTotalOut 60\nROM r.p1\n";

// Puts the ROM file beside the game, which adds a second entry to the folder; the scan test counts
// on that.
void write_game(const fs::path& p, const std::string& name) {
  std::string text = kGame;
  text.replace(text.find("%s"), 2, name);
  write_text(p, text);
  write_text(p.parent_path() / "r.p1", "x");
}

TEST(GameScan, WalksTheTreeSkippingHiddenFoldersAndLinkLoops) {
  TempDir dir;
  const fs::path root = dir / "games";
  write_game(root / "top.gam", "Top");                    // with r.p1: 2 entries
  write_game(root / "sub" / "deep.GAM", "Deep");          // sub, deep.GAM, r.p1, loop: 4
  write_game(root / ".hidden" / "secret.gam", "Secret");  // .hidden: 1
  write_text(root / "notes.txt", "not a game");           // 1
  // The link points back to the root, so a walk that followed it would find the same games again
  // without end.
  fs::create_directory_symlink(root, root / "sub" / "loop");

  // The slice bounds the work of one Step; the result must be the same whether the walk pauses
  // after each entry or finishes in one go.
  for (int slice : {1, 3, 1000}) {
    GameScan scan(title_from_file_name);
    scan.Start(root.string() + "/");
    int steps = 0;
    while (scan.Step(slice)) ASSERT_LT(++steps, 1000) << "the walk ends";
    EXPECT_FALSE(scan.running());
    std::vector<std::string> found = names(scan.rows);
    // A folder's entries come in no defined order, so the names are sorted before comparing.
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::string>{"Deep", "Top"})) << "slice " << slice;
    // 2 + 4 + 1 + 1 entries. The hidden folder and the link count as one each although neither is
    // entered, and deep.GAM is found despite its capitals.
    EXPECT_EQ(scan.files_scanned, 8) << "slice " << slice;
    // Two games of 100 in and 60 out; the hidden third would make it 300 and 180.
    EXPECT_EQ(scan.total_in, 200);
    EXPECT_EQ(scan.total_out, 120);
  }
}

TEST(GameScan, AFolderThatCannotBeWalkedAddsNothing) {
  TempDir dir;
  GameScan scan(title_from_file_name);
  scan.Start(dir / "absent");
  // The very first Step reports the end, so a caller's loop stops without a special case for a bad
  // folder.
  EXPECT_FALSE(scan.Step(10));
  EXPECT_EQ(scan.files_scanned, 0);
  EXPECT_TRUE(scan.rows.empty());
}

TEST(RamBackup, SameNamedGamesInTwoFoldersKeepApart) {
  TempDir dir;
  std::vector<GameRow> rows;
  for (const char* folder : {"one", "two", "three"}) {
    const fs::path game = dir / folder / "game.gam";
    write_game(game, folder);
    if (std::string(folder) != "three")
      write_bytes(dir / folder / "game.ram", {static_cast<uint8_t>(folder[0]), 1, 2});
    // Taken without a check because write_game's text gives a row, and without a title reader
    // because it names no .dat layout.
    rows.push_back(*ReadGameSummary(game, nullptr));
  }
  const fs::path backups = dir / "RAMBackups";
  EXPECT_EQ(BackupRam(rows, backups), 2) << "the game without an NV-RAM file is not counted";
  // The backup folder is derived from the game's own folder, so two files both called game.ram
  // cannot overwrite each other. The first byte, the folder's initial, shows which copy is which.
  const fs::path one = BackupFolderFor(backups, dir / "one") / "game.ram";
  const fs::path two = BackupFolderFor(backups, dir / "two") / "game.ram";
  EXPECT_NE(one, two);
  EXPECT_EQ(read_bytes(one), (std::vector<uint8_t>{'o', 1, 2}));
  EXPECT_EQ(read_bytes(two), (std::vector<uint8_t>{'t', 1, 2}));

  write_bytes(dir / "one" / "game.ram", {9});
  EXPECT_EQ(BackupRam(rows, backups), 2);
  EXPECT_EQ(read_bytes(one), (std::vector<uint8_t>{9})) << "an older copy is replaced";

  // A folder cannot be created below a regular file, so each copy fails; the call must return 0
  // and not throw.
  EXPECT_EQ(BackupRam(rows, dir / "one" / "game.ram" / "below a file"), 0)
      << "copies that fail are not counted";
}

// The name is cut at its first dot, not its last: my.game.gam goes with my.ram and my.bmp, where
// replacing the extension would give my.game.ram. The backup must look for the file by the same
// rule, or it would find nothing to copy.
TEST(RamBackup, NamesFollowTheBoardsNvramRule) {
  EXPECT_EQ(ThumbnailPath("/g/my.game.gam"), fs::path("/g/my.bmp"));
  EXPECT_EQ(GameCompanionName("my.game.gam", "ram"), "my.ram");
  TempDir dir;
  const fs::path game = dir / "my.game.gam";
  write_game(game, "X");
  write_bytes(dir / "my.ram", {1});
  EXPECT_EQ(BackupRam({*ReadGameSummary(game, nullptr)}, dir / "b"), 1);
  EXPECT_TRUE(fs::exists(BackupFolderFor(dir / "b", dir.path()) / "my.ram"));
}

}  // namespace
