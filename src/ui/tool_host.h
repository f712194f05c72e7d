// What a tool window may ask of the main window and be told by it. The main window implements
// it; the windows see nothing else of it, so its parts can change behind this.
#pragma once

#include <functional>
#include <string>

class LayoutEdit;
class MainModel;
class QAction;
class QWidget;
struct BoardHost;
struct SettingsStore;
struct UiDialogs;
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
  virtual MainModel& model() = 0;
  virtual UiDialogs& dialogs() = 0;
  virtual SettingsStore& store() = 0;
  virtual config::ConfigModel& config_model() = 0;
  // The layout as its editors see it, and the drawing panel it lies on.
  virtual LayoutEdit& layout() = 0;
  // The strip of meters above the drawing panel.
  virtual QWidget& meters_panel() = 0;
  // Where the debugger, IO monitor, log and SEC windows register as the running board's views.
  virtual BoardHost& boards() = 0;

  virtual QAction* command(MenuCommand c) const = 0;
  // Enables the command and runs fn when it is chosen.
  virtual void EnableCommand(MenuCommand c, std::function<void()> fn) = 0;

  virtual void ReadGameFile(const std::string& path) = 0;
  virtual void ResetHistory() = 0;
  virtual void SaveVTP() = 0;

  // Told: a game file's SEC counter changed.
  using SecCounter = std::function<void(int index, const std::string& text, int value)>;
  virtual void OnSecCounter(SecCounter fn) = 0;

 protected:
  ~ToolHost() = default;
};
