// ctest-labels: files
#include "ui/settings_store.h"

#include <gtest/gtest.h>

#include <QSettings>
#include <filesystem>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "platform/single_instance.h"
#include "test_support.h"

namespace {

using testing_support::TempDir;

// Awkward values QSettings quotes or escapes; each must come through both ways unchanged.
const std::vector<std::string> kValues = {
    "/home/u/Games", "/a b/c,d;e=f",    "quote \" and \\ back",     "@at the start",
    " padded ",      "tab\there\nline", "caf\xc3\xa9 \xe2\x82\xac", "",
};

TEST(SettingsFile, ReadsWhatQSettingsWroteAndWritesWhatItReads) {
  TempDir dir;
  const auto file = dir / "TAVO.conf";
  const QString qfile = QString::fromStdString(file.string());
  {
    QSettings q(qfile, QSettings::IniFormat);
    q.setValue("Other/kept", "theirs");
    q.setValue("TAVO/VTP", 42);
    for (std::size_t i = 0; i < kValues.size(); ++i)
      q.setValue(QString("TAVO/history%1").arg(i), QString::fromStdString(kValues[i]));
  }
  QtSettingsStore store(file);
  EXPECT_EQ(store.ReadInteger("VTP", 0), 42);
  EXPECT_EQ(store.ReadInteger("missing", 7), 7);
  for (std::size_t i = 0; i < kValues.size(); ++i)
    EXPECT_EQ(store.ReadString("history" + std::to_string(i), "unset"), kValues[i]) << i;

  store.WriteInteger("VTP", -5);
  for (std::size_t i = 0; i < kValues.size(); ++i)
    store.WriteString("history" + std::to_string(i), kValues[kValues.size() - 1 - i]);
  store.WriteString("BrowseDir", "/new");
  QSettings q(qfile, QSettings::IniFormat);
  EXPECT_EQ(q.value("TAVO/VTP").toInt(), -5);
  EXPECT_EQ(q.value("TAVO/BrowseDir").toString().toStdString(), "/new");
  EXPECT_EQ(q.value("Other/kept").toString().toStdString(), "theirs") << "another group is kept";
  for (std::size_t i = 0; i < kValues.size(); ++i)
    EXPECT_EQ(q.value(QString("TAVO/history%1").arg(i)).toString().toStdString(),
              kValues[kValues.size() - 1 - i])
        << i;
  EXPECT_EQ(QtSettingsStore(file).ReadString("BrowseDir", ""), "/new");
}

std::string text_of(const std::filesystem::path& p) {
  const std::vector<uint8_t> b = testing_support::read_bytes(p);
  return {b.begin(), b.end()};
}

std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// A file edited by hand may name a group twice: both are one group, a key the later group
// repeats takes the later value, and what is written is one group that reads back.
TEST(SettingsFile, ARepeatedGroupReadsAsQSettingsReadsItAndKeepsTakingWrites) {
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"the counter in the first of two", "[TAVO]\nVTP=1\n\n[TAVO]\n"},
      {"the later value wins", "[TAVO]\nVTP=1\nBrowseDir=/a\n[Other]\nkept=x\n[TAVO]\nVTP=2\n"},
      {"a key twice in one group", "[TAVO]\nVTP=3\nVTP=4\n"},
      {"keys before any group and a General group", "a=1\n[TAVO]\nVTP=5\n[General]\nb=2\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const auto file = dir / "TAVO.conf";
    testing_support::write_bytes(file, {c.text.begin(), c.text.end()});
    QSettings qt(QString::fromStdString(file.string()), QSettings::IniFormat);
    QtSettingsStore store(file);
    EXPECT_EQ(store.ReadInteger("VTP", -1), qt.value("TAVO/VTP", -1).toInt());
    EXPECT_EQ(store.ReadString("BrowseDir", "unset"),
              qt.value("TAVO/BrowseDir", "unset").toString().toStdString());
    const QStringList before = qt.allKeys();
    // Of different lengths: Qt's reader keeps a file it read while its size and time stay.
    for (const int vtp : {10, 1000}) {
      store.WriteInteger("VTP", vtp);
      EXPECT_EQ(QtSettingsStore(file).ReadInteger("VTP", -1), vtp);
      QSettings again(QString::fromStdString(file.string()), QSettings::IniFormat);
      EXPECT_EQ(again.value("TAVO/VTP").toInt(), vtp);
      QStringList keys = again.allKeys(), old = before;
      if (!old.contains("TAVO/VTP")) old.append("TAVO/VTP");
      keys.sort();
      old.sort();
      EXPECT_EQ(keys, old) << "every other key is kept";
      for (const QString& k : before)
        if (k != "TAVO/VTP") {
          EXPECT_EQ(again.value(k), qt.value(k)) << k.toStdString();
        }
    }
    EXPECT_EQ(count_of(text_of(file), "[TAVO]"), 1u) << text_of(file);
  }
}

// The writer spells a file anew (a blank line between groups), so a file the reader takes may
// come out larger than it takes: such a write is refused, and the file stays readable.
TEST(SettingsFile, NothingIsWrittenThatWouldNotBeReadAgain) {
  TempDir dir;
  const auto file = dir / "TAVO.conf";
  std::string text = "[TAVO]\nVTP=5\n";
  for (int g = 0; text.size() < (1u << 20) - 20; ++g) text += "[g" + std::to_string(g) + "]\nk=v\n";
  text += "[last]\nk=";
  text += std::string((1u << 20) - text.size() - 1, 'v') + "\n";
  ASSERT_EQ(text.size(), 1u << 20);
  testing_support::write_bytes(file, {text.begin(), text.end()});

  testing::internal::CaptureStderr();
  {
    QtSettingsStore store(file);
    EXPECT_EQ(store.ReadInteger("VTP", 0), 5) << "a file of 1 MB is read";
    store.WriteInteger("VTP", 6);
    store.WriteInteger("VTP", 7);
  }
  const std::string told = testing::internal::GetCapturedStderr();
  EXPECT_EQ(told,
            "cannot write " + file.string() + ": larger than 1 MB; the file is left as it is\n");
  EXPECT_EQ(text_of(file), text);
  EXPECT_EQ(QtSettingsStore(file).ReadInteger("VTP", 0), 5) << "and is read again";

  // Below the limit what is written is read again.
  text.resize(text.size() / 2);
  text.resize(text.rfind("\n[") + 1);
  testing_support::write_bytes(file, {text.begin(), text.end()});
  QtSettingsStore(file).WriteInteger("VTP", 8);
  EXPECT_GT(text_of(file).size(), text.size());
  EXPECT_EQ(QtSettingsStore(file).ReadInteger("VTP", 0), 8);
}

// Writing what was read of a file read in part would lose the rest: such a file stays as it
// was, and the program says so once and runs on its defaults.
TEST(SettingsFile, AFileThatCannotBeReadWholeIsNeverRewritten) {
  namespace fs = std::filesystem;
  const struct {
    const char* name;
    std::function<void(const fs::path&)> put;
    const char* reason;
  } cases[] = {
      {"over 1 MB",
       [](const fs::path& p) {
         std::string text = "[TAVO]\nVTP=5\n[Other]\n";
         while (text.size() <= (1u << 20)) text += "key" + std::to_string(text.size()) + "=v\n";
         testing_support::write_bytes(p, {text.begin(), text.end()});
       },
       "larger than 1 MB"},
      {"a device", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); },
       "not a regular file"},
      {"a link loop", [](const fs::path& p) { fs::create_symlink(p.filename(), p); },
       "Too many levels of symbolic links"},
      {"a folder",
       [](const fs::path& p) {
         fs::create_directory(p);
         testing_support::write_bytes(p / "inside", {1});
       },
       "Is a directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const fs::path file = dir / "TAVO.conf";
    c.put(file);
    const auto kind = fs::symlink_status(file).type();
    const std::string was = kind == fs::file_type::regular ? text_of(file) : "";
    testing::internal::CaptureStderr();
    {
      QtSettingsStore store(file);
      EXPECT_EQ(store.ReadInteger("VTP", 7), 7) << "the defaults";
      store.WriteInteger("VTP", 8);
      store.WriteString("BrowseDir", "/g");
      EXPECT_EQ(store.ReadInteger("VTP", 7), 8) << "this run keeps what it set";
    }
    const std::string told = testing::internal::GetCapturedStderr();
    EXPECT_EQ(count_of(told, "cannot read " + file.string() + ": " + c.reason), 1u) << told;
    EXPECT_EQ(count_of(told, "\n"), 1u) << told;
    EXPECT_EQ(fs::symlink_status(file).type(), kind);
    if (kind == fs::file_type::regular) {
      EXPECT_EQ(text_of(file), was);
    } else if (kind == fs::file_type::directory) {
      EXPECT_EQ(testing_support::read_bytes(file / "inside"), std::vector<uint8_t>{1});
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1)
        << "no temporary is left";
  }
}

// Without a HOME (a service, root's session from a script) the settings, like the instance
// lock, lie in the account's home, never at the file system's root; a HOME that is set stands.
TEST(SettingsFile, WithoutAHomeTheSettingsLieInTheAccountsHome) {
  namespace fs = std::filesystem;
  struct Saved {
    std::string name;
    std::optional<std::string> value;
  };
  std::vector<Saved> saved;
  for (const char* n : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"}) {
    const char* v = std::getenv(n);
    saved.push_back({n, v ? std::optional<std::string>(v) : std::nullopt});
  }
  const fs::path account = account_home();
  ASSERT_FALSE(account.empty());
  struct Case {
    const char* name;
    std::optional<std::string> home;
    fs::path expected;
  } cases[] = {
      {"no HOME", std::nullopt, account},
      {"an empty HOME", "", account},
      {"a relative HOME", "relative/home", account},
      {"a HOME of its own", "/elsewhere/home", "/elsewhere/home"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ::unsetenv("XDG_CONFIG_HOME");
    ::unsetenv("XDG_DATA_HOME");
    if (c.home)
      ::setenv("HOME", c.home->c_str(), 1);
    else
      ::unsetenv("HOME");
    home_from_account_when_unset();
    EXPECT_EQ(QtSettingsStore().file(), c.expected / ".config" / "KSQ" / "TAVO.conf");
    EXPECT_EQ(SingleInstanceLock::lock_folders().back(), c.expected / ".local" / "state" / "TAVO");
  }
  for (const Saved& v : saved)
    if (v.value)
      ::setenv(v.name.c_str(), v.value->c_str(), 1);
    else
      ::unsetenv(v.name.c_str());
}

}  // namespace
