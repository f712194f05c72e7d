/*
 * Walks a folder tree for game files and turns each readable one into a list row, with running
 * sums beside the rows. Step feeds the paths it finds to ReadGameSummary, which parses the file
 * and checks that the files it names exist; formatting, sorting and the NV-RAM backup then work on
 * the finished rows. Start must come before Step, and the open folders wait on a stack between
 * calls, so the walk can stop and go on between two entries.
 */
#include "ui/tools/game_manager.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "formats/word_reader.h"
#include "machine/tsystem.h"
#include "model/game_file.h"
#include "platform/file_util.h"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMaxNvram = 16 << 20;
constexpr std::size_t kMaxGameName = 100;

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) {
    return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  });
  return s;
}

bool has_extension(const fs::path& p, const char* ext) {
  return lower(p.extension().string()) == ext;
}

// from_chars takes no leading blanks and leaves v alone when it finds no number, so an empty Total
// In cell sorts as 0.
double number_of(const std::string& text) {
  double v = 0;
  const char* begin = text.data();
  while (begin < text.data() + text.size() && *begin == ' ') ++begin;
  std::from_chars(begin, text.data() + text.size(), v);
  return v;
}

int sign(int v) {
  return (v > 0) - (v < 0);
}

// The division cuts towards zero: 1239 gives 123 and -2345 gives -234.
std::string money(int64_t tenths) {
  return "\u00a3" + std::to_string(tenths / 10);
}

}  // namespace

std::optional<GameRow> ReadGameSummary(const fs::path& path, const LayoutTitleReader& read_title) {
  auto bytes = read_file(path, kMaxGameFileBytes);
  if (!bytes) return std::nullopt;
  const fs::path folder = path.parent_path();
  auto exists = [&folder](const std::string& name) {
    std::error_code ec;
    return !name.empty() && fs::is_regular_file(resolve_in(folder, name), ec);
  };

  const auto text = after_byte_order_marks(
      std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
  if (!text) return std::nullopt;
  WordReader in(*text);
  GameRow row;
  std::string status = "OK";
  std::optional<int> played, total_in, total_out;
  bool system_seen = false, rom_seen = false, layout_seen = false;
  while (!in.done()) {
    std::string_view w = in.word();
    if (!system_seen) {
      if (w != "System") break;
      row.sub[GameRow::kType] = std::string(in.word());
      system_seen = true;
      continue;
    }
    const bool names_file = w == "ROM" || w == "Layout" || w == "Sound";
    if (names_file) {
      std::string file(in.file_name());
      if (w == "ROM") rom_seen = true;
      if (w == "Layout") layout_seen = true;
      // The first file not found ends the parse, so any totals or name further down are left out
      // of the row.
      if (!exists(file)) {
        status = file + " missing";
        break;
      }
      if (w == "Layout" && has_extension(file, ".dat") && read_title) {
        std::string name, version;
        read_title(resolve_in(folder, file), name, version);
        // A layout that names no game leaves the game file's own name standing.
        if (!name.empty()) {
          row.name = name;
          row.sub[GameRow::kVersion] = version;
        }
      }
    } else if (w == "SetPercent") {
      // The value is read only to get past it, or it would be taken for the next keyword.
      in.number();
    } else if (w == "TotalIn") {
      total_in = in.number();
    } else if (w == "TotalOut") {
      total_out = in.number();
    } else if (w == "Played") {
      played = in.number();
    } else if (w == "Game") {
      // Name sources overwrite each other in file order: a Game line after the Layout line
      // replaces the layout's title.
      row.name = std::string(in.rest_of_line().substr(0, kMaxGameName));
    } else if (w == "Version") {
      row.sub[GameRow::kVersion] = in.file_name();
    }
  }
  if (!system_seen || row.name.empty()) return std::nullopt;

  row.total_in = total_in.value_or(0);
  row.total_out = total_out.value_or(0);
  row.sub[GameRow::kPlayed] = std::to_string(played.value_or(0));
  // Totals the file lacks stay blank in the list but count as 0 in the sums, while a missing
  // Played shows 0.
  if (total_in) row.sub[GameRow::kTotalIn] = std::to_string(*total_in);
  if (total_out) row.sub[GameRow::kTotalOut] = std::to_string(*total_out);
  row.sub[GameRow::kPercent] = PercentText(row.total_out, row.total_in);
  // A missing entry outranks a missing file, and ROM is tested before Layout.
  row.sub[GameRow::kStatus] = !rom_seen      ? "ROM entry missing"
                              : !layout_seen ? "RES entry missing"
                                             : status;
  row.sub[GameRow::kPath] = path.string();
  return row;
}

std::string PercentText(int64_t total_out, int64_t total_in) {
  if (total_in == 0) return "0.00";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f",
                static_cast<double>(total_out) / static_cast<double>(total_in) * 100.0);
  return buf;
}

// The sums come in tenths: in 12345 and out 10000 give 1234, 1000, a profit/loss of -234 with loss
// set, and 81.00%.
ManagerTotalsText FormatTotals(int64_t rows, int64_t total_in, int64_t total_out) {
  ManagerTotalsText t;
  t.games = std::to_string(rows);
  t.total_in = money(total_in);
  t.total_out = money(total_out);
  t.profit_loss = money(total_out - total_in);
  t.loss = total_out < total_in;
  t.percentage = PercentText(total_out, total_in) + "%";
  return t;
}

int CompareGames(const GameRow& a, const GameRow& b, int column, int direction,
                 const TextCompare& text_compare) {
  auto text = [&text_compare](const std::string& x, const std::string& y) {
    return sign(text_compare ? text_compare(x, y) : x.compare(y));
  };
  int r = 0;
  if (column == 0) {
    r = text(a.name, b.name);
  } else if (column == 1 || column == 2 || column == 7) {
    r = text(a.sub[static_cast<std::size_t>(column - 1)],
             b.sub[static_cast<std::size_t>(column - 1)]);
  } else if (column >= 3 && column <= 6) {
    const double x = number_of(a.sub[static_cast<std::size_t>(column - 1)]);
    const double y = number_of(b.sub[static_cast<std::size_t>(column - 1)]);
    // The larger number compares as smaller: 10 against 5 gives -1, which puts 10 first when
    // direction is 1.
    r = y > x ? 1 : y < x ? -1 : 0;
  }
  return r * direction;
}

void SortGames(std::vector<GameRow>& rows, int column, int direction,
               const TextCompare& text_compare) {
  std::stable_sort(rows.begin(), rows.end(), [&](const GameRow& a, const GameRow& b) {
    return CompareGames(a, b, column, direction, text_compare) < 0;
  });
}

void GameScan::Start(const fs::path& root) {
  rows.clear();
  files_scanned = 0;
  total_in = total_out = 0;
  stack_.clear();
  entered_.clear();
  std::string r = root.string();
  while (r.size() > 1 && r.back() == '/') r.pop_back();
  enter(r);
}

// The canonical path has its links resolved, so a folder reached by two routes has one key and is
// walked once. A folder that cannot be resolved or opened is passed over.
void GameScan::enter(const fs::path& folder) {
  std::error_code ec;
  fs::path key = fs::canonical(folder, ec);
  if (ec || !entered_.insert(key).second) return;
  fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
  if (ec) return;
  stack_.push_back(std::move(it));
}

bool GameScan::Step(int entries) {
  for (; entries > 0 && !stack_.empty(); --entries) {
    fs::directory_iterator& it = stack_.back();
    if (it == fs::directory_iterator()) {
      stack_.pop_back();
      continue;
    }
    const fs::directory_entry entry = *it;
    std::error_code ec;
    // The iterator moves on before enter runs, because enter pushes onto stack_ and may move its
    // elements, which would leave this reference invalid. The entry is a copy for the same reason.
    it.increment(ec);
    // A failed advance gives up the rest of this folder; the entry already copied is still
    // handled.
    if (ec) stack_.pop_back();

    ++files_scanned;
    const std::string name = entry.path().filename().string();
    if (entry.is_directory(ec)) {
      if (!name.starts_with('.')) enter(entry.path());
    } else if (has_extension(entry.path(), ".gam")) {
      if (auto row = ReadGameSummary(entry.path(), read_title_)) {
        total_in += row->total_in;
        total_out += row->total_out;
        rows.push_back(std::move(*row));
      }
    }
  }
  return !stack_.empty();
}

fs::path BackupFolderFor(const fs::path& backup_root, const fs::path& game_folder) {
  std::error_code ec;
  fs::path folder = fs::absolute(game_folder, ec).lexically_normal();
  // Trailing slashes go so that both spellings of a folder hash alike and the last component is
  // not empty.
  std::string whole = folder.string();
  while (whole.size() > 1 && whole.back() == '/') whole.pop_back();
  uint64_t hash = 0xcbf29ce484222325ull;
  // 64-bit FNV-1a over the path bytes. Changing it would send later backups to new folders beside
  // the old ones.
  for (unsigned char c : whole) hash = (hash ^ c) * 0x100000001b3ull;
  std::string name = fs::path(whole).filename().string();
  char suffix[24];
  std::snprintf(suffix, sizeof suffix, "-%016llx", static_cast<unsigned long long>(hash));
  return backup_root / ((name.empty() ? std::string("root") : name) + suffix);
}

int BackupRam(const std::vector<GameRow>& rows, const fs::path& backup_root) {
  int copied = 0;
  for (const GameRow& row : rows) {
    const fs::path game = row.sub[GameRow::kPath];
    // Game files sharing a folder share the backup folder too and are kept apart only by the RAM
    // file's name.
    const fs::path ram = game.parent_path() / GameCompanionName(game.filename().string(), "ram");
    auto bytes = read_file(ram, kMaxNvram);
    if (!bytes) continue;
    const fs::path target = BackupFolderFor(backup_root, game.parent_path());
    std::error_code ec;
    fs::create_directories(target, ec);
    // A folder that could not be made shows up as a failed write, which is skipped and not
    // counted.
    if (write_file_replacing(target / ram.filename(), bytes->data(), bytes->size()).empty())
      ++copied;
  }
  return copied;
}

fs::path ThumbnailPath(const fs::path& game_file) {
  return game_file.parent_path() / GameCompanionName(game_file.filename().string(), "bmp");
}
