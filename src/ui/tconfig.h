// TConfig: the "Configuration" window, a stay-on-top dialog over ConfigModel. It builds one
// widget per control from the model's tables, forwards the user's actions to the model and
// redraws from the model whenever the model reports a change.
#pragma once

#include <QAbstractButton>
#include <QDialog>
#include <QPointer>
#include <array>
#include <functional>
#include <optional>
#include <vector>

#include "model/config_model.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGridLayout;
class QGroupBox;
class QLineEdit;
class QScrollArea;
class QTabBar;
class ToolHost;

// An on/off switch for one DIP switch: a slide that shows its state.
class OnOffSwitch : public QAbstractButton {
  Q_OBJECT
 public:
  explicit OnOffSwitch(QWidget* parent = nullptr);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
};

// The "Are you sure ?" box as a Qt message box (OK and Cancel, question icon).
class QtConfirmBox : public config::ConfirmBox {
 public:
  explicit QtConfirmBox(QWidget* parent) : parent_(parent) {}
  bool Confirm(const std::string& text, const std::string& caption) override;

 private:
  QWidget* parent_;
};

// Where the configuration window (frame size given) and the main window's frame go: side by
// side where the screen is wide enough for both, the main window moved as little as that needs
// (not at all where it leaves room on one side), on the side `keep` names, or else the side that
// moves the main window less (the right on a tie). Where the two are too wide together, the
// main window stays and the configuration window goes against the screen edge with more room.
struct ConfigPlacement {
  QPoint main, config;
};
enum class ConfigSide { kEither, kRight, kLeft };
ConfigPlacement config_placement(const QRect& main, const QSize& frame, const QRect& screen,
                                 ConfigSide keep = ConfigSide::kEither);

class TConfig : public QDialog {
  Q_OBJECT
 public:
  // The model outlives the window. Its `changed` hook and `confirm` belong to this window while
  // it exists (`confirm` is a Qt message box); its owner sets the others.
  explicit TConfig(config::ConfigModel& model, QWidget* parent = nullptr);
  ~TConfig() override;

  config::ConfigModel& model() { return model_; }

  void SetDefaults() { model_.SetDefaults(); }
  void ShowCoinSources() { model_.ShowCoinSources(); }
  void ShowDip1(uint8_t bank) { model_.ShowDip1(bank); }
  void ShowDip2(uint8_t bank) { model_.ShowDip2(bank); }
  void ShowDip3(uint8_t bank) { model_.ShowDip3(bank); }
  void SelectChange(int tab) { model_.SelectChange(tab); }
  // The strip of the main window that stays clear where this window must cover the game.
  void keep_clear(QWidget& strip) { meters_ = &strip; }

  // The widgets, for the tests.
  QGroupBox* group_box(config::Group g) const { return groups_[static_cast<int>(g)]; }
  OnOffSwitch* dip_switch(int bank, int sw) const { return dips_[bank - 1][sw]; }
  QLineEdit* edit(config::Edit e) const { return edits_[static_cast<int>(e)]; }
  QComboBox* list(config::List l) const { return lists_[static_cast<int>(l)]; }
  QTabBar* select_tabs() const { return tabs_; }
  QScrollArea* tab_area() const { return scroll_; }

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QGroupBox* make_radio_group(config::Radio r);
  QGroupBox* make_group(config::Group g);
  QLineEdit* make_edit(config::Edit e, QWidget* parent);
  QComboBox* make_list(config::List l, QWidget* parent);
  QCheckBox* make_check(config::Check c, QWidget* parent);
  QWidget* make_up_down(QLineEdit* edit, std::function<void(int)> step, QWidget* parent);
  void build_dips(int bank);
  void build_tab_area();
  void place_groups();
  void place_tab(int tab);
  QSize largest_tab_hint();
  QSize wanted_size();
  void set_columns(int columns);
  void place_beside(ConfigSide keep, bool opening);
  void follow_main_window();
  void refresh();

  config::ConfigModel& model_;
  QtConfirmBox confirm_{this};
  std::array<QLineEdit*, config::kEdits> edits_{};
  std::array<QButtonGroup*, config::kRadios> radios_{};
  std::array<QCheckBox*, config::kChecks> checks_{};
  std::array<QComboBox*, config::kLists> lists_{};
  std::array<QGroupBox*, config::kGroups> groups_{};
  std::array<std::array<OnOffSwitch*, 8>, 3> dips_{};
  QButtonGroup* io_types_ = nullptr;
  QLineEdit* rotary_ = nullptr;  // read-only, moved by its up-down buttons
  QTabBar* tabs_ = nullptr;
  QGridLayout* tab_grid_ = nullptr;
  QGroupBox* page_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  int placed_tab_ = -1;
  int columns_ = 4;
  QGridLayout* top_grid_ = nullptr;
  std::vector<QWidget*> top_boxes_;
  bool sized_ = false;
  bool follow_queued_ = false;
  QPointer<QWidget> meters_;
};

// Made over the host's configuration model and opened by the Configuration command on the
// loaded game's board tab.
TConfig* InstallConfig(ToolHost& host);
