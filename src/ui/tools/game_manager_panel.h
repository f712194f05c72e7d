// Manager: the game manager panel over the drawing panel. It lists the game files under a root
// folder with their statistics and sums, runs the chosen game, backs up the NV-RAM files and
// sets the VTP counter. The walk runs in slices on a timer, so the window stays usable; every
// command but opening the panel waits until it has ended.
#pragma once

#include <QRect>
#include <QSize>
#include <QWidget>
#include <array>
#include <filesystem>
#include <optional>
#include <string>

#include "ui/tools/game_manager.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class QTreeWidget;
class ToolHost;

class GameManagerPanel final : public QWidget {
 public:
  // covers: the widget the panel lies over, following its geometry.
  GameManagerPanel(ToolHost& host, QWidget* covers);

  void GameManager1Click();
  void ScanClick();
  void BrowseClick();
  void RunGameClick();
  void ListView1Click();
  void ListView1ColumnClick(int column);
  void SetvtpClick();
  void BackupRAMClick();
  void ResetHistoryClick();
  void HideClick();

  const std::vector<GameRow>& rows() const { return scan_.rows; }
  bool scanning() const { return ScanState == 0; }

  int ScanState = 1;
  std::array<int, kGameColumns> SortDirection;
  // Where "Backup RAM" writes: "RAMBackups" in the user's data folder.
  std::filesystem::path backup_root;

  QTreeWidget* ListView1;
  QLineEdit* RootDir;
  QPushButton *Browse, *Scan, *RunGame, *Setvtp, *BackupRAM, *ResetHistory, *Hide;
  QLabel *Files, *NbrGames, *MTotalIn, *MTotalOut, *MPAndL, *MTotPercentage, *Thumbnail, *GamePath;

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;
  bool event(QEvent* e) override;
  void hideEvent(QHideEvent* e) override;

 private:
  void scan_slice();
  void add_rows_from(std::size_t first);
  void show_totals();
  const GameRow* selected() const;
  void fit_window();
  void show_path();
  // The folder "Search In" names: the bytes it was given while its text is theirs, else the
  // text's (platform/qt/path_text.h).
  std::filesystem::path root_path() const;
  void set_root(const std::filesystem::path& folder);

  struct Restore {
    QRect geometry;  // the main window's, before the panel widened it
    QSize minimum;
    QRect widened;
  };
  std::optional<Restore> restore_;
  std::string path_;  // the selected game's, shown shortened where it is long
  ToolHost& host_;
  QWidget& form_;  // the main window, widened while the panel needs it
  QWidget* covers_;
  GameScan scan_;
  QTimer* scan_timer_;
  std::string scan_root_text_;
  std::filesystem::path root_;  // the folder last put in RootDir
};
