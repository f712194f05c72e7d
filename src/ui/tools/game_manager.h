// The game manager without widgets: one game file's summary row, the sums over the rows and
// their texts, the column sort, the folder walk that finds the game files (resumable, so the
// window runs it in slices), and the NV-RAM backup.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

constexpr int kGameColumns = 8;

// A list row: the caption (game name) and the sub-items version, type, played, total in,
// total out, percentage, status and the game file's path.
struct GameRow {
  enum Sub { kVersion, kType, kPlayed, kTotalIn, kTotalOut, kPercent, kStatus, kPath, kSubs };
  std::string name;
  std::array<std::string, kSubs> sub;
  int64_t total_in = 0, total_out = 0;
};

// A .dat layout's game name and version (empty when it names none).
using LayoutTitleReader =
    std::function<void(const std::filesystem::path&, std::string& name, std::string& version)>;

// The row of one game file; nothing when it cannot be read, does not open with "System" or
// names no game. The files it names are looked for in its own folder.
std::optional<GameRow> ReadGameSummary(const std::filesystem::path& path,
                                       const LayoutTitleReader& read_title);

// out / in × 100 with two decimals; "0.00" when in is 0.
std::string PercentText(int64_t total_out, int64_t total_in);

// The sums below the list.
struct ManagerTotalsText {
  std::string games, total_in, total_out, profit_loss, percentage;
  bool loss = false;  // out below in: the profit/loss shows red
};
ManagerTotalsText FormatTotals(int64_t rows, int64_t total_in, int64_t total_out);

// Text columns by the caller's comparison (strcmp-like), the number columns by value; the
// result is scaled by direction, so +1 sorts text columns ascending and numbers descending.
// Equal values compare equal.
using TextCompare = std::function<int(const std::string&, const std::string&)>;
int CompareGames(const GameRow& a, const GameRow& b, int column, int direction,
                 const TextCompare& text_compare);
// Sorts stably by the column in the given direction.
void SortGames(std::vector<GameRow>& rows, int column, int direction,
               const TextCompare& text_compare);

// The walk of a root folder: every entry is counted, folders whose names start with '.' are not
// entered, folders already entered (a link back up the tree) are not entered again, and every
// ".gam" file becomes a row when it reads as one.
class GameScan {
 public:
  explicit GameScan(LayoutTitleReader read_title) : read_title_(std::move(read_title)) {}

  // Empties the rows and sums and starts at root (a final '/' dropped).
  void Start(const std::filesystem::path& root);
  // Walks at most `entries` entries; false once the walk has ended.
  bool Step(int entries);
  bool running() const { return !stack_.empty(); }

  std::vector<GameRow> rows;
  int64_t files_scanned = 0;
  int64_t total_in = 0, total_out = 0;

 private:
  void enter(const std::filesystem::path& folder);

  LayoutTitleReader read_title_;
  std::vector<std::filesystem::directory_iterator> stack_;
  std::set<std::filesystem::path> entered_;
};

// The backup folder of one game folder under the backup root: the folder's own name and a hash
// of its whole path, so same-named games in two folders keep apart.
std::filesystem::path BackupFolderFor(const std::filesystem::path& backup_root,
                                      const std::filesystem::path& game_folder);
// Copies every row's NV-RAM file that exists into its backup folder, replacing older copies;
// the number copied.
int BackupRam(const std::vector<GameRow>& rows, const std::filesystem::path& backup_root);
// The game's picture beside its game file (the NV-RAM naming with "bmp").
std::filesystem::path ThumbnailPath(const std::filesystem::path& game_file);
