#include "ui/tools/game_manager_panel.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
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

#include "machine/settings.h"
#include "ui/layout_file.h"
#include "ui/main_files.h"
#include "ui/main_window.h"

namespace fs = std::filesystem;

namespace {

// One slice of the walk: long enough to make progress, short enough not to be felt.
constexpr int kSliceMs = 10;
constexpr int kEntriesPerStep = 16;

QString qs(const std::string& s) {
  return QString::fromStdString(s);
}

int locale_compare(const std::string& a, const std::string& b) {
  return QString::localeAwareCompare(qs(a), qs(b));
}

}  // namespace

GameManagerPanel::GameManagerPanel(TForm1& form, QWidget* covers)
    : QWidget(covers->parentWidget()),
      form_(form),
      covers_(covers),
      scan_([](const fs::path& p, std::string& name, std::string& version) {
        ReadLayoutTitle(p, name, version);
      }) {
  setObjectName("Manager");
  setAutoFillBackground(true);
  SortDirection.fill(1);
  backup_root =
      fs::path(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation).toStdString()) /
      "RAMBackups";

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
  column->addWidget(ListView1, 1);

  auto* bottom = new QHBoxLayout;
  auto* controls = new QGridLayout;
  controls->addWidget(new QLabel("Search In"), 0, 0);
  RootDir = new QLineEdit(qs(form.model().BrowseDir));
  RootDir->setObjectName("RootDir");
  controls->addWidget(RootDir, 0, 1, 1, 4);
  auto button = [](const char* caption) { return new QPushButton(caption); };
  Browse = button("Browse");
  controls->addWidget(Browse, 0, 5);
  Scan = button("Scan");
  RunGame = button("Run Game");
  Setvtp = button("Set VTP");
  BackupRAM = button("Backup RAM");
  ResetHistory = button("Reset History");
  Hide = button("Close");
  int col = 0;
  for (QPushButton* b : {Scan, RunGame, Setvtp, BackupRAM, ResetHistory, Hide})
    controls->addWidget(b, 1, col++);
  controls->addWidget(new QLabel("Scanned :"), 2, 0);
  Files = new QLabel("0 Files");
  controls->addWidget(Files, 2, 1);
  auto sum = [controls](const char* caption, int row, int c) {
    controls->addWidget(new QLabel(caption), row, c);
    auto* value = new QLabel;
    controls->addWidget(value, row, c + 1);
    return value;
  };
  NbrGames = sum("Games", 3, 0);
  MTotalIn = sum("Total In", 3, 2);
  MTotalOut = sum("Total Out", 3, 4);
  MPAndL = sum("Profit/Loss", 4, 0);
  MTotPercentage = sum("Percentage", 4, 2);
  controls->addWidget(new QLabel("Path :"), 5, 0);
  GamePath = new QLabel;
  GamePath->setTextInteractionFlags(Qt::TextSelectableByMouse);
  controls->addWidget(GamePath, 5, 1, 1, 5);
  bottom->addLayout(controls, 1);
  Thumbnail = new QLabel;
  Thumbnail->setObjectName("Thumbnail");
  Thumbnail->setFixedSize(160, 120);
  Thumbnail->setScaledContents(true);
  Thumbnail->setFrameShape(QFrame::Box);
  bottom->addWidget(Thumbnail);
  column->addLayout(bottom);

  connect(Scan, &QPushButton::clicked, this, [this] { ScanClick(); });
  connect(Browse, &QPushButton::clicked, this, [this] { BrowseClick(); });
  connect(RunGame, &QPushButton::clicked, this, [this] { RunGameClick(); });
  connect(Setvtp, &QPushButton::clicked, this, [this] { SetvtpClick(); });
  connect(BackupRAM, &QPushButton::clicked, this, [this] { BackupRAMClick(); });
  connect(ResetHistory, &QPushButton::clicked, this, [this] { ResetHistoryClick(); });
  connect(Hide, &QPushButton::clicked, this, [this] { HideClick(); });
  connect(ListView1, &QTreeWidget::itemSelectionChanged, this, [this] { ListView1Click(); });
  connect(ListView1, &QTreeWidget::itemDoubleClicked, this, [this] { RunGameClick(); });
  connect(ListView1->header(), &QHeaderView::sectionClicked, this,
          [this](int c) { ListView1ColumnClick(c); });

  scan_timer_ = new QTimer(this);
  scan_timer_->setInterval(0);
  connect(scan_timer_, &QTimer::timeout, this, [this] { scan_slice(); });

  MainModel& model = form.model();
  model.hooks.hide_game_manager = [this] { hide(); };
  model.hooks.read_manager_game = [this] {
    if (!run_path_.empty()) form_.files().ReadGameFile(run_path_);
  };

  covers_->installEventFilter(this);
  hide();
  show_totals();
}

bool GameManagerPanel::eventFilter(QObject* watched, QEvent* e) {
  if (watched == covers_ && (e->type() == QEvent::Resize || e->type() == QEvent::Move))
    setGeometry(covers_->geometry());
  return QWidget::eventFilter(watched, e);
}

void GameManagerPanel::GameManager1Click() {
  setGeometry(covers_->geometry());
  show();
  raise();
  if (scan_.files_scanned == 0) ScanClick();
}

void GameManagerPanel::ScanClick() {
  if (scanning()) return;
  ListView1->clear();
  GamePath->clear();
  Thumbnail->clear();
  scan_root_text_ = RootDir->text().toStdString();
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
  form_.store().WriteString("BrowseDir", scan_root_text_);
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
  GamePath->setText(qs(path));
  std::error_code ec;
  const fs::path picture = ThumbnailPath(path);
  QPixmap pixmap;
  if (fs::is_regular_file(picture, ec) && pixmap.load(qs(picture.string())))
    Thumbnail->setPixmap(pixmap);
  else
    Thumbnail->clear();
}

void GameManagerPanel::RunGameClick() {
  if (scanning()) return;
  const GameRow* row = selected();
  if (!row || row->sub[GameRow::kStatus] != "OK") return;
  run_path_ = row->sub[GameRow::kPath];
  form_.model().StopMachine(kActionManagerGame);
}

void GameManagerPanel::ListView1ColumnClick(int column) {
  if (scanning() || column < 0 || column >= kGameColumns) return;
  const GameRow* row = selected();
  const std::string selected_path = row ? row->sub[GameRow::kPath] : std::string();
  int& direction = SortDirection[static_cast<std::size_t>(column)];
  SortGames(scan_.rows, column, direction, locale_compare);
  direction = -direction;
  ListView1->clear();
  add_rows_from(0);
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
  const int64_t in = std::clamp<int64_t>(scan_.total_in, std::numeric_limits<int32_t>::min(),
                                         std::numeric_limits<int32_t>::max());
  settings.cash_totals.VTP = static_cast<int32_t>(in);
  form_.SaveVTP();
  form_.model().UpdateMeters();
}

void GameManagerPanel::BackupRAMClick() {
  if (scanning()) return;
  const int copied = BackupRam(scan_.rows, backup_root);
  // Not modal: the panel stays usable behind the message.
  auto* box = new QMessageBox(QMessageBox::Information, "Success",
                              QString("%1 RAM files written").arg(copied), QMessageBox::Ok, this);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->open();
}

void GameManagerPanel::ResetHistoryClick() {
  if (scanning()) return;
  form_.history().Reset();
  form_.UpdateHistory(true);
}

void GameManagerPanel::BrowseClick() {
  if (scanning()) return;
  QString chosen = QFileDialog::getExistingDirectory(this, "Browse", RootDir->text());
  if (chosen.isEmpty()) return;
  RootDir->setText(chosen);
  form_.store().WriteString("BrowseDir", chosen.toStdString());
}

void GameManagerPanel::HideClick() {
  if (scanning()) return;
  hide();
}
