/*
 * Reads a game file's lines of words into the machine's settings and file lists, starts the boards
 * they call for, and writes the same kind of lines back. A load runs through ReadGameFile,
 * ReadText, AfterText, StartMainBoard and Finish; layout reading and sound decoding hand control
 * back through callbacks, so the state of a load lives in reading_ between the steps. A load that
 * has called BeginLoad must end in Finish. The path, text and file version of the last load or
 * write are remembered, and WriteGameFileAtStop compares them with the disk to choose between
 * replacing the file and writing a played copy beside it.
 */
#include "model/game_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <optional>
#include <set>

#include "formats/number_text.h"
#include "formats/word_reader.h"
#include "machine/settings.h"
#include "machine/tsystem.h"
#include "model/config_model.h"
#include "model/main_model.h"
#include "platform/file_util.h"
#include "platform/own_files.h"
#include "platform/single_instance.h"
#include "platform/thread_start.h"

namespace fs = std::filesystem;
using config::Edit;
using config::List;
using config::Radio;

std::string_view SystemName(int system_type) {
  return board_row(system_type).game_name;
}

int SystemTypeOf(std::string_view word) {
  return board_row_named(std::string(word)).type;
}

// The lowest bit comes first in the text, the reverse of a usual binary number: 0x05 gives
// "10100000".
std::string BitsToText(uint8_t bits) {
  std::string s(8, '0');
  for (int i = 0; i < 8; ++i)
    if (bits & (1u << i)) s[i] = '1';
  return s;
}

void GameFiles::Clear() {
  RomList.clear();
  DotRomList.clear();
  SoundRoms.clear();
  UnreadRoms.clear();
  UnreadDotRoms.clear();
  UnreadSounds.clear();
  UnreadLayout.clear();
  LastRomName.clear();
  LastDotRomName.clear();
  RamName.clear();
}

namespace {

// Above every board's battery-backed memory.
constexpr std::size_t kMaxNvramCopyBytes = std::size_t{16} << 20;

// Clearing the whole field first leaves no tail of a longer old text, and copying at most N - 1
// bytes keeps a zero at the end: a field of 8 holds 7 characters.
template <std::size_t N>
void store_text(std::array<char, N>& field, std::string_view text) {
  field.fill(0);
  std::memcpy(field.data(), text.data(), std::min(text.size(), N - 1));
}

// The length is bounded by N, so a field filled to its last byte without a zero is still read
// within its array.
template <std::size_t N>
std::string field_text(const std::array<char, N>& field) {
  return std::string(field.data(), strnlen(field.data(), N));
}

std::string file_name_only(const std::string& name) {
  return fs::path(name).filename().string();
}

// Game files are lines of words: control bytes other than the line breaks, tabs and the old
// end-of-file mark say it is something else.
bool is_text(const std::vector<uint8_t>& bytes) {
  // Bytes from 0x80 up pass, so accented or UTF-8 names do not make a file invalid.
  return std::none_of(bytes.begin(), bytes.end(), [](uint8_t b) {
    return (b < 0x20 && b != '\t' && b != '\n' && b != '\r' && b != '\f' && b != '\v' &&
            b != 0x1A) ||
           b == 0x7F;
  });
}

// The names in a folder with the sticky bit that another user's file holds: the folder lets no
// one else replace or remove them.
std::string others_in_sticky_folder(const fs::path& folder, const std::vector<std::string>& names) {
  const FileDescriptor dir(open_folder(folder));
  struct stat st {};
  // The sticky rule does not hold back root or the folder's owner, so for them, as for a folder
  // that is not sticky or cannot be looked at, no names are returned.
  if (dir.get() < 0 || ::geteuid() == 0 || ::fstat(dir.get(), &st) != 0 ||
      !(st.st_mode & S_ISVTX) || st.st_uid == ::geteuid())
    return {};
  std::string theirs;
  for (const std::string& name : names) {
    struct stat at {};
    // A link is judged by its own owner, not its target's, because replacing the name replaces the
    // link. A name that does not exist yet is in nobody's hands and is passed over.
    if (name.empty() || ::fstatat(dir.get(), name.c_str(), &at, AT_SYMLINK_NOFOLLOW) != 0 ||
        at.st_uid == ::geteuid())
      continue;
    theirs += (theirs.empty() ? "" : " and ") + name;
  }
  return theirs;
}

// The file at the path as it stands now (its device and inode tell one version from another).
std::optional<struct stat> version_of(const fs::path& path) {
  const FileDescriptor dir(open_folder(path.parent_path()));
  struct stat st {};
  if (dir.get() < 0 || !own_files::is_regular(dir.get(), path.filename().string(), &st))
    return std::nullopt;
  return st;
}

// The tables have ten entries but a line carries the first eight, the same count that ApplyText
// asks for when it reads one back.
void append_numbers(std::string& out, const char* keyword,
                    const std::array<Relaxed<int32_t>, 10>& table) {
  out += keyword;
  for (int i = 0; i < 8; ++i) {
    out += ' ';
    out += std::to_string(table[i].load());
  }
  out += "\n";
}

}  // namespace

// The state of one load, from ReadGameFile until Finish destroys it. The callbacks reach it
// through reading_.
struct GameFile::Reading {
  explicit Reading(std::vector<uint8_t> b)
      : bytes(std::move(b)),
        in(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())) {}
  // The files a load could not use, told in one box once the text is read: a file may name
  // the same missing one many thousand times.
  void problem(std::string text) {
    // told holds every distinct text, while problems keeps the first few in the order they came.
    // The difference in size is the number left unnamed: 7 distinct problems show as five lines
    // and "... and 2 more".
    if (!told.insert(text).second) return;
    if (problems.size() < kProblemsNamed) problems.push_back(std::move(text));
  }
  std::string problems_text() const {
    std::string text;
    for (const auto& p : problems) text += (text.empty() ? "" : "\n") + p;
    if (told.size() > problems.size())
      text += "\n... and " + std::to_string(told.size() - problems.size()) + " more";
    return text;
  }
  static constexpr std::size_t kProblemsNamed = 5;

  // in is a view into these bytes, so they must be declared before it and must not be changed or
  // moved while the load runs.
  std::vector<uint8_t> bytes;
  WordReader in;
  bool layout_read = false;
  int layouts_named = 0, layouts_seen = 0;
  // Held back until the whole text is read, so that AfterText judges the name from the last RAM
  // line alone.
  std::optional<std::string> ram_name;
  std::vector<std::string> problems;
  std::set<std::string> told;
};

GameFile::GameFile(MainModel& main, config::ConfigModel& config, UiDialogs& dialogs)
    : main_(main), config_(config), dialogs_(dialogs) {}

// Defined here because destroying reading_ needs the complete Reading type.
GameFile::~GameFile() = default;

// Builds the whole text in memory from the current settings and lists. File names are rewritten to
// be found from the folder the text is meant for, the game's own when into is empty. If a name
// cannot be written, unwritable receives the reason and the caller must not use the text.
std::string GameFile::GameFileText(const fs::path& into, std::string* unwritable) const {
  const fs::path folder = into.empty() ? fs::path(main_.GameDir) : into;
  // A name no line can hold is told rather than written as another.
  auto token = [unwritable](const std::string& n) {
    // Only the first such name is reported; the empty quotes merely let the building go on to the
    // end.
    std::optional<std::string> t = name_token(n);
    if (!t && unwritable && unwritable->empty())
      *unwritable = "the name \"" + n + "\" holds a line end, which no game file line can hold";
    return t.value_or("\"\"");
  };
  auto name = [this, &folder, &token](const std::string& n) {
    return token(name_from(main_.GameDir, n, folder));
  };
  const BoardRow& row = board_row(main_.MachineType);
  auto has = [&row](uint32_t l) { return (row.lines & l) != 0; };
  // When the settings came from the layout, their lines are left out here. ApplyText passes over
  // the same keywords while that flag is set.
  const bool own = !files.SettingsInLayout;
  const auto& m = settings.machine_options;
  std::string out;
  auto line = [&out](const std::string& keyword, long long value) {
    out += keyword + " " + std::to_string(value) + "\n";
  };
  auto text_line = [&out](const std::string& keyword, const std::string& value) {
    out += keyword + " " + value + "\n";
  };

  text_line("System", std::string(SystemName(main_.MachineType)));
  text_line("DIP 1", BitsToText(settings.dip_switches[0]));
  if (has(game_lines::kDip2)) text_line("DIP 2", BitsToText(settings.dip_switches[1]));
  if (has(game_lines::kDip3)) text_line("DIP 3", BitsToText(settings.dip_switches[2]));
  line("Delay", m.Delay);
  if (has(game_lines::kDmDelay)) line("DMDelay", m.DMDelay);
  if (has(game_lines::kMpu4Options) && own) {
    line("Hopper", m.Hopper);
    line("Extender", m.Extender);
    line("DataType", m.DataType);
    line("Reel", m.Reel);
    line("AudioType", m.AudioType);
  }
  if (has(game_lines::kVolume)) line("Volume", m.Volume);
  if (own) {
    // The files keep 4 and 5 for the last two displays; 2 and 3 meant other things once.
    int led = m.LED;
    // Display 3 is written as 5 and display 2 as 4, while 0 and 1 stay as they are; ApplyText
    // takes the 2 off again.
    line("LED", led >= 2 ? led + 2 : led);
    // -1 stands for no sense value, and then no line is written.
    if (settings.sense.MeterSense != -1) line("MeterSense", settings.sense.MeterSense);
    if (settings.sense.TriacSense != -1) line("TriacSense", settings.sense.TriacSense);
  }
  if (has(game_lines::kPayoutKeys)) {
    const std::pair<const char*, List> keys[] = {
        {"Stake", List::StakeKey}, {"Jackpot", List::JackpotKey}, {"Percentage", List::PercentKey}};
    // Entry 0 of a list means no key and gets no line. The file counts from the entry after it, so
    // index 3 is written as 2 and key_list adds the one back.
    for (auto [keyword, list] : keys)
      if (int i = config_.list_index(list); i > 0) line(keyword, i - 1);
  }
  if (own) {
    const auto& v = settings.coin_values;
    append_numbers(out, "InMeter", v.InMeter);
    append_numbers(out, "OutMeter", v.OutMeter);
    append_numbers(out, "InTriac", v.InTriac);
    append_numbers(out, "OutTriac", v.OutTriac);
    append_numbers(out, "InSEC", v.InSEC);
    append_numbers(out, "OutSEC", v.OutSEC);
  }
  const auto& c = settings.cash_totals;
  line("SetPercent", c.SetPercent);
  line("TotalIn", c.TotalIn);
  line("TotalOut", c.TotalOut);
  // A counter without a label is skipped together with its value. The keywords count from one:
  // index 0 is written as SEC1.
  for (int i = 0; i < settings_record::kSecCounters; ++i) {
    std::string text = field_text(settings.sec_counters.texts[i]);
    if (text.empty()) continue;
    // A line end inside the label would split the record, so the label is cut before it.
    if (text.find('\n') != std::string::npos) text = text.substr(0, text.find('\n'));
    out += "SEC" + std::to_string(i + 1) + " " + quoted_token(text) + " " +
           std::to_string(settings.sec_counters.values[i].load()) + "\n";
  }
  line("Played", files.PlayedCount);
  if (own) {
    // The name runs to the line end after the blanks that follow its keyword.
    std::string_view game = config_.text(Edit::TGameName);
    // Without a line end find gives npos, and substr then keeps the whole text.
    game = game.substr(0, game.find('\n'));
    // For a name of nothing but blanks find_first_not_of gives npos; the min turns that into the
    // full length, the name becomes empty and no Game line is written.
    game.remove_prefix(std::min(game.size(), game.find_first_not_of(" \t")));
    while (!game.empty() && game.back() == '\r') game.remove_suffix(1);
    if (!game.empty()) text_line("Game", std::string(game));
    if (const auto& v = config_.text(Edit::TGameVersion); !v.empty())
      text_line("Version", token(v));
  }
  // A layout that could not be read is still named, so saving the game does not lose its line. The
  // full path is preferred because it still holds after the game has moved to another folder.
  if (!main_.LayoutName.empty())
    text_line("Layout", name(main_.LayoutPath.empty() ? main_.LayoutName : main_.LayoutPath));
  else if (!files.UnreadLayout.empty())
    text_line("Layout", name(files.UnreadLayout));
  // The unread names are written under the same keywords as the read ones: a file that was missing
  // for one session stays part of the game.
  const std::pair<const char*, const std::vector<std::string>*> lists[] = {
      {"Sound", &files.SoundRoms},   {"Sound", &files.UnreadSounds},
      {"DOTROM", &files.DotRomList}, {"DOTROM", &files.UnreadDotRoms},
      {"ROM", &files.RomList},       {"ROM", &files.UnreadRoms}};
  for (const auto& [keyword, list] : lists)
    for (const auto& s : *list) text_line(keyword, name(s));
  // The folder is stripped because AfterText refuses a RAM name that has one.
  if (!files.RamName.empty()) text_line("RAM", token(file_name_only(files.RamName)));
  return out;
}

// Writes the game under the path and, on success, takes the result as the known state. On failure
// a message is shown and the known state stays as it was, so a later stop still compares with the
// last good version.
void GameFile::WriteGameFile(const fs::path& path) {
  if (hooks.save_vtp) hooks.save_vtp();
  if (path.filename().empty()) return;
  std::error_code ec;
  // A relative path is made absolute, since the names in the text depend on the folder and
  // WriteGameFileAtStop compares known_path_ with an absolute path.
  fs::path where = fs::absolute(path, ec);
  if (ec) where = path;
  std::string unwritable;
  std::string text = GameFileText(where.parent_path(), &unwritable);
  // The file stays as it was rather than hold what would not be read back.
  std::string error;
  if (!unwritable.empty())
    error = file_failure("cannot write", path, unwritable);
  else if (text.size() > kMaxGameFileBytes)
    error = file_failure("cannot write", path, larger_than(kMaxGameFileBytes));
  else
    error = write_file_replacing(path, text.data(), text.size());
  if (!error.empty()) return dialogs_.Message(error, "Error");
  known_path_ = where;
  known_text_ = std::move(text);
  known_version_ = version_of(where);
}

// Saves at the end of a session without overwriting someone else's change. The file counts as
// unchanged only if no other copy holds the claim, its device and inode are the known ones where a
// version is known, and its bytes equal the known text. If a check fails, the game goes into a
// played copy.
void GameFile::WriteGameFileAtStop(const fs::path& path) {
  if (path.filename().empty()) return;
  std::error_code ec;
  const fs::path where = fs::absolute(path, ec);
  // With another path, or with nothing read or written before, there is no known version to
  // compare with, so this is an ordinary write.
  if (ec || where != known_path_ || !known_text_) return WriteGameFile(path);
  const FileDescriptor dir(open_folder(where.parent_path()));
  const std::string name = where.filename().string();
  // A file that has been removed holds no edit to protect, so the game is simply written again.
  if (dir.get() >= 0 && own_files::look_at(dir.get(), name) == own_files::NameUse::kFree)
    return WriteGameFile(path);
  // Another copy that plays this game unguarded may be stopping now: only one replaces the
  // version both know, and the other finds it changed.
  std::optional<own_files::Claim> claim;
  if (dir.get() >= 0 && known_version_) claim.emplace(dir.get(), *known_version_);
  bool same = !claim || claim->state() != own_files::Claim::kHeldByAnother;
  if (same && known_version_) {
    // An editor that saves by renaming a new file into place changes the inode, which this catches
    // before the text is read.
    struct stat now {};
    same = dir.get() >= 0 && own_files::is_regular(dir.get(), name, &now) &&
           now.st_dev == known_version_->st_dev && now.st_ino == known_version_->st_ino;
  }
  // A larger file, or one that cannot be read, is not the one this game knows.
  if (same) {
    // An edit made in place keeps the inode, so the bytes are compared as well. The known size is
    // the limit of the read: a file that has grown is refused instead of loaded.
    const auto now = read_file(where, known_text_->size());
    same = now && std::string_view(reinterpret_cast<const char*>(now->data()), now->size()) ==
                      *known_text_;
  }
  // The claim lives until this function returns, so it is still held while the file is being
  // replaced.
  if (same) return WriteGameFile(path);
  claim.reset();
  // Someone's edit, made while the game ran: theirs stands, and nothing of the game is lost.
  const fs::path beside = WritePlayedCopy(where);
  // A write that failed has said so.
  if (beside.empty()) return;
  dialogs_.Message(where.string() +
                       " was changed by another program while the game ran: it is kept and the "
                       "game is saved as " +
                       beside.filename().string(),
                   "Error");
}

// Writes the game, and the NV-RAM if the board saved any, under new names in the game's folder.
// Returns the path of the copy, or an empty path once the failure has been shown.
fs::path GameFile::WritePlayedCopy(const fs::path& where) {
  if (hooks.save_vtp) hooks.save_vtp();
  const FileDescriptor dir(open_folder(where.parent_path()));
  // The board has ended: the copy carries the memory this session wrote, whoever wrote since.
  const bool with_ram = main_.ActiveSystem && !main_.ActiveSystem->NvramSavedAt().empty();
  const std::vector<uint8_t> ram =
      with_ram ? main_.ActiveSystem->NvramSaved() : std::vector<uint8_t>();
  std::string unwritable, why, written;
  const std::string game_ram = files.RamName;
  std::optional<std::string> name;
  if (dir.get() < 0) {
    why = std::strerror(errno);
  } else {
    name = own_files::write_new(
        dir.get(), PlayedCopyNames(dir.get(), where),
        [&](const std::string& copy) {
          // A copy whose NV-RAM the game file's own name would not give says which it reads.
          const std::string its = PlayedRamName(copy);
          // GameFileText takes the RAM line from files.RamName, so the copy's own name is lent to
          // it for this one call and the game's name is put back right after. The line is left out
          // when the game names no RAM and the copy's default name is already the right one.
          files.RamName =
              game_ram.empty() && GameCompanionName(copy, "ram") == its ? std::string() : its;
          written = GameFileText(where.parent_path(), &unwritable);
          files.RamName = game_ram;
          return written;
        },
        why, [](const std::string& copy) { return PlayedRamName(copy); },
        with_ram ? own_files::Contents(
                       [&ram](const std::string&) { return std::string(ram.begin(), ram.end()); })
                 : own_files::Contents());
  }
  if (!unwritable.empty() || !name) {
    dialogs_.Message(
        file_failure("cannot write", where.parent_path(), unwritable.empty() ? why : unwritable),
        "Error");
    return {};
  }
  // The copy is what the game file is now.
  known_path_ = where.parent_path() / *name;
  // Moved only now, since the text belongs to the copy that was really written; a later stop
  // compares with it.
  known_text_ = std::move(written);
  known_version_ = version_of(known_path_);
  return known_path_;
}

// Gives up the lock on the game file, which ends this copy's hold on the game.
void GameFile::ReleaseGame() {
  in_use_.reset();
}

// For "fruit.gam" the series is built from "fruit", "-played" and ".gam", so a copy keeps the
// extension of its game.
own_files::Namer PlayedCopyNames(int dir_fd, const fs::path& file) {
  return own_files::series(file.stem().string(), "-played", file.extension().string(), dir_fd);
}

// Swaps the copy's extension: "fruit-played.gam" gives "fruit-played.ram". KeepNvramBeside relies
// on the stem staying the same to get from one name to the other.
std::string PlayedRamName(const std::string& copy) {
  return fs::path(copy).stem().string() + ".ram";
}

// Saves the memory as a new file in the folder of kept, without touching kept itself. Returns the
// new path, or an empty path with the reason in why.
fs::path KeepNvramBeside(const fs::path& kept, const std::string& game_file, const uint8_t* data,
                         std::size_t size, std::string& why) {
  const FileDescriptor dir(open_folder(kept.parent_path()));
  if (dir.get() < 0) {
    why = std::strerror(errno);
    return {};
  }
  // A later played copy of that name would read this memory as its own: both names are free.
  // A board started from ROMs has no game file: its NV-RAM's own name stands for one.
  const fs::path game = game_file.empty() ? kept : kept.parent_path() / game_file;
  const own_files::Namer copies = PlayedCopyNames(dir.get(), game);
  const std::string ext = game.extension().string();
  // The two name functions are inverses: "fruit-played.gam" from the series becomes the candidate
  // "fruit-played.ram", and the last function turns that back into "fruit-played.gam" as the
  // partner name.
  const auto name = own_files::write_new(
      dir.get(),
      [&copies](int n) {
        const std::string copy = copies(n);
        // An empty name from the series is passed on as it is; PlayedRamName would make ".ram" of
        // it.
        return copy.empty() ? copy : PlayedRamName(copy);
      },
      [data, size](const std::string&) {
        return std::string(reinterpret_cast<const char*>(data), size);
      },
      why, [&ext](const std::string& ram) { return fs::path(ram).stem().string() + ext; });
  return name ? kept.parent_path() / *name : fs::path();
}

// Makes folder the game's folder while the names go on meaning the same files. Nothing on disk is
// moved.
void GameFile::MoveTo(const fs::path& folder) {
  for (auto* list : {&files.RomList, &files.DotRomList, &files.SoundRoms, &files.UnreadRoms,
                     &files.UnreadDotRoms, &files.UnreadSounds})
    for (auto& n : *list) n = name_from(main_.GameDir, n, folder);
  if (!files.UnreadLayout.empty())
    files.UnreadLayout = name_from(main_.GameDir, files.UnreadLayout, folder);
  // A layout known by name alone was found through the old folder, so its full path is fixed while
  // that folder is still known.
  if (!main_.LayoutName.empty() && main_.LayoutPath.empty())
    main_.LayoutPath = resolve_in(main_.GameDir, main_.LayoutName).string();
  // This must come last: the steps above resolve names against the old folder.
  main_.GameDir = folder.string();
}

// An error during the look counts as not there.
bool GameFile::exists_in_game_dir(const std::string& name) const {
  std::error_code ec;
  return fs::is_regular_file(resolve_in(main_.GameDir, name), ec);
}

std::string GameFile::not_in_game_dir(const std::string& missing, const std::string& name) const {
  // An empty name would look at the folder itself.
  if (name.empty()) return missing + "\"\"";
  // Nothing is opened that is not a regular file: the look says what stands there.
  const InputFile there(resolve_in(main_.GameDir, name));
  return there.refusal().empty() ? missing + name : there.refusal();
}

// Checks the file fully before the load begins: a file that is missing, unreadable or not text is
// reported and leaves the present game and its lock alone. After that the lock is taken, the known
// state is recorded and the text is applied.
void GameFile::ReadGameFile(const fs::path& given) {
  std::error_code ec;
  fs::path path = fs::absolute(given, ec);
  std::string refusal;
  auto bytes = ec ? std::nullopt : read_file(path, kMaxGameFileBytes, &refusal);
  if (!bytes) {
    std::error_code there;
    if (!refusal.empty())
      dialogs_.Message(refusal, "Error");
    else if (ec || !fs::exists(path, there))
      dialogs_.Warning("Game file not found: " + given.string(), "Error");
    else
      dialogs_.Message("Cannot read " + given.string(), "Error");
    return;
  }

  // This copy keeps any byte-order mark, because WriteGameFileAtStop compares it with the file's
  // bytes as they are on disk.
  std::string as_read(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  const auto text = after_byte_order_marks(
      std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
  if (!text) {
    dialogs_.Message(
        "Invalid game file: " + given.string() + ": it starts with a cut byte-order mark", "Error");
    return;
  }
  // The text is the tail of the bytes, so the difference in length is the mark: 103 bytes with a
  // text of 100 lose their first 3.
  bytes->erase(bytes->begin(), bytes->end() - static_cast<std::ptrdiff_t>(text->size()));
  if (!is_text(*bytes)) {
    dialogs_.Message("Invalid game file: " + given.string(), "Error");
    return;
  }

  // A second game waits for the first to be in place.
  if (reading_ || main_.Loading()) {
    // The put-off call starts over from the path, so it reads the file as it stands then and not
    // the bytes read now.
    main_.AfterLoad([this, given] { ReadGameFile(given); });
    return;
  }
  // This copy's last game has stopped; another copy's stands.
  in_use_.reset();
  auto lock = std::make_unique<FileInUseLock>(path);
  if (lock->in_use()) {
    dialogs_.Message("Game in use by another copy of TAVO: " + given.string(), "Error");
    return;
  }
  if (!lock->unguarded().empty())
    std::fprintf(stderr, "TAVO: %s; a second copy could play this game at the same time\n",
                 lock->unguarded().c_str());
  in_use_ = std::move(lock);
  known_path_ = path;
  known_text_ = std::move(as_read);
  known_version_ = version_of(path);
  if (known_version_) {
    // A claim on this version that a kill left would have every stop take it as changed.
    const FileDescriptor dir(open_folder(path.parent_path()));
    if (dir.get() >= 0) own_files::Claim::clear(dir.get(), *known_version_);
  }
  if (hooks.add_history) hooks.add_history(path.string());
  main_.GameDir = path.parent_path().string();
  main_.GameFileName = path.filename().string();
  if (hooks.clear_layout) hooks.clear_layout();
  // Stays set until Finish clears it, callbacks included.
  settings.run_flags.file_loading = 1;
  // Cleared before the text is applied: a value left from the last game would make ApplyText pass
  // over this game's own settings.
  files.SettingsInLayout = false;

  main_.BeginLoad();
  reading_ = std::make_unique<Reading>(std::move(*bytes));
  // Up to the last layout named no layout is read, so this pass reads the words as the next.
  WordReader ahead = reading_->in;
  // The scan moves a copy of the reader and counts the Layout lines; reading_->in stays at the
  // start for the real pass.
  ApplyText(ahead, *reading_, true);
  ReadText();
}

// Applies the text until it ends or a layout has to be read. The position stays in the Reading, so
// the callback calls this again and the text goes on behind the Layout line.
void GameFile::ReadText() {
  Reading& r = *reading_;
  std::optional<std::string> layout = ApplyText(r.in, r, false);
  if (!layout) return AfterText();
  // The name is captured by value because the callback may run after this function has returned.
  hooks.read_layout(resolve_in(main_.GameDir, *layout), [this, name = *layout](bool read) {
    reading_->layout_read = read;
    files.UnreadLayout = read ? std::string() : name;
    // A quit leaves the rest unread and starts nothing.
    if (main_.Cancelling()) return Finish();
    ReadText();
  });
}

// Runs once the whole text is applied: settles the RAM name, gathers the warnings into one box,
// and then starts the boards if there are ROMs and a layout was read. Without these the game is
// still loaded, but nothing runs.
void GameFile::AfterText() {
  Reading& r = *reading_;
  if (r.ram_name) {
    // The program writes beside the game file under this name without asking: a name that
    // points anywhere else is not followed.
    const fs::path p(*r.ram_name);
    // "fruit.ram" is taken, while "saves/fruit.ram" and ".." are reported and leave RamName as it
    // was.
    if (p.has_parent_path() || p.is_absolute() || p == "." || p == "..")
      r.problem("RAM file name must not name a folder: " + *r.ram_name);
    else
      files.RamName = *r.ram_name;
  }
  // Said before the play, not only by the refusals at its end.
  if (const int why = ::access(main_.GameDir.c_str(), W_OK) == 0 ? 0 : errno;
      !files.RomList.empty() && why != 0 && why != ENOENT)
    r.problem("The game folder " + main_.GameDir + " cannot be written (" + std::strerror(why) +
              "): this session's meters and NV-RAM will not be kept");
  // A session writes two files here, the game file with the meters and the NV-RAM, so both names
  // are checked.
  if (!files.RomList.empty()) {
    const std::string ram =
        files.RamName.empty() ? GameCompanionName(main_.GameFileName, "ram") : files.RamName;
    if (std::string theirs = others_in_sticky_folder(main_.GameDir, {main_.GameFileName, ram});
        !theirs.empty())
      r.problem("The game folder " + main_.GameDir + " is shared (sticky) and another user's " +
                theirs + " cannot be replaced there: this session's " +
                (theirs.find(main_.GameFileName) != std::string::npos ? "meters" : "NV-RAM") +
                " will not be kept");
  }
  if (!r.problems.empty()) dialogs_.Warning(r.problems_text(), "Error");
  // Asked again here because a quit may have come while the warning was open.
  if (main_.Cancelling()) return Finish();
  if (hooks.door_handlers) hooks.door_handlers();
  // Sorted only after the whole text is read, so the boards get an order that does not depend on
  // the order of the lines.
  sort_file_names(files.RomList);
  sort_file_names(files.SoundRoms);
  // What a kill cut short in the folders this game writes in.
  remove_leftover_temporaries(main_.GameDir);
  if (!main_.LayoutName.empty() && !main_.LayoutPath.empty() &&
      fs::path(main_.LayoutPath).parent_path() != fs::path(main_.GameDir))
    remove_leftover_temporaries(fs::path(main_.LayoutPath).parent_path());
  if (files.RomList.empty() || !r.layout_read) return Finish();
  const BoardRow& row = board_row(main_.MachineType);
  if (!starts_from_game(row)) return Finish();
  // The companion display board starts before the main one, and if it fails the main board is not
  // started at all.
  if (row.companion != 0 && !files.DotRomList.empty() && !StartBoard(row.companion, true))
    return NotStarted();
  if (settings.run_flags.sound_disabled == 0) {
    // The rate is set before decoding begins. Decoding then decides through its callback whether
    // the main board starts; where there is nothing to decode, the main board starts directly
    // below.
    if (starts.set_sound_rate) starts.set_sound_rate(row.game_rate);
    if (row.decoder != SoundDecoder::kNone && starts.decode_sound)
      return starts.decode_sound(row.decoder, row.decoder_arg,
                                 [this](bool go_on) { go_on ? StartMainBoard() : NotStarted(); });
  }
  StartMainBoard();
}

// May be reached from the decoding callback, some time after AfterText, so a quit is looked for
// again and the board row is fetched anew.
void GameFile::StartMainBoard() {
  const BoardRow& row = board_row(main_.MachineType);
  if (main_.Cancelling()) return Finish();
  if (!StartBoard(row.type, false)) return NotStarted();
  Finish();
}

// Returns false only when a thread could not be started, which has then been shown. A type without
// a factory, or a factory that gives no board, counts as success, so the load goes on.
bool GameFile::StartBoard(int type, bool dotmatrix) {
  const BoardFactory& factory = starts.boards[static_cast<std::size_t>(type)];
  if (!factory) return true;
  try {
    if (auto board = factory(main_.GameFileName, main_.GameDir,
                             dotmatrix ? files.DotRomList : files.RomList)) {
      // Name and ROM state must be set before adopt, which takes the board away. The display board
      // gets no NV-RAM name, since that file belongs to the main board.
      if (!dotmatrix) board->nvram_name = files.RamName;
      // A set that lacked a file runs another program than the game's.
      if (!(dotmatrix ? files.UnreadDotRoms : files.UnreadRoms).empty())
        board->SetRomSetIncomplete();
      if (starts.adopt) starts.adopt(std::move(board), dotmatrix);
    }
  } catch (const ThreadStartError& e) {
    dialogs_.Message(e.what(), "Error");
    return false;
  }
  return true;
}

void GameFile::NotStarted() {
  // Half a game is no game: the display board that runs beside the main one goes too.
  if (main_.ActiveDotmatrix) main_.ActiveDotmatrix->Terminate();
  Finish();
}

// The common end of a load, whether it started a board, failed or was cancelled. It destroys the
// Reading that callers may still hold by reference, so they must return right after calling it.
void GameFile::Finish() {
  config_.ShowCoinSources();
  if (hooks.update_meters) hooks.update_meters();
  settings.run_flags.file_loading = 0;
  // The count stops at INT32_MAX, as one more would overflow.
  if (files.PlayedCount < INT32_MAX) files.PlayedCount += 1;
  // Cleared before EndLoad, because ReadGameFile puts a load off for as long as reading_ is set.
  reading_.reset();
  main_.EndLoad();
}

// Applies words until the text ends, which returns nothing, or until a layout must be read, which
// returns its name. With scan set it uses up the words in the same way but changes nothing except
// layouts_named. A new keyword must therefore read its values before it looks at scan.
std::optional<std::string> GameFile::ApplyText(WordReader& in, Reading& r, bool scan) {
  auto& m = settings.machine_options;
  auto& c = settings.cash_totals;
  // A radio list and its setting, for a number within the list.
  auto radio = [this, scan](Radio r, Relaxed<int32_t>& field, std::optional<int> v) {
    // The number has been taken from the text before this call, so a scan or a value out of range
    // still uses up its word. A refused value leaves both the list and the setting unchanged.
    if (scan || !v || *v < 0 || *v >= config::radio_count(r)) return;
    config_.set_index(r, *v);
    field = *v;
  };
  auto key_list = [this, scan](List l, std::optional<int> v) {
    // Entry 0 means no key, so a list of 17 entries accepts 0 to 15 and picks entries 1 to 16.
    if (scan || !v || *v < 0 || *v >= config::list_count(l) - 1) return;
    config_.pick(l, *v + 1);
  };
  auto sense = [this, scan](Edit e, Relaxed<int32_t>& field, std::optional<int> v) {
    if (scan || !v) return;
    // The edit shows the value divided by 256, and only steps 0 to 31: 1280 shows as 5. The
    // setting itself takes the full number even when the edit is left alone.
    if (*v >= 0 && (*v >> 8) < 32) config_.set_text(e, std::to_string(*v >> 8));
    field = *v;
  };
  auto table = [&in, scan](std::array<Relaxed<int32_t>, 10>& t) {
    // All eight numbers are gathered before any is stored, so a line that is too short leaves the
    // table as it was.
    std::array<int, 8> values{};
    for (int& v : values) {
      auto n = in.number();
      if (!n) return;
      v = *n;
    }
    if (scan) return;
    for (int i = 0; i < 8; ++i) t[i] = values[i];
  };
  auto& coins = settings.coin_values;

  while (!in.done()) {
    std::string_view w = in.word();
    // Looked up for each word, because a layout read in the middle of the text can change it. A
    // setting's keyword then matches no branch, and its values are passed over like other unknown
    // words.
    const bool own = !files.SettingsInLayout;
    if (w == "System") {
      std::string_view name = in.word();
      if (!scan) main_.MachineType = static_cast<uint8_t>(SystemTypeOf(name));
    } else if (w == "DOTROM" || w == "ROM") {
      std::string name(in.file_name());
      if (scan) continue;
      auto& unread = w == "ROM" ? files.UnreadRoms : files.UnreadDotRoms;
      // Only a file the board can read is part of the set: a board that could not read one
      // would run without it.
      const InputFile rom(resolve_in(main_.GameDir, name));
      if (name.empty() || !rom.is_open()) {
        r.problem(not_in_game_dir("ROM file not found: ", name));
        // The name is kept for the next save, and a filled unread list makes StartBoard mark the
        // board's ROM set as incomplete.
        unread.push_back(name);
      } else if (rom.size() == 0) {
        // An empty image would run as a board full of nothing.
        r.problem("ROM file is empty: " + name);
        unread.push_back(name);
      } else {
        (w == "ROM" ? files.RomList : files.DotRomList).push_back(name);
        (w == "ROM" ? files.LastRomName : files.LastDotRomName) = name;
      }
    } else if (w == "Layout") {
      std::string name(in.file_name());
      // Only the last layout named stands: reading each would only be thrown away.
      if (scan) {
        ++r.layouts_named;
        continue;
      }
      // With three Layout lines the first two are passed over here and the third goes on; the scan
      // has supplied the count of three.
      if (++r.layouts_seen < r.layouts_named) continue;
      // ReadText reads the layout and then calls back in for the rest of the text.
      if (exists_in_game_dir(name) && hooks.read_layout) return name;
      if (exists_in_game_dir(name)) {
        r.layout_read = false;
      } else {
        r.problem(not_in_game_dir("Layout file not found: ", name));
      }
      files.UnreadLayout = r.layout_read ? std::string() : name;
    } else if (w == "RAM") {
      std::string name(in.file_name());
      // A later RAM line replaces an earlier one; the name is not checked until AfterText.
      if (!scan) r.ram_name = name;
    } else if (w == "DIP") {
      auto bank = in.number();
      uint8_t value = bin_to_int(in.word());
      // Both words have been read by now, so a bank outside 1 to 3 is ignored without its value
      // being taken for a keyword. Bank 1 is stored at index 0.
      if (!scan && bank && *bank >= 1 && *bank <= 3) {
        if (*bank == 1) config_.ShowDip1(value);
        if (*bank == 2) config_.ShowDip2(value);
        if (*bank == 3) config_.ShowDip3(value);
        settings.dip_switches[*bank - 1] = value;
      }
    } else if (w == "Sound") {
      std::string name(in.file_name());
      if (scan) continue;
      // A sound file only has to exist as a regular file here; unlike a ROM it is not opened or
      // checked for size.
      if (exists_in_game_dir(name)) {
        files.SoundRoms.push_back(name);
      } else {
        r.problem(not_in_game_dir("Sound file not found: ", name));
        files.UnreadSounds.push_back(name);
      }
    } else if (w == "Game") {
      std::string_view name = in.rest_of_line().substr(0, 100);
      if (scan) continue;
      config_.set_text(Edit::TGameName, name);
      // Taken from the edit and not from the line, so the stored name is the one the configuration
      // holds. The field may cut it further, and the caption uses that result.
      store_text(settings.game_identity.name, config_.text(Edit::TGameName));
      main_.GameName = field_text(settings.game_identity.name);
      main_.UpdateCaption();
    } else if (w == "Stake") {
      key_list(List::StakeKey, in.number());
    } else if (w == "Jackpot") {
      key_list(List::JackpotKey, in.number());
    } else if (w == "Percentage") {
      key_list(List::PercentKey, in.number());
    } else if (w == "Hopper" && own) {
      radio(Radio::Payout, m.Hopper, in.number());
    } else if (w == "Extender" && own) {
      radio(Radio::Extender, m.Extender, in.number());
    } else if (w == "DMDelay") {
      if (auto v = in.number(); v && !scan) {
        config_.set_text(Edit::Delay2, std::to_string(*v));
        m.DMDelay = *v;
      }
    } else if (w == "Delay") {
      if (auto v = in.number(); v && !scan) {
        config_.set_text(Edit::TDelay, std::to_string(*v));
        m.Delay = *v;
      }
    } else if (w == "MeterSense" && own) {
      sense(Edit::TMeterSense, settings.sense.MeterSense, in.number());
    } else if (w == "TriacSense" && own) {
      sense(Edit::TTriacSense, settings.sense.TriacSense, in.number());
    } else if (w == "DataType" && own) {
      radio(Radio::ProgramType, m.DataType, in.number());
    } else if (w == "Reel" && own) {
      radio(Radio::Reels, m.Reel, in.number());
    } else if (w == "LED" && own) {
      auto v = in.number();
      // 4 and 5 become 2 and 3, the range the radio list uses.
      if (v && *v > 2) *v -= 2;
      radio(Radio::SegmentDisplay, m.LED, v);
    } else if (w == "AudioType" && own) {
      radio(Radio::Snd, m.AudioType, in.number());
    } else if (w == "Volume" && own) {
      radio(Radio::Volume, m.Volume, in.number());
    } else if (w == "InMeter" && own) {
      table(coins.InMeter);
    } else if (w == "OutMeter" && own) {
      table(coins.OutMeter);
    } else if (w == "InTriac" && own) {
      table(coins.InTriac);
    } else if (w == "OutTriac" && own) {
      table(coins.OutTriac);
    } else if (w == "InSEC" && own) {
      table(coins.InSEC);
    } else if (w == "OutSEC" && own) {
      table(coins.OutSEC);
    } else if (w == "SetPercent") {
      if (auto v = in.number(); v && !scan) {
        config_.set_text(Edit::TPercentage, std::to_string(*v));
        c.SetPercent = *v;
      }
    } else if (w == "TotalIn") {
      if (auto v = in.number(); v && !scan) c.TotalIn = *v;
    } else if (w == "TotalOut") {
      if (auto v = in.number(); v && !scan) c.TotalOut = *v;
    } else if (w.starts_with("SEC")) {
      int n = 0;
      std::string_view digits = w.substr(3);
      // n stays 0 when no digits follow, so a word that merely begins with SEC fails the range
      // check below. "SEC12" gives 12, stored at index 11.
      std::from_chars(digits.data(), digits.data() + digits.size(), n);
      if (n < 1 || n > settings_record::kSecCounters) continue;
      auto quoted = in.quoted();
      if (!quoted) continue;
      // The label is cut to 7 characters, and a missing number counts as 0.
      std::string counter_text(quoted->substr(0, 7));
      int value = in.number().value_or(0);
      if (scan) continue;
      store_text(settings.sec_counters.texts[n - 1], counter_text);
      settings.sec_counters.values[n - 1] = value;
      if (hooks.show_sec) hooks.show_sec(n - 1, counter_text, value);
    } else if (w == "Played") {
      if (auto v = in.number(); v && !scan) files.PlayedCount = *v;
    } else if (w == "Version" && own) {
      std::string version = in.file_name().substr(0, 7);
      if (scan) continue;
      config_.set_text(Edit::TGameVersion, version);
      store_text(settings.game_identity.version, version);
    }
  }
  // The text is used up, which tells ReadText to go on to AfterText.
  return std::nullopt;
}
