// TForm1: the main window. The game lifecycle lives in MainModel, the inputs in
// machine_inputs, the stored values behind SettingsStore; this class builds the menus and
// forwards to them.
#pragma once

#include <QMainWindow>
#include <array>
#include <functional>
#include <memory>

#include "boards/board_table.h"
#include "model/game_history.h"
#include "model/main_model.h"

class QAction;
class QMenu;
class QtExecutor;
class Sample;
#include "ui/settings_store.h"
class TConfig;
class MainPlay;
class MainFiles;
class TPropertiesForm;
class TComponent;

class QtDialogs final : public UiDialogs {
 public:
  explicit QtDialogs(QWidget* parent) : parent_(parent) {}
  Answer Question(const std::string& text, const std::string& caption, bool yes_no) override;
  void Message(const std::string& text, const std::string& caption) override;
  void Warning(const std::string& text, const std::string& caption) override;

 private:
  QWidget* parent_;
};

// The menu commands a part of the main window or a tool window enables and serves; each starts
// disabled until its owner enables it.
enum class MenuCommand {
  kLoadGame,
  kLoadState,
  kSaveState,
  kGameManager,
  kEditMode,
  kSnapToGrid,
  kSaveGame,
  kLoadLayout,
  kSaveLayout,
  kLampImages,
  kReelEditor,
  kDebugMainBoard,
  kDebugDotmatrixBoard,
  kIoMonitor,
  kSamples,
  kSec,
  kDiag,
  kAbout,
  kCount
};

class TForm1 : public QMainWindow {
  Q_OBJECT
 public:
  // store: the program's stored values; null uses QSettings.
  explicit TForm1(std::unique_ptr<SettingsStore> store = nullptr, QWidget* parent = nullptr);
  ~TForm1() override;

  QtExecutor& executor() { return *executor_; }
  MainModel& model() { return model_; }
  GameHistory& history() { return history_; }
  TConfig* config() const { return config_; }
  MainPlay* play() const { return play_; }
  // The action of a caption, for tests that drive the menus as a user reads them.
  QAction* menu_action(const QString& caption) const;
  QAction* command(MenuCommand c) const { return commands_[static_cast<std::size_t>(c)]; }
  // Enables the command and runs fn when it is chosen.
  void EnableCommand(MenuCommand c, std::function<void()> fn);
  // A board's ROM and sound ROM menu commands; null where it has none.
  QAction* rom_action(int type) const;
  QAction* sound_rom_action(int type) const;
  UiDialogs& dialogs() { return dialogs_; }
  SettingsStore& store() { return *store_; }
  MainFiles& files() { return *files_; }
  TPropertiesForm* properties() const { return properties_; }
  // "Properties": the inspector reloads from the component and is shown.
  void ShowProperties(TComponent* c);

  void UpdateHistory(bool write);
  void SaveVTP();

 protected:
  void closeEvent(QCloseEvent* e) override;

 private:
  void BuildMenus();
  void ReadStoredValues();
  void ConfigurationClick();
  void OpenSound();

  QtExecutor* executor_;
  QtDialogs dialogs_;
  MainModel model_;
  std::unique_ptr<SettingsStore> store_;
  GameHistory history_;
  std::array<QAction*, GameHistory::kEntries> history_items_{};
  std::array<QAction*, kBoardTypes> rom_actions_{}, sound_rom_actions_{};
  std::array<QAction*, static_cast<std::size_t>(MenuCommand::kCount)> commands_{};
  QAction* history_separator_ = nullptr;
  TConfig* config_ = nullptr;
  MainPlay* play_ = nullptr;
  bool quitting_ = false;
  std::unique_ptr<Sample> sound_;  // SampleEngine; null when no sound device opened
  std::unique_ptr<MainFiles> files_;
  TPropertiesForm* properties_ = nullptr;
};
