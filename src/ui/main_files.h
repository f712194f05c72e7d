// The main window's files and the running board: the drawing panel with the meters strip
// above it, the game and layout files, the board threads a game file starts, the snapshots
// and the screenshots. TForm1 creates one and routes its menu commands and keys here.
#pragma once

#include <QObject>
#include <QString>
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "formats/machine_state.h"
#include "model/game_file.h"
#include "model/machine_inputs.h"
#include "platform/background_job.h"
#include "sound/sound_decoder.h"

class QCheckBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QToolButton;
class TCanvasPanel;
class TForm1;
class LayoutReading;
struct BoardRow;

class MainFiles final : public QObject {
 public:
  explicit MainFiles(TForm1& form);
  ~MainFiles() override;

  TCanvasPanel& MainPanel() { return *panel_; }
  GameFile& game() { return game_; }
  TSystem* ActiveSystem() const;

  // The game file; its layout and sound ROMs are read while the event loop runs, and the game
  // stands once MainModel::Loading() no longer holds.
  void ReadGameFile(const std::string& path);
  void ClearLayout();
  // Decodes the file on a thread of its own and builds the panel in steps; done (main thread)
  // gets true once the layout stands, false when it is missing or invalid.
  void ReadLayoutFile(const std::filesystem::path& path, std::function<void(bool)> done);
  void WriteLayoutFile(bool ask);
  // A stop signal: edits not yet saved are written beside the layout, never over it, and
  // named on standard error; the game's next start names them in a box.
  void KeepEditedLayout();
  void SaveGameClick();
  void LoadLayoutClick();
  // Replaces the layout; a running game keeps its board and what its game file says.
  void LoadLayout(const std::filesystem::path& path, std::function<void(bool)> done = {});
  // Decodes sound ROMs into the engine on a thread of their own; done runs once they are in
  // (or their error has been shown), with false when no thread could start for them: the game
  // that waits would find none either.
  void DecodeSoundRoms(SoundDecoder decoder, int arg, std::vector<std::string> files,
                       std::function<void(bool go_on)> done = {});
  void SaveState1Click();
  void LoadState1Click();
  void SaveScreenshot();
  // A board's Sound menu command: the chosen files become the sound ROM list and are decoded.
  void LoadSoundRomClick(const BoardRow& row);
  void UpdateMeters();
  // The window is going: reads under way end unfinished, and nothing of theirs runs later.
  void AbandonLoads();
  // A quit: the layout and sound reads under way end at their next step as failed reads do,
  // without a word, and their callers go on from there.
  void CancelLoads();
  // The meters panel's door and refill boxes: their inputs, the configuration fields the back
  // door unlocks, and the meters panel.
  void BackDoorClick();
  void CashDoorClick();
  void RefillClick();
  void ShowStatus(uint32_t colour);
  QCheckBox* back_door() const { return back_door_; }
  QCheckBox* cash_door() const { return cash_door_; }
  QCheckBox* refill() const { return refill_; }
  QToolButton* test_button() const { return test_; }
  QWidget* status_indicator() const { return status_; }
  QWidget* meters_panel() const { return meters_; }

  bool ShowTotals = false, ProfitLossMode = false;
  bool CompactMeters = false;  // the meters panel in its two-row form
  // The meters panel's form for the window's width.
  void FormResize();
  std::optional<MachineState> SnapshotBuffer;
  // The save dialogs of Save Layout, Save Game and Save State (ask_save_file of
  // ui/window_place.h): the chosen path, its suffix added, empty when cancelled. Tests may answer
  // in place of a user.
  std::function<std::filesystem::path(const QString& caption, const std::filesystem::path& folder,
                                      const std::filesystem::path& name, const QString& filter,
                                      const QString& suffix)>
      ask_save_name;
  // The folder Load Game opens in: the browse folder, or where that is missing the folder of
  // the game read last.
  std::filesystem::path LoadGameFolder() const;
  // A layout is built a few components at a time, with the event loop run between the steps,
  // which the tests watch through on_layout_step (after each step).
  static constexpr std::size_t kBuildSliceComponents = 8;
  std::function<void()> on_layout_step;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::filesystem::path last_game_dir_;  // the folder of the game file read last
  // Runs fn with the board threads parked, then lets them go on as they were.
  void WithBoardsSuspended(const std::function<void()>& fn);
  void Snapshot(bool save);
  bool HasState();
  void Message(const std::string& text);
  void PanelInput(PanelControl control, bool active);
  void SetCompactMeters(bool compact);
  void BuildLayoutStep();
  void LayoutRead(bool read);
  // The layout read ends unread, with the Invalid Layout box when say.
  void LayoutFailed(bool say, const std::string& why = {});
  // The layout whose unsaved edits KeepEditedLayout keeps (a layout never saved: the game's
  // name); empty when there is no folder to keep them in.
  std::filesystem::path KeptLayoutPath() const;
  // The box of the game's start, when edits kept by a stop are newer than its layout.
  void TellKeptLayout(const std::filesystem::path& game);

  static constexpr int kMetersHeight = 33;
  static constexpr int kSecondRow = 28;
  static constexpr int kCompactBelow = 740;

  TForm1& form_;
  TCanvasPanel* panel_ = nullptr;  // MainPlay's
  GameFile game_;
  QLineEdit* total_in_ = nullptr;
  QLineEdit* total_out_ = nullptr;
  QLineEdit* percent_ = nullptr;
  QLineEdit* drift_ = nullptr;
  QLineEdit* vtp_ = nullptr;
  QLabel* meter_label_ = nullptr;
  QLabel* percent_label_ = nullptr;
  QHBoxLayout* meters_row_ = nullptr;
  QHBoxLayout* meters_second_row_ = nullptr;
  QWidget* meters_ = nullptr;
  QToolButton* test_ = nullptr;
  QCheckBox* back_door_ = nullptr;
  QCheckBox* cash_door_ = nullptr;
  QCheckBox* refill_ = nullptr;
  QWidget* status_ = nullptr;
  BackgroundJob layout_job_, sound_job_;
  std::unique_ptr<LayoutReading> layout_reading_;
  std::function<void(bool)> layout_done_;
  std::function<void(bool go_on)> sound_end_;  // ends the sound decode under way for its caller
};
