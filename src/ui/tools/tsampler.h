// TSampler: the "Samples" window, which lists the decoded sample slots of the sound engine,
// plays one, saves one as a WAV file in the game's folder and sets the rate of all samples.
// Made on demand; it frees itself when closed.
#pragma once

#include <QDialog>
#include <filesystem>
#include <functional>

class QLineEdit;
class QListWidget;
class QPushButton;
struct UiDialogs;

class TSampler final : public QDialog {
 public:
  // folder: where "Save" writes (the game's folder at the time of the click).
  TSampler(QWidget* parent, std::function<std::filesystem::path()> folder, UiDialogs& dialogs);

  void SpeedButton1Click();
  void SaveClick();
  void ApplyClick();

  QListWidget* ListBox1;
  QPushButton *SpeedButton1, *Save, *Apply;
  QLineEdit* Rate;

 protected:
  void showEvent(QShowEvent* e) override;
  // However it is closed (Escape included), the window goes.
  void done(int result) override;

 private:
  // The selected item's slot; false with no selection.
  bool selected_slot(int& slot) const;

  std::function<std::filesystem::path()> folder_;
  UiDialogs& dialogs_;
};
