// ctest-labels: files
#include "ui/settings_store.h"

#include <gtest/gtest.h>

#include <QSettings>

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

}  // namespace
