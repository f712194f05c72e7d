// TForm1: the main window. The game lifecycle lives in MainModel, the inputs in
// machine_inputs, the stored values behind SettingsStore; this class builds the menus and
// forwards to them.
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QStringList>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "boards/board_table.h"
#include "model/game_history.h"
#include "model/main_model.h"
#include "ui/tool_host.h"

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
namespace config {
class ConfigModel;
}

class QtDialogs final : public UiDialogs {
 public:
  explicit QtDialogs(QWidget* parent) : parent_(parent) {}
  // Runs before each box: the window the box belongs to comes up first.
  std::function<void()> before_box;
  // Nobody is there to answer (a stop signal, a log-out): each box is said on standard error
  // instead, and a question takes the answer that lets the stop go on.
  bool unattended = false;
  Answer Question(const std::string& text, const std::string& caption, bool yes_no) override;
  void Message(const std::string& text, const std::string& caption) override;
  void Warning(const std::string& text, const std::string& caption) override;

 private:
  QWidget* parent_;
};

class TForm1 : public QMainWindow, public ToolHost {
  Q_OBJECT
 public:
  // store: the program's stored values; null uses the settings file.
  explicit TForm1(std::unique_ptr<SettingsStore> store = nullptr, QWidget* parent = nullptr);
  ~TForm1() override;

  QtExecutor& executor() { return *executor_; }
  MainModel& model() { return model_; }
  GameHistory& history() { return history_; }
  TConfig* config() const { return config_; }
  MainPlay* play() const { return play_; }
  // The action of a caption, for tests that drive the menus as a user reads them.
  QAction* menu_action(const QString& caption) const;
  QAction* command(MenuCommand c) const override { return commands_[static_cast<std::size_t>(c)]; }
  void EnableCommand(MenuCommand c, std::function<void()> fn) override;
  // A board's ROM and sound ROM menu commands; null where it has none.
  QAction* rom_action(int type) const;
  QAction* sound_rom_action(int type) const;
  UiDialogs& dialogs() override { return dialogs_; }
  SettingsStore& store() override { return *store_; }
  MainFiles& files() { return *files_; }
  TPropertiesForm* properties() const { return properties_; }
  // "Properties": the inspector reloads from the component and is shown.
  void ShowProperties(TComponent* c);

  void UpdateHistory(bool write);
  void SaveVTP() override;
  // Log-out and kill: stops the game as File > Exit does, so that its memory is written. The
  // reads under way end at once; open menus and dialogs close as their cancel would.
  void QuitFromSignal();
  // The program's start: args[1], when given, names the game to load. The window then maps
  // once the game's layout has given it its size (or the read has ended without one).
  // The program's arguments as the system gave them (a name's bytes, whatever their
  // encoding): the first after the program's name names the game to start.
  void Start(const std::vector<std::string>& args);
  const std::string& start_game() const { return start_game_; }
  // Shows the window if it waits for its start game.
  void ShowPending();

  // ToolHost
  QWidget& main_window() override { return *this; }
  config::ConfigModel& config_model() override { return *config_model_; }
  LayoutEdit& layout() override;
  QWidget& meters_panel() override;
  BoardHost& boards() override;
  std::string game_dir() const override { return model_.GameDir; }
  std::string browse_dir() const override { return model_.BrowseDir; }
  const BoardRow& game_board() const override;
  TSystem* running_board() const override { return model_.ActiveSystem; }
  void RunGame(const std::string& path) override;
  void UpdateMeters() override { model_.UpdateMeters(); }
  void ResetHistory() override;
  void OnSecCounter(SecCounter fn) override;
  void OnLayoutClearing(std::function<void()> fn) override;
  void OnHideGameManager(std::function<void()> fn) override;

 protected:
  void closeEvent(QCloseEvent* e) override;
  void showEvent(QShowEvent* e) override;

 private:
  void BuildMenus();
  void ReadStoredValues();
  void OpenSound();

  QtExecutor* executor_;
  QtDialogs dialogs_;
  MainModel model_;
  // The configuration window shows it; the game files read and write it.
  std::unique_ptr<config::ConfigModel> config_model_;
  std::string manager_game_;  // what RunGame plays once the running game has ended
  std::unique_ptr<SettingsStore> store_;
  GameHistory history_;
  std::array<QAction*, GameHistory::kEntries> history_items_{};
  std::array<QAction*, kBoardTypes> rom_actions_{}, sound_rom_actions_{};
  std::array<QAction*, static_cast<std::size_t>(MenuCommand::kCount)> commands_{};
  QAction* history_separator_ = nullptr;
  TConfig* config_ = nullptr;
  MainPlay* play_ = nullptr;
  bool quitting_ = false;
  bool edits_kept_ = false;  // a stop signal has kept the unsaved layout edits
  std::string start_game_;
  bool show_pending_ = false;
  std::unique_ptr<Sample> sound_;  // SampleEngine; null when no sound device opened
  QPointer<QWidget> sound_box_;    // the sound failure, shown once this window is
  std::unique_ptr<MainFiles> files_;
  TPropertiesForm* properties_ = nullptr;
};
