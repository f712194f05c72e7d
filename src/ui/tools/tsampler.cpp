/*
 * Lists the sound engine's samples and acts on the selected one. The constructor fills the list
 * once, so without an engine at that moment it stays empty, and Play and Save then find no
 * selection. Each button loads the engine pointer anew at the click and leaves the sound alone
 * when it is null.
 */
#include "ui/tools/tsampler.h"

#include <QFontDatabase>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "machine/settings.h"
#include "model/ui_dialogs.h"
#include "platform/file_util.h"
#include "sound/sample.h"
#include "ui/tools/sample_list.h"

TSampler::TSampler(QWidget* parent, std::function<std::filesystem::path()> folder,
                   UiDialogs& dialogs)
    : QDialog(parent), folder_(std::move(folder)), dialogs_(dialogs) {
  setObjectName("Sampler");
  setWindowTitle("Samples");
  setWindowFlag(Qt::WindowStaysOnTopHint);
  const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  auto* grid = new QGridLayout(this);
  grid->addWidget(new QLabel("Nbr"), 0, 0);
  grid->addWidget(new QLabel("Length"), 0, 1);
  ListBox1 = new QListWidget;
  ListBox1->setFont(fixed);
  grid->addWidget(ListBox1, 1, 0, 1, 2);
  SpeedButton1 = new QPushButton("Play");
  Save = new QPushButton("Save");
  grid->addWidget(SpeedButton1, 2, 0);
  grid->addWidget(Save, 2, 1);
  grid->addWidget(new QLabel("Rate"), 3, 0);
  Rate = new QLineEdit(QString::number(kDefaultSampleRate));
  Rate->setFont(fixed);
  Rate->setMaxLength(5);
  grid->addWidget(Rate, 3, 1);
  Apply = new QPushButton("Apply");
  Apply->setEnabled(false);
  grid->addWidget(Apply, 4, 0, 1, 2);

  if (Sample* engine = SampleEngine.load())
    for (const std::string& item : SampleItems(*engine))
      ListBox1->addItem(QString::fromStdString(item));

  connect(SpeedButton1, &QPushButton::clicked, this, [this] { SpeedButton1Click(); });
  connect(Save, &QPushButton::clicked, this, [this] { SaveClick(); });
  connect(Apply, &QPushButton::clicked, this, [this] { ApplyClick(); });
  // textEdited fires for typing but not for setText, so filling the field from code leaves Apply
  // disabled until the user changes the text.
  connect(Rate, &QLineEdit::textEdited, this, [this] { Apply->setEnabled(true); });
}

void TSampler::showEvent(QShowEvent* e) {
  // The rate in the settings replaces the constructor's default at each showing.
  Rate->setText(QString::number(settings.sound_settings.SampleRate.load()));
  QDialog::showEvent(e);
}

void TSampler::done(int result) {
  QDialog::done(result);
  // Deferred to the event loop, since the call can come from one of the dialog's own event
  // handlers, which still needs the object on return.
  deleteLater();
}

bool TSampler::selected_slot(int& slot) const {
  QListWidgetItem* item = ListBox1->currentItem();
  // An item can be current without being selected, so both are checked; slot keeps its value on
  // false.
  if (!item || !item->isSelected()) return false;
  slot = ItemSlot(item->text().toStdString());
  return true;
}

void TSampler::SpeedButton1Click() {
  int slot = 0;
  if (!selected_slot(slot)) return;
  if (Sample* engine = SampleEngine.load()) engine->play(slot);
}

void TSampler::SaveClick() {
  int slot = 0;
  if (!selected_slot(slot)) return;
  Sample* engine = SampleEngine.load();
  if (!engine) return;
  std::string error = engine->save_wav(slot, resolve_in(folder_(), WavFileName(slot)));
  if (!error.empty()) dialogs_.Message(error, "Error");
}

void TSampler::ApplyClick() {
  const int rate = RateFromText(Rate->text().toStdString());
  // Written back so that the field shows the rate handed to the engine, whatever was typed.
  Rate->setText(QString::number(rate));
  if (Sample* engine = SampleEngine.load()) engine->set_frequency(rate);
  Apply->setEnabled(false);
}
