// ctest-labels: files demo
// The real program with the demonstration game, started and stopped under each hostile condition
// at each file it names for itself or writes back: something planted at the name (a pipe, a
// folder, a link, another user's unreadable file), a disk without locks, a folder at the edge of
// the path limit, a full disk, a read-only folder. Each row says what must hold: the program
// starts and stops, nothing of the user's is replaced, nothing is left behind, and what it must
// say, says.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/single_instance.h"
#include "program_run.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing_support::build_dir;
using testing_support::file_text;
using testing_support::played_count;
using testing_support::Program;
using testing_support::Sandbox;
using testing_support::wait_for;

constexpr uid_t kUser = 65534;  // the ordinary user of the rows where modes matter

// The files are looked at through their folder: a whole name may be past what a path takes.
struct InFolder {
  explicit InFolder(const fs::path& p)
      : fd(::open(p.parent_path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)),
        name(p.filename().string()) {}
  ~InFolder() {
    if (fd >= 0) ::close(fd);
  }
  InFolder(const InFolder&) = delete;
  InFolder& operator=(const InFolder&) = delete;
  int fd;
  std::string name;
};

std::optional<std::string> text_at(const fs::path& p) {
  const InFolder in(p);
  const int fd = ::openat(in.fd, in.name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string text;
  char buf[4096];
  for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;)
    text.append(buf, static_cast<std::size_t>(n));
  ::close(fd);
  return text;
}

// What stands at a name, to tell whether the program changed it.
std::string what_is_at(const fs::path& p) {
  const InFolder in(p);
  struct stat st {};
  if (::fstatat(in.fd, in.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return "nothing";
  if (S_ISFIFO(st.st_mode)) return "pipe";
  if (S_ISDIR(st.st_mode)) return "folder";
  if (S_ISLNK(st.st_mode)) {
    char target[4096];
    const ssize_t n = ::readlinkat(in.fd, in.name.c_str(), target, sizeof target);
    return "link to " + std::string(target, n > 0 ? static_cast<std::size_t>(n) : 0);
  }
  const auto text = ::geteuid() == 0 || (st.st_mode & 0444) ? text_at(p) : std::nullopt;
  return "file of mode " + std::to_string(st.st_mode & 07777) + ": " + text.value_or("?");
}

std::optional<std::size_t> size_at(const fs::path& p) {
  const InFolder in(p);
  struct stat st {};
  if (::fstatat(in.fd, in.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
    return std::nullopt;
  return static_cast<std::size_t>(st.st_size);
}

enum class Plant { kPipe, kFolder, kLink, kOthersFile };

void plant(Plant what, const fs::path& at, const testing_support::LinkTrap& trap) {
  const InFolder in(at);
  const char* name = in.name.c_str();
  switch (what) {
    case Plant::kPipe:
      ASSERT_EQ(::mkfifoat(in.fd, name, 0644), 0) << at;
      break;
    case Plant::kFolder:
      ASSERT_EQ(::mkdirat(in.fd, name, 0755), 0) << at;
      break;
    case Plant::kLink: {
      // Where a link that was followed would make a file.
      const testing_support::TempDir probe;
      trap.plant(probe / "link", true);
      const fs::path target = fs::read_symlink(probe / "link");
      ASSERT_EQ(::symlinkat(target.c_str(), in.fd, name), 0) << at;
      break;
    }
    case Plant::kOthersFile: {
      const int fd = ::openat(in.fd, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0);
      ASSERT_GE(fd, 0) << at;
      ASSERT_EQ(::write(fd, "someone else's", 14), 14);
      ::close(fd);
      break;
    }
  }
}

// The program's own temporaries and locks left in a folder.
std::vector<std::string> leftovers(const fs::path& folder) {
  std::vector<std::string> left;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec)) {
    const std::string name = e.path().filename().string();
    if (name.starts_with(".tavo-")) left.push_back(name);
  }
  return left;
}

void chown_tree(const fs::path& root) {
  ASSERT_EQ(::chown(root.c_str(), kUser, kUser), 0);
  for (const auto& e : fs::recursive_directory_iterator(root))
    ASSERT_EQ(::lchown(e.path().c_str(), kUser, kUser), 0) << e.path();
}

// One run of the program: a sandbox, the game's folder and name in it, and what the row did.
struct Trial {
  testing_support::TempDir dir;
  Sandbox box;
  testing_support::LinkTrap trap;
  fs::path folder, game;
  uid_t user = 0;
  bool edit_while_playing = false;  // another program appends a line as the game plays
  std::vector<fs::path> keep;       // the user's files, planted: to stand as they were
  std::vector<std::string> kept_as;
  std::optional<fs::path> mounted;
  explicit Trial(const fs::path& demo)
      : box(dir.path(), demo), folder(dir / "game"), game(folder / "tavo_demo.gam") {
    box.env["QT_QPA_PLATFORM"] = "offscreen";
    box.env["ASAN_OPTIONS"] = "detect_leaks=0:verify_asan_link_order=0";
  }
  ~Trial() {
    if (mounted) ::umount2(mounted->c_str(), MNT_DETACH);
    // Names past what a path takes go through the folder, before the sandbox is removed.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (DIR* d = fd >= 0 ? ::fdopendir(fd) : nullptr) {
      std::vector<std::string> names;
      while (const dirent* e = ::readdir(d))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
          names.emplace_back(e->d_name);
      for (const std::string& n : names)
        if (::unlinkat(::dirfd(d), n.c_str(), 0) != 0)
          ::unlinkat(::dirfd(d), n.c_str(), AT_REMOVEDIR);
      ::closedir(d);
    } else if (fd >= 0) {
      ::close(fd);
    }
  }
  // The game file's name up to its first '.' names its NV-RAM.
  fs::path ram() const {
    const std::string name = game.filename().string();
    return folder / (name.substr(0, name.find('.')) + ".ram");
  }
  fs::path lock() const { return folder / FileInUseLock::name_for(game.filename().string()); }
  fs::path log() const { return dir / "log.txt"; }
  fs::path settings() const { return dir / "home" / "config" / "KSQ" / "TAVO.conf"; }
  void hold(const fs::path& p) {
    keep.push_back(p);
    kept_as.push_back(what_is_at(p));
  }
  // The game's files moved into another folder of the sandbox.
  void move_game_to(const fs::path& to) {
    fs::create_directories(to);
    for (const char* f : {"tavo_demo.gam", "tavo_demo.dat", "tavo_demo.p1"})
      fs::copy_file(folder / f, to / f);
    fs::remove_all(folder);
    folder = to;
    game = to / "tavo_demo.gam";
  }
  void no_locks_under(const fs::path& p) {
    box.env["LD_PRELOAD"] = (build_dir() / "tests" / "libtavo_no_locks_shim.so").string();
    box.env["TAVO_NO_LOCKS_UNDER"] = p.string();
  }
};

struct Row {
  const char* name;
  std::function<void(Trial&)> set_up = {};  // may GTEST_SKIP, naming why
  // What the program's output must hold (empty: nothing asked).
  std::string says = {};
  // The session's NV-RAM and count land in these names, relative to the game's folder (empty:
  // the game's own); none when saved is false.
  bool saved = true;
  std::string saved_game = {}, saved_ram = {};
  std::function<void(Trial&)> check = {};
  // The board runs; else the start stops at its box (told that nothing will be kept), and the
  // stop comes once the load has begun.
  bool plays = true;
};

void PrintTo(const Row& row, std::ostream* os) {
  *os << row.name;
}

std::string name_of(const testing::TestParamInfo<Row>& info) {
  std::string n;
  for (const char* c = info.param.name; *c; ++c)
    n += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
  return n;
}

// A shared games folder another user plants files in.
void shared_folder(Trial& r) {
  r.user = kUser;
  fs::permissions(r.folder, fs::perms::all | fs::perms::sticky_bit);
}

void plant_at_lock(Trial& r, Plant what, bool as_user) {
  if (as_user) shared_folder(r);
  plant(what, r.lock(), r.trap);
  r.hold(r.lock());
}

void plant_at_played(Trial& r, Plant what) {
  r.edit_while_playing = true;
  const fs::path at = r.folder / "tavo_demo-played.gam";
  plant(what, at, r.trap);
  r.hold(at);
}

std::optional<std::string> mount_small_disk(Trial& r, const fs::path& at) {
  if (::geteuid() != 0) return "mounting a small disk takes root";
  fs::create_directories(at);
  if (::mount("tavo-full", at.c_str(), "tmpfs", 0, "size=256k") != 0)
    return std::string("cannot mount a small disk: ") + std::strerror(errno);
  r.mounted = at;
  return std::nullopt;
}

// Fills the disk to its last byte.
void fill(const fs::path& folder) {
  std::ofstream out(folder / "filler", std::ios::binary);
  const std::string block(4096, 'x');
  while (out.write(block.data(), static_cast<std::streamsize>(block.size()))) {
  }
}

const Row kRows[] = {
    // Game lock.
    {"pipe at the game lock", [](Trial& r) { plant_at_lock(r, Plant::kPipe, true); },
     "cannot lock"},
    {"folder at the game lock", [](Trial& r) { plant_at_lock(r, Plant::kFolder, false); },
     "cannot lock"},
    {"link at the game lock", [](Trial& r) { plant_at_lock(r, Plant::kLink, false); },
     "cannot lock"},
    {"other user's unreadable file at the game lock",
     [](Trial& r) { plant_at_lock(r, Plant::kOthersFile, true); }, "cannot lock"},
    {"game folder without locks", [](Trial& r) { r.no_locks_under(r.folder); },
     "No locks available"},
    // Instance lock: another folder holds it, or the program runs and says why none can.
    {"pipe at the instance lock",
     [](Trial& r) {
       const fs::path at = r.dir / "run" / ("TAVO-" + std::to_string(::getuid()) + ".lock");
       plant(Plant::kPipe, at, r.trap);
       r.hold(at);
     }},
    {"no folder takes locks", [](Trial& r) { r.no_locks_under(r.dir.path()); },
     "no folder can hold the single-instance lock: cannot lock"},
    // Temporaries: the clean-up at the start passes a pipe of their form by.
    {"pipe named as a temporary",
     [](Trial& r) {
       const fs::path at = r.folder / ".tavo-0123456789abcdef.tmp";
       plant(Plant::kPipe, at, r.trap);
       r.hold(at);
     }},
    // Played copy: the game file changed while the game ran.
    {"played copy", [](Trial& r) { r.edit_while_playing = true; },
     "the game is saved as tavo_demo-played.gam\n", true, "tavo_demo-played.gam",
     "tavo_demo-played.ram"},
    {"pipe at the played copy", [](Trial& r) { plant_at_played(r, Plant::kPipe); },
     "the game is saved as tavo_demo-played2.gam\n", true, "tavo_demo-played2.gam",
     "tavo_demo-played2.ram"},
    {"folder at the played copy", [](Trial& r) { plant_at_played(r, Plant::kFolder); },
     "the game is saved as tavo_demo-played2.gam\n", true, "tavo_demo-played2.gam",
     "tavo_demo-played2.ram"},
    {"link at the played copy", [](Trial& r) { plant_at_played(r, Plant::kLink); },
     "the game is saved as tavo_demo-played2.gam\n", true, "tavo_demo-played2.gam",
     "tavo_demo-played2.ram"},
    {"played copy in a folder of 4081 bytes",
     [](Trial& r) {
       fs::path deep = r.dir.path();
       while (deep.string().size() + 202 < 4081) deep /= std::string(200, 'd');
       deep /= std::string(4081 - deep.string().size() - 1, 'e');
       r.move_game_to(deep);
       ASSERT_EQ(r.folder.string().size(), 4081u);
       // An earlier session's copy.
       plant_at_played(r, Plant::kOthersFile);
     },
     "the game is saved as tavo_demo-played2.gam\n", true, "tavo_demo-played2.gam",
     "tavo_demo-played2.ram"},
    {"played copy of a name at the length limit",
     [](Trial& r) {
       const std::string stem(250, 'n');
       fs::rename(r.game, r.folder / (stem + ".gam"));
       r.game = r.folder / (stem + ".gam");
       r.edit_while_playing = true;
     },
     "the game is saved as " + std::string(244, 'n') + "-played.gam\n", true,
     std::string(244, 'n') + "-played.gam", std::string(244, 'n') + "-played.ram"},
    // NV-RAM: a pipe at its name is not read, does not hold the start, and stays.
    {"pipe at the NV-RAM",
     [](Trial& r) {
       plant(Plant::kPipe, r.ram(), r.trap);
       r.hold(r.ram());
     },
     "", true, "", "tavo_demo-played.ram"},
    // An NV-RAM the player cannot read is never written over: the session's goes beside it.
    {"unreadable NV-RAM",
     [](Trial& r) {
       r.user = kUser;
       std::ofstream(r.ram()) << std::string(2048, 'k');
       fs::permissions(r.ram(), fs::perms::none);
       r.hold(r.ram());
     },
     "", true, "", "tavo_demo-played.ram"},
    // Another user's link at the NV-RAM's name in a group's folder (no sticky bit, so the
    // kernel's link rule does not hold there) is never read through: the player's private file
    // it leads to stays private, and the session's memory goes beside it.
    {"another user's link at the NV-RAM in a group's folder",
     [](Trial& r) {
       r.user = kUser;
       const fs::path secret = r.dir / "home" / "private.txt";
       std::ofstream(secret) << "the player's private text";
       fs::permissions(secret, fs::perms::owner_read | fs::perms::owner_write);
       fs::permissions(r.folder, fs::perms::all & ~fs::perms::others_write);
       fs::permissions(r.folder, fs::perms::set_gid, fs::perm_options::add);
       fs::create_symlink(secret, r.ram());
       r.hold(r.ram());
     },
     "tavo_demo.ram could not be read when the game started: it is kept and this session's "
     "NV-RAM is saved as tavo_demo-played.ram",
     true, "", "tavo_demo-played.ram",
     [](Trial& r) {
       for (const auto& e : fs::directory_iterator(r.folder)) {
         if (e.is_symlink()) continue;
         EXPECT_EQ(text_at(e.path()).value_or("").find("private text"), std::string::npos)
             << e.path().filename() << " holds the player's private text";
       }
       struct stat st {};
       ASSERT_EQ(::stat((r.dir / "home" / "private.txt").c_str(), &st), 0);
       EXPECT_EQ(st.st_mode & 0777, 0600u);
     }},
    // A played copy of a game whose name holds dots carries an NV-RAM of its own.
    {"played copy of a dotted game name",
     [](Trial& r) {
       fs::rename(r.game, r.folder / "my.game.gam");
       r.game = r.folder / "my.game.gam";
       r.edit_while_playing = true;
     },
     "the game is saved as my.game-played.gam\n", true, "my.game-played.gam", "my.game-played.ram",
     [](Trial& r) {
       const std::string copy = text_at(r.folder / "my.game-played.gam").value_or("");
       EXPECT_NE(copy.find("\nRAM my.game-played.ram\n"), std::string::npos) << copy;
     }},
    // Game file and NV-RAM where nothing can be written.
    {"read-only game folder",
     [](Trial& r) {
       r.user = kUser;
       r.hold(r.game);
     },
     "",
     false,
     "",
     "",
     {},
     false},
    {"full disk",
     [](Trial& r) {
       if (auto why = mount_small_disk(r, r.dir / "full")) GTEST_SKIP() << *why;
       r.move_game_to(*r.mounted);
       fill(r.folder);
       r.hold(r.game);
     },
     "No space left on device", false},
};

class OwnFiles : public testing::TestWithParam<Row> {
 protected:
  void SetUp() override {
    if (!fs::exists(build_dir() / "tavo") || !fs::exists(demo_ / "tavo_demo.gam"))
      GTEST_SKIP() << "built without the front end";
  }
  fs::path demo_ = build_dir() / "demo";
};

TEST_P(OwnFiles, TheProgramStartsStopsAndKeepsTheUsersFiles) {
  const Row& row = GetParam();
  Trial r(demo_);
  row.set_up(r);
  if (IsSkipped() || HasFatalFailure()) return;
  if (r.user != 0) {
    chown_tree(r.dir.path());
    if (HasFatalFailure()) return;
    if (row.name == std::string("read-only game folder")) {
      // The user's game, in a folder they may read and not write.
      ASSERT_EQ(::chown(r.folder.c_str(), 0, 0), 0);
      fs::permissions(r.folder, fs::perms::owner_all | fs::perms::group_read |
                                    fs::perms::group_exec | fs::perms::others_read |
                                    fs::perms::others_exec);
    }
    // What another user planted stays theirs.
    for (const fs::path& p : r.keep)
      if (p != r.game) {
        ASSERT_EQ(::lchown(p.c_str(), 0, 0), 0);
      }
  }
  const std::string game_before = text_at(r.game).value_or("");
  const int played = played_count(game_before);
  ASSERT_GE(played, 0) << game_before;

  Program p(r.box, r.game, r.log(), r.user);
  ASSERT_TRUE(p.started());
  if (row.plays) {
    ASSERT_TRUE(testing_support::wait_until_playing(p, r.settings(), r.game.filename().string()))
        << "the game did not start:\n"
        << file_text(r.log());
  } else {
    ASSERT_TRUE(wait_for(
        [&] {
          return p.ended() ||
                 file_text(r.settings()).find(r.game.filename().string()) != std::string::npos;
        },
        60s));
    ASSERT_FALSE(p.ended()) << file_text(r.log());
  }
  if (r.edit_while_playing) {
    const InFolder in(r.game);
    const int fd = ::openat(in.fd, in.name.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(fd, 0) << "cannot change the game file";
    ASSERT_EQ(::write(fd, "\n", 1), 1);
    ::close(fd);
  }
  ASSERT_EQ(::kill(p.pid(), SIGTERM), 0);
  ASSERT_TRUE(wait_for([&] { return p.ended(); }, 60s)) << "the program did not end";
  EXPECT_TRUE(p.exited_cleanly()) << "status " << p.status() << "\n" << file_text(r.log());

  const std::string out = file_text(r.log());
  if (!row.says.empty()) {
    EXPECT_NE(out.find(row.says), std::string::npos) << out;
  }
  for (std::size_t i = 0; i < r.keep.size(); ++i)
    EXPECT_EQ(what_is_at(r.keep[i]), r.kept_as[i]) << r.keep[i].filename() << " was replaced";
  EXPECT_EQ(r.trap.outside_changes(), "");
  // Nothing of the program's own is left, whatever was planted.
  std::vector<std::string> left = leftovers(r.folder);
  std::erase_if(left, [&](const std::string& n) {
    for (const fs::path& k : r.keep)
      if (k.filename() == n) return true;
    return false;
  });
  EXPECT_EQ(left, std::vector<std::string>{}) << "left in the game's folder";

  if (row.saved) {
    const fs::path game = row.saved_game.empty() ? r.game : r.folder / row.saved_game;
    const fs::path ram = row.saved_ram.empty() ? r.ram() : r.folder / row.saved_ram;
    EXPECT_EQ(played_count(text_at(game).value_or("")), played + 1) << game.filename() << "\n"
                                                                    << out;
    EXPECT_EQ(size_at(ram), 2048u) << ram.filename() << " holds the session's memory";
    if (r.edit_while_playing) {
      EXPECT_EQ(text_at(r.game), game_before + "\n") << "the edit stands";
    }
  } else {
    EXPECT_EQ(text_at(r.game), game_before);
    EXPECT_EQ(size_at(r.ram()), std::nullopt);
  }
  if (row.check) row.check(r);
}

INSTANTIATE_TEST_SUITE_P(Hostile, OwnFiles, testing::ValuesIn(kRows), name_of);

// One signal to each copy, back to back, as `kill -TERM A B` sends them; both end cleanly.
void stop_at_once(Program& first, Program& second) {
  ASSERT_EQ(::kill(first.pid(), SIGTERM), 0);
  ASSERT_EQ(::kill(second.pid(), SIGTERM), 0);
  for (Program* p : {&first, &second}) {
    ASSERT_TRUE(wait_for([&] { return p->ended(); }, 60s)) << "a copy did not end";
    EXPECT_TRUE(p->exited_cleanly()) << p->status();
  }
}

// Two log-ins play one game that no lock guards (a disk without locks) and are stopped by one
// signal: one copy writes the game file, the other finds it changed and writes a played copy of
// its own, and each says only what it wrote.
TEST_F(OwnFiles, TwoCopiesOfOneUnguardedGameStoppedAtOnceKeepBothSessions) {
  Trial a(demo_), b(demo_);
  a.no_locks_under(a.folder);
  b.no_locks_under(a.folder);
  const std::string game_before = text_at(a.game).value_or("");
  const int played = played_count(game_before);
  ASSERT_GE(played, 0);
  Program first(a.box, a.game, a.log());
  Program second(b.box, a.game, b.log());
  ASSERT_TRUE(first.started() && second.started());
  for (auto [p, t] : {std::pair{&first, &a}, std::pair{&second, &b}})
    ASSERT_TRUE(testing_support::wait_until_playing(*p, t->settings(), "tavo_demo.gam"))
        << file_text(t->log());
  stop_at_once(first, second);
  if (HasFatalFailure()) return;
  const std::string logs[] = {file_text(a.log()), file_text(b.log())};
  const fs::path copy = a.folder / "tavo_demo-played.gam";
  EXPECT_EQ(played_count(text_at(a.game).value_or("")), played + 1) << logs[0] << logs[1];
  EXPECT_EQ(played_count(text_at(copy).value_or("")), played + 1) << logs[0] << logs[1];
  EXPECT_EQ(size_at(a.folder / "tavo_demo-played.ram"), 2048u);
  EXPECT_EQ(size_at(a.folder / "tavo_demo-played2.gam"), std::nullopt) << "one copy is enough";
  const std::string said = "the game is saved as tavo_demo-played.gam\n";
  EXPECT_EQ((logs[0].find(said) != std::string::npos) + (logs[1].find(said) != std::string::npos),
            1)
      << "the copy that wrote it says so, and only that one:\n"
      << logs[0] << "\n--\n"
      << logs[1];
  EXPECT_EQ(leftovers(a.folder), std::vector<std::string>{});
}

// Two log-ins play two games that name one layout, each with unsaved edits, and are stopped by
// one signal: both sets of edits are kept, each under a name of its own, and each copy names the
// file it wrote.
TEST_F(OwnFiles, TwoCopiesWithEditsOfOneLayoutStoppedAtOnceKeepBothSetsOfEdits) {
  const fs::path editing = build_dir() / "tests" / "tavo_editing_copy";
  ASSERT_TRUE(fs::exists(editing)) << editing;
  Trial a(demo_), b(demo_);
  const std::string text = text_at(a.game).value_or("");
  ASSERT_NE(text.find("\nLayout tavo_demo.dat\n"), std::string::npos) << text;
  for (const char* g : {"first.gam", "second.gam"}) std::ofstream(a.folder / g) << text;
  const std::string layout_before = text_at(a.folder / "tavo_demo.dat").value_or("");
  Program first(a.box, a.folder / "first.gam", a.log(), 0, editing);
  Program second(b.box, a.folder / "second.gam", b.log(), 0, editing);
  ASSERT_TRUE(first.started() && second.started());
  for (const auto& run : {std::pair{&first, &a}, std::pair{&second, &b}}) {
    Program* p = run.first;
    Trial* t = run.second;
    ASSERT_TRUE(
        wait_for(
            [&] { return p->ended() || file_text(t->log()).find("edited\n") != std::string::npos; },
            60s) &&
        !p->ended())
        << file_text(t->log());
  }
  stop_at_once(first, second);
  if (HasFatalFailure()) return;
  const std::string line = "TAVO: the layout's unsaved edits were written to ";
  std::vector<std::string> named;
  for (const Trial* t : {&a, &b}) {
    const std::string log = file_text(t->log());
    const auto at = log.find(line);
    ASSERT_NE(at, std::string::npos) << log;
    named.push_back(log.substr(at + line.size(), log.find('\n', at) - at - line.size()));
  }
  EXPECT_NE(named[0], named[1]) << "each copy names its own file";
  std::sort(named.begin(), named.end());
  EXPECT_EQ(named, (std::vector<std::string>{(a.folder / "tavo_demo.recovered.dat").string(),
                                             (a.folder / "tavo_demo.recovered2.dat").string()}));
  for (const std::string& n : named) EXPECT_GT(size_at(n).value_or(0), 0u) << n;
  EXPECT_EQ(text_at(a.folder / "tavo_demo.dat"), layout_before) << "the layout stays as it was";
  EXPECT_EQ(leftovers(a.folder), std::vector<std::string>{});
}

}  // namespace
