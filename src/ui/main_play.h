// What TForm1 plays a layout with: the drawing panel, its bindings, the board host and the ROM
// commands, the keyboard and the start timer.
#pragma once

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <string>

#include "model/board_start.h"
#include "model/game_file.h"
#include "ui/key_codes.h"
#include "ui/main_layout.h"
#include "ui/main_window.h"

class TCanvasPanel;

class QtFileDialogs final : public FileDialogs {
 public:
  explicit QtFileDialogs(QWidget* parent) : parent_(parent) {}
  std::vector<std::string> OpenFiles(const std::string& filter,
                                     const std::string& default_ext) override;
  // The folder the dialog opens in; the process's own folder when unset.
  std::function<std::string()> start_dir;

 private:
  QWidget* parent_;
};

class MainPlay final : public QObject {
  Q_OBJECT
 public:
  explicit MainPlay(TForm1& form);
  ~MainPlay() override;

  TCanvasPanel* panel() const { return panel_; }
  MainLayout& layout() { return *layout_; }
  BoardStarter& starter() { return *starter_; }
  BoardHost& host() { return host_; }

  // The panel part of the layout reset: components, tables, edit mode, status colour.
  void ClearPanel();

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  InputContext input_context();

  TForm1& form_;
  TCanvasPanel* panel_;
  std::unique_ptr<MainLayout> layout_;
  BoardHost host_;
  GameFiles roms_;  // the ROM menu's lists until the files side hands over the game's
  QtFileDialogs files_;
  std::unique_ptr<BoardStarter> starter_;
  KeyTracker keys_;
  // The key event last seen and where it was sent first.
  const QEvent* key_event_ = nullptr;
  QPointer<QWidget> key_receiver_;
};
