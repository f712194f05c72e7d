// What a tool window may ask of the main window and be told by it. The main window implements
// it; the windows see nothing else of it, so its parts can change behind this.
#pragma once

#include <functional>
#include <string>

class LayoutEdit;
class QAction;
class QWidget;
struct BoardHost;
struct BoardRow;
struct SettingsStore;
struct UiDialogs;
class TSystem;
namespace config {
class ConfigModel;
}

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
  kConfiguration,
  kDebugMainBoard,
  kDebugDotmatrixBoard,
  kIoMonitor,
  kSamples,
  kSec,
  kDiag,
  kAbout,
  kCount
};

class ToolHost {
 public:
  // The parent of the tool windows and their dialogs; the game manager also widens it.
  virtual QWidget& main_window() = 0;
  virtual UiDialogs& dialogs() = 0;
  virtual SettingsStore& store() = 0;
  virtual config::ConfigModel& config_model() = 0;
  // The layout as its editors see it, and the drawing panel it lies on.
  virtual LayoutEdit& layout() = 0;
  // The strip of meters above the drawing panel.
  virtual QWidget& meters_panel() = 0;
  // Where the debugger, log and SEC windows register as the running board's views.
  virtual BoardHost& boards() = 0;

  // The loaded game's folder (the browse folder while none is loaded), the folder the game
  // manager searches first, and the row of the board the loaded game is for.
  virtual std::string game_dir() const = 0;
  virtual std::string browse_dir() const = 0;
  virtual const BoardRow& game_board() const = 0;
  // The main board while one runs, else null; for reads while it is parked.
  virtual TSystem* running_board() const = 0;

  virtual QAction* command(MenuCommand c) const = 0;
  // Enables the command and runs fn when it is chosen.
  virtual void EnableCommand(MenuCommand c, std::function<void()> fn) = 0;

  // Ends the running game and then plays the game file at path.
  virtual void RunGame(const std::string& path) = 0;
  virtual void UpdateMeters() = 0;
  virtual void ResetHistory() = 0;
  virtual void SaveVTP() = 0;

  // Told: a game file's SEC counter changed.
  using SecCounter = std::function<void(int index, const std::string& text, int value)>;
  virtual void OnSecCounter(SecCounter fn) = 0;
  // Told: the layout is about to be cleared (fn runs before the drawing panel empties).
  virtual void OnLayoutClearing(std::function<void()> fn) = 0;
  // Told: the game manager is to close, as a new game or layout replaces what it was opened on.
  virtual void OnHideGameManager(std::function<void()> fn) = 0;

 protected:
  ~ToolHost() = default;
};
