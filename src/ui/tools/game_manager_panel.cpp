/*
 * Shows the game manager as a panel laid over another widget of the main window and joins its
 * buttons and list to the scan, the backup and the host. ScanClick starts a walk that a timer runs
 * in short slices, each adding its new rows to the list; the button and list handlers do nothing
 * while scanning() holds. List items refer to scan_.rows by index, so whatever reorders or empties
 * the rows must rebuild the list as well. Opening the panel may widen the main window, and hiding
 * it gives the old size back.
 */
#include "ui/tools/game_manager_panel.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHideEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <limits>

#include "components/picture_file.h"
#include "machine/settings.h"
#include "platform/qt/path_text.h"
#include "ui/layout_file.h"
#include "ui/screen_fit.h"
#include "ui/settings_store.h"
#include "ui/tool_host.h"
#include "ui/window_place.h"

namespace fs = std::filesystem;

namespace {

// One slice of the walk: long enough to make progress, short enough not to be felt.
constexpr int kSliceMs = 10;
// The clock is read once per this many entries, so a slice may overrun kSliceMs by the time of one
// such step.
constexpr int kEntriesPerStep = 16;

QString qs(const std::string& s) {
  return QString::fromStdString(s);
}

int locale_compare(const std::string& a, const std::string& b) {
  return QString::localeAwareCompare(qs(a), qs(b));
}

}  // namespace

// The panel is a sibling of the widget it covers, so the covered widget's geometry can be used for
// it unchanged.
GameManagerPanel::GameManagerPanel(ToolHost& host, QWidget* covers)
    : QWidget(covers->parentWidget()),
      host_(host),
      form_(host.main_window()),
      covers_(covers),
      scan_([](const fs::path& p, std::string& name, std::string& version) {
        ReadLayoutTitle(p, name, version);
      }) {
  setObjectName("Manager");
  setAutoFillBackground(true);
  // The first click on a column uses 1: text goes up from A, numbers come down from the largest.
  SortDirection.fill(1);
  backup_root =
      file_path(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)) / "RAMBackups";

  auto* column = new QVBoxLayout(this);
  ListView1 = new QTreeWidget;
  ListView1->setColumnCount(kGameColumns);
  ListView1->setHeaderLabels(
      {"Game Name", "Version", "Type", "Played", "Total In", "Total Out", "%", "Status"});
  const int widths[kGameColumns] = {300, 65, 56, 60, 65, 65, 55, 112};
  for (int c = 0; c < kGameColumns; ++c) ListView1->setColumnWidth(c, widths[c]);
  for (int c = 3; c <= 6; ++c)
    ListView1->headerItem()->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
  ListView1->setRootIsDecorated(false);
  ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
  ListView1->setSelectionMode(QAbstractItemView::SingleSelection);
  ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  ListView1->header()->setSectionsClickable(true);
  ListView1->header()->setSortIndicatorShown(false);
  ListView1->setObjectName("ListView1");
  column->addWidget(ListView1, 1);

  auto button = [](const char* caption, const char* name) {
    auto* b = new QPushButton(caption);
    b->setObjectName(name);
    return b;
  };
  auto label = [](const char* name) {
    auto* l = new QLabel;
    l->setObjectName(name);
    return l;
  };
  Browse = button("Browse", "Browse");
  Scan = button("Scan", "Scan");
  RunGame = button("Run Game", "RunGame");
  Setvtp = button("Set VTP", "Setvtp");
  BackupRAM = button("Backup RAM", "BackupRAM");
  ResetHistory = button("Reset History", "ResetHistory");
  Hide = button("Close", "Hide");

  auto* search = new QHBoxLayout;
  search->addWidget(new QLabel("Search In"));
  RootDir = new QLineEdit;
  RootDir->setObjectName("RootDir");
  set_root(host.browse_dir());
  search->addWidget(RootDir, 1);
  search->addWidget(Browse);
  search->addWidget(Scan);
  column->addLayout(search);

  // "Reset History" asks nothing, so it keeps well away from "Run Game".
  auto* commands = new QHBoxLayout;
  for (QPushButton* b : {RunGame, Setvtp, BackupRAM}) commands->addWidget(b);
  commands->addStretch(1);
  commands->addSpacing(RunGame->sizeHint().width());
  commands->addWidget(ResetHistory);
  commands->addWidget(Hide);
  column->addLayout(commands);

  auto* bottom = new QHBoxLayout;
  auto* sums = new QGridLayout;
  // Each sum takes two grid columns, caption in c and value in c + 1, so the pairs start at 0 and
  // 2 and the value columns 1 and 3 stretch.
  auto sum = [sums](const char* caption, QLabel* value, int row, int c) {
    sums->addWidget(new QLabel(caption), row, c);
    sums->addWidget(value, row, c + 1);
    return value;
  };
  Files = sum("Scanned :", label("Files"), 0, 0);
  Files->setText("0 Files");
  NbrGames = sum("Games", label("NbrGames"), 0, 2);
  MTotalIn = sum("Total In", label("MTotalIn"), 1, 0);
  MTotalOut = sum("Total Out", label("MTotalOut"), 1, 2);
  MPAndL = sum("Profit/Loss", label("MPAndL"), 2, 0);
  MTotPercentage = sum("Percentage", label("MTotPercentage"), 2, 2);
  sums->setColumnStretch(1, 1);
  sums->setColumnStretch(3, 1);
  sums->setRowStretch(3, 1);
  bottom->addLayout(sums, 1);
  Thumbnail = label("Thumbnail");
  Thumbnail->setFixedSize(160, 120);
  Thumbnail->setScaledContents(true);
  Thumbnail->setFrameShape(QFrame::Box);
  bottom->addWidget(Thumbnail);
  column->addLayout(bottom);
  auto* path_row = new QHBoxLayout;
  path_row->addWidget(new QLabel("Path :"));
  GamePath = label("GamePath");
  GamePath->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // A long path is shortened in its middle to the room there is; the hint shows it whole.
  GamePath->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  path_row->addWidget(GamePath, 1);
  column->addLayout(path_row);

  connect(Scan, &QPushButton::clicked, this, [this] { ScanClick(); });
  connect(Browse, &QPushButton::clicked, this, [this] { BrowseClick(); });
  connect(RunGame, &QPushButton::clicked, this, [this] { RunGameClick(); });
  connect(Setvtp, &QPushButton::clicked, this, [this] { SetvtpClick(); });
  connect(BackupRAM, &QPushButton::clicked, this, [this] { BackupRAMClick(); });
  connect(ResetHistory, &QPushButton::clicked, this, [this] { ResetHistoryClick(); });
  connect(Hide, &QPushButton::clicked, this, [this] { HideClick(); });
  // The signal also comes when code changes the selection, so the reselection after a sort runs
  // ListView1Click too.
  connect(ListView1, &QTreeWidget::itemSelectionChanged, this, [this] { ListView1Click(); });
  connect(ListView1, &QTreeWidget::itemDoubleClicked, this, [this] { RunGameClick(); });
  connect(ListView1->header(), &QHeaderView::sectionClicked, this,
          [this](int c) { ListView1ColumnClick(c); });

  scan_timer_ = new QTimer(this);
  // An interval of 0 fires each time the event loop has dealt with its waiting events, so clicks
  // and painting get their turn between slices.
  scan_timer_->setInterval(0);
  connect(scan_timer_, &QTimer::timeout, this, [this] { scan_slice(); });

  // This closes the panel even during a scan, unlike HideClick; the timer then carries the walk on
  // unseen.
  host.OnHideGameManager([this] { hide(); });

  covers_->installEventFilter(this);
  hide();
  show_totals();
}

// The covered widget still gets its events, as the filter only watches. The path is shown anew
// because its shortening depends on the width.
bool GameManagerPanel::eventFilter(QObject* watched, QEvent* e) {
  if (watched == covers_ && (e->type() == QEvent::Resize || e->type() == QEvent::Move)) {
    setGeometry(covers_->geometry());
    show_path();
  }
  return QWidget::eventFilter(watched, e);
}

bool GameManagerPanel::event(QEvent* e) {
  const bool done = QWidget::event(e);
  // A layout request tells that the contents may need another size. While hidden there is nothing
  // to make room for, and growing then would leave the main window wide.
  if (e->type() == QEvent::LayoutRequest && isVisible()) fit_window();
  return done;
}

// The main window grows while the panel shows when the panel needs more than the layout gave
// it, and goes back to its size when the panel closes.
void GameManagerPanel::fit_window() {
  // Saved once per showing: a second call would otherwise record the widened window as the size to
  // go back to.
  if (!restore_) {
    // Widened again: a late answer to the last widening is no longer one to undo.
    forget_asked_size(form_);
    restore_ = Restore{form_.geometry(), form_.minimumSize(), {}};
  }
  // What surrounds the covered widget is kept and the panel's minimum put in its place: a window
  // of 800 x 600 with a covered widget of 780 x 500 and a panel needing 900 x 450 gives 920 x 550,
  // cut to what the screen holds.
  const QSize need = (form_.size() - covers_->size() + minimumSizeHint())
                         .boundedTo(available_area(form_).size() - frame_decoration(form_));
  // Built on the saved minimum and not the present one, so a need that has shrunk lowers it again.
  form_.setMinimumSize(restore_->minimum.expandedTo(need));
  if (form_.width() < need.width() || form_.height() < need.height()) {
    form_.resize(form_.size().expandedTo(need));
    move_inside_screen(form_);
  }
  restore_->widened = form_.geometry();
}

void GameManagerPanel::hideEvent(QHideEvent* e) {
  QWidget::hideEvent(e);
  // A minimised main window hides the panel too; only closing the panel gives the size back.
  if (e->spontaneous() || !restore_) return;
  const Restore r = *restore_;
  restore_.reset();
  // The raised minimum has to go before the resize, or it would hold the window at the widened
  // size.
  form_.setMinimumSize(r.minimum);
  // A window sized since keeps its size, and one moved since (by the user, or aside for a
  // window beside it) keeps its place.
  QRect g = form_.geometry();
  // Still at its old size, the window manager's answer to the widening may yet come.
  const bool ours = g.size() == r.widened.size() || g.size() == r.geometry.size();
  // Size and place are judged apart: a window widened from 800 x 600 to 920 x 600 and then dragged
  // elsewhere gets 800 x 600 back but stays where it was put.
  if (ours) g.setSize(r.geometry.size());
  if (g.topLeft() == r.widened.topLeft()) g.moveTopLeft(r.geometry.topLeft());
  form_.setGeometry(g);
  if (ours) keep_asked_size(form_, QRect(QPoint(), r.widened.size()), r.geometry.size());
}

void GameManagerPanel::show_path() {
  const QString full = path_text(path_);
  GamePath->setToolTip(full);
  GamePath->setText(
      GamePath->fontMetrics().elidedText(full, Qt::ElideMiddle, std::max(0, GamePath->width())));
}

// While the field still shows root_'s text the stored path itself is used, which spares it a round
// trip through text; typed text is converted.
fs::path GameManagerPanel::root_path() const {
  return RootDir->text() == path_text(root_) ? root_ : file_path(RootDir->text());
}

void GameManagerPanel::set_root(const fs::path& folder) {
  root_ = folder;
  RootDir->setText(path_text(folder));
}

void GameManagerPanel::GameManager1Click() {
  // A folder that is missing (the user's data folder before its first game) has nothing to
  // scan: the game's folder, or the nearest one above that exists, in its place.
  std::error_code ec;
  if (const fs::path root = root_path(); !fs::is_directory(root, ec)) {
    const fs::path game = host_.game_dir();
    set_root(!game.empty() && fs::is_directory(game, ec) ? game : existing_folder(root));
  }
  setGeometry(covers_->geometry());
  show();
  raise();
  fit_window();
  // Once a scan has counted something, later openings show its list again and the user presses
  // Scan for a new one.
  if (scan_.files_scanned == 0) ScanClick();
}

void GameManagerPanel::ScanClick() {
  if (scanning()) return;
  ListView1->clear();
  path_.clear();
  show_path();
  Thumbnail->clear();
  // Kept apart from the field, so that editing RootDir during the scan does not change which
  // folder is saved at its end.
  scan_root_text_ = root_path().string();
  scan_.Start(scan_root_text_);
  show_totals();
  Files->setText("0 Files");
  ScanState = 0;
  scan_timer_->start();
}

void GameManagerPanel::scan_slice() {
  const std::size_t shown = scan_.rows.size();
  QElapsedTimer t;
  t.start();
  bool more = true;
  while (more && t.elapsed() < kSliceMs) more = scan_.Step(kEntriesPerStep);
  add_rows_from(shown);
  Files->setText(QString("%1 Files").arg(scan_.files_scanned));
  if (more) return;
  scan_timer_->stop();
  ScanState = 1;
  host_.store().WriteString("BrowseDir", scan_root_text_);
}

void GameManagerPanel::add_rows_from(std::size_t first) {
  if (first >= scan_.rows.size()) return;
  for (std::size_t i = first; i < scan_.rows.size(); ++i) {
    const GameRow& row = scan_.rows[i];
    auto* item = new QTreeWidgetItem(ListView1);
    item->setText(0, qs(row.name));
    for (int c = 1; c < kGameColumns; ++c) {
      item->setText(c, qs(row.sub[static_cast<std::size_t>(c - 1)]));
      if (c >= 3 && c <= 6) item->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
    }
    // selected() finds the row by this index, which is right only while scan_.rows keeps its
    // order.
    item->setData(0, Qt::UserRole, static_cast<qulonglong>(i));
  }
  show_totals();
}

void GameManagerPanel::show_totals() {
  ManagerTotalsText t =
      FormatTotals(static_cast<int64_t>(scan_.rows.size()), scan_.total_in, scan_.total_out);
  NbrGames->setText(qs(t.games));
  MTotalIn->setText(qs(t.total_in));
  MTotalOut->setText(qs(t.total_out));
  MPAndL->setText(qs(t.profit_loss));
  QPalette p = MPAndL->palette();
  p.setColor(QPalette::WindowText, t.loss ? QColor(Qt::red) : QColor(Qt::black));
  MPAndL->setPalette(p);
  MTotPercentage->setText(qs(t.percentage));
}

// The current item can be unselected, so both are asked. The pointer goes into scan_.rows and must
// not be kept past an added row, a sort or a new scan.
const GameRow* GameManagerPanel::selected() const {
  QTreeWidgetItem* item = ListView1->currentItem();
  if (!item || !item->isSelected()) return nullptr;
  auto i = item->data(0, Qt::UserRole).toULongLong();
  return i < scan_.rows.size() ? &scan_.rows[i] : nullptr;
}

void GameManagerPanel::ListView1Click() {
  if (scanning()) return;
  const GameRow* row = selected();
  if (!row) return;
  const std::string& path = row->sub[GameRow::kPath];
  path_ = path;
  show_path();
  std::string refusal;
  // A game without a usable picture clears the label, or the last game's picture would stay.
  const QImage picture = load_picture(ThumbnailPath(path), refusal);
  if (!picture.isNull())
    Thumbnail->setPixmap(QPixmap::fromImage(picture));
  else
    Thumbnail->clear();
}

void GameManagerPanel::RunGameClick() {
  if (scanning()) return;
  const GameRow* row = selected();
  // A row with a missing file or entry can be selected but not run.
  if (!row || row->sub[GameRow::kStatus] != "OK") return;
  host_.RunGame(row->sub[GameRow::kPath]);
}

void GameManagerPanel::ListView1ColumnClick(int column) {
  if (scanning() || column < 0 || column >= kGameColumns) return;
  const GameRow* row = selected();
  // Copied as text because sorting moves the rows, and row would then point at another game.
  const std::string selected_path = row ? row->sub[GameRow::kPath] : std::string();
  int& direction = SortDirection[static_cast<std::size_t>(column)];
  SortGames(scan_.rows, column, direction, locale_compare);
  // Flipped after use, each column for itself: Total In goes largest first, then smallest first on
  // the next click.
  direction = -direction;
  ListView1->clear();
  add_rows_from(0);
  // Item i stands for row i here, as add_rows_from(0) has just filled the list in row order.
  for (int i = 0; i < ListView1->topLevelItemCount(); ++i) {
    if (selected_path.empty() ||
        scan_.rows[static_cast<std::size_t>(i)].sub[GameRow::kPath] != selected_path)
      continue;
    ListView1->setCurrentItem(ListView1->topLevelItem(i));
    break;
  }
}

void GameManagerPanel::SetvtpClick() {
  if (scanning()) return;
  // The 64-bit sum is held to the 32-bit range before the cast: 3,000,000,000 becomes
  // 2,147,483,647.
  const int64_t in = std::clamp<int64_t>(scan_.total_in, std::numeric_limits<int32_t>::min(),
                                         std::numeric_limits<int32_t>::max());
  settings.cash_totals.VTP = static_cast<int32_t>(in);
  host_.SaveVTP();
  host_.UpdateMeters();
}

void GameManagerPanel::BackupRAMClick() {
  if (scanning()) return;
  // All rows are backed up, whichever is selected; the count leaves out games with no RAM file or
  // a failed write.
  const int copied = BackupRam(scan_.rows, backup_root);
  // Not modal: the panel stays usable behind the message.
  auto* box = new QMessageBox(QMessageBox::Information, "Success",
                              QString("%1 RAM files written").arg(copied), QMessageBox::Ok, this);
  box->setAttribute(Qt::WA_DeleteOnClose);
  // Beside the window where there is room, never over the games it speaks of.
  open_box(*box, QRect(ListView1->mapToGlobal(QPoint(0, 0)), ListView1->size()));
}

void GameManagerPanel::ResetHistoryClick() {
  if (scanning()) return;
  host_.ResetHistory();
}

void GameManagerPanel::BrowseClick() {
  if (scanning()) return;
  const fs::path chosen = ask_directory(this, "Browse", root_path());
  if (chosen.empty()) return;
  set_root(chosen);
  host_.store().WriteString("BrowseDir", chosen.string());
}

void GameManagerPanel::HideClick() {
  if (scanning()) return;
  hide();
}
