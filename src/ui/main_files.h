// The main window's files and the running board: the drawing panel with the meters strip
// above it, the game and layout files, the board threads a game file starts, the snapshots
// and the screenshots. TForm1 creates one and routes its menu commands and keys here.
#pragma once

#include <QObject>
#include <array>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "ui/game_file.h"
#include "ui/machine_state.h"

class QLabel;
class QLineEdit;
class TCanvasPanel;
class TForm1;

class MainFiles final : public QObject {
 public:
  explicit MainFiles(TForm1& form);
  ~MainFiles() override;

  TCanvasPanel& MainPanel() { return *panel_; }
  GameFile& game() { return game_; }
  TSystem* ActiveSystem() const;

  void ReadGameFile(const std::string& path);
  void ClearLayout();
  bool ReadLayoutFile(const std::filesystem::path& path);
  void WriteLayoutFile(bool ask);
  void SaveGameClick();
  void LoadLayoutClick();
  void SaveState1Click();
  void LoadState1Click();
  void SaveScreenshot();
  void UpdateMeters();

  bool ShowTotals = false, ProfitLossMode = false;
  std::optional<MachineState> SnapshotBuffer;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Runs fn with the board threads parked, then lets them go on as they were.
  void WithBoardsSuspended(const std::function<void()>& fn);
  void Snapshot(bool save);
  void Message(const std::string& text);

  TForm1& form_;
  TCanvasPanel* panel_ = nullptr;  // MainPlay's
  GameFile game_;
  QLineEdit* total_in_ = nullptr;
  QLineEdit* total_out_ = nullptr;
  QLineEdit* percent_ = nullptr;
  QLineEdit* drift_ = nullptr;
  QLineEdit* vtp_ = nullptr;
  QLabel* meter_label_ = nullptr;
  QWidget* meters_ = nullptr;
};
