/*
 * Builds a demonstration machine's front panel from layout components and stores it beside a ROM
 * copy and a short text game file. BuildDemoLayout registers the component classes, then calls one
 * builder for each part of the panel; the builders place their components through add, which hands
 * ownership to the panel. Tags tie the lamps, digits, reel and button to the numbers the board
 * uses. WriteDemoGame works through the global settings, so it resets them before building the
 * panel and again after the layout is written.
 */
#include "ui/demo_layout.h"

#include <QFont>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "components/component.h"
#include "components/platform_controls.h"
#include "components/talpha.h"
#include "components/tcanvaspanel.h"
#include "components/tframe2.h"
#include "components/tmanyshape.h"
#include "components/treel.h"
#include "components/tsevensegment.h"
#include "components/tzcshapebitcolbtn.h"
#include "machine/settings.h"
#include "platform/file_util.h"
#include "ui/layout_file.h"

namespace {

namespace fs = std::filesystem;
using namespace demo_game;

constexpr int kPanelWidth = 480, kPanelHeight = 440;
// Colours are in blue, green, red order: here blue is 0x3A, green 0x1A and red 0x10.
constexpr TColor kPanelColour = 0x3A1A10;  // deep blue
constexpr TColor kGold = 0x30C8F0;
constexpr const char* kFontName = "Arial";

// Creates a component by its registered class name and returns a typed pointer that the panel
// owns. An unknown name or a class that is not a T throws before anything reaches the panel. The
// classes must be registered first.
template <class T>
T* add(TCanvasPanel& panel, const char* class_name, const std::string& name, int left, int top,
       int width, int height) {
  auto c = ComponentRegistry::instance().create(class_name);
  auto* typed = dynamic_cast<T*>(c.get());
  if (!typed) throw std::runtime_error(std::string("no layout class ") + class_name);
  c->Name = name;
  c->SetBounds(left, top, width, height);
  panel.Add(std::move(c));
  return typed;
}

// The height is negative because a negative font height gives the character size in pixels, while
// a positive one would give the line's cell height.
FontInfo font(int pixels, TColor colour, bool bold) {
  FontInfo f;
  f.name = kFontName;
  f.height = -pixels;
  f.color = colour;
  f.style = bold ? 1 : 0;
  return f;
}

// The label spans the whole panel and centres its text, so no text width has to be measured. Its
// height is one and a half times the font size: 28 pixels give 42.
void caption(TCanvasPanel& panel, const std::string& name, const std::string& text, int top,
             int pixels, TColor colour, bool bold) {
  auto* l = add<TLabel>(panel, "TLabel", name, 0, top, kPanelWidth, pixels * 3 / 2);
  l->AutoSize = false;
  l->Alignment = 2;  // taCenter
  l->Transparent = true;
  l->ParentFont = false;
  l->Caption = text;
  l->Font = font(pixels, colour, bold);
}

struct Symbol {
  const char* text;
  QRgb ink;
};

// One reel band's symbols, drawn here so that the demo needs no picture files.
QImage symbol_picture(const Symbol& s) {
  QImage img(80, 50, QImage::Format_RGB32);
  img.fill(qRgb(250, 248, 236));
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(s.ink).darker(150), 2));
  p.setBrush(QColor(s.ink).lighter(170));
  p.drawRoundedRect(QRectF(8, 6, 64, 38), 10, 10);
  QFont f(kFontName);
  // Words longer than two characters get the smaller size to stay inside the 64 pixel wide box:
  // "BAR" is drawn at 18 pixels, "7" at 26.
  f.setPixelSize(std::string(s.text).size() > 2 ? 18 : 26);
  f.setBold(true);
  p.setFont(f);
  p.setPen(QColor(s.ink));
  p.drawText(QRect(0, 0, 80, 50), Qt::AlignCenter, QString::fromLatin1(s.text));
  return img;
}

void build_reel(TCanvasPanel& panel) {
  static const Symbol kBand[16] = {
      {"7", qRgb(200, 0, 0)},      {"BAR", qRgb(30, 30, 30)},  {"$", qRgb(0, 130, 0)},
      {"BELL", qRgb(190, 140, 0)}, {"7", qRgb(200, 0, 0)},     {"PLUM", qRgb(110, 0, 140)},
      {"BAR", qRgb(30, 30, 30)},   {"STAR", qRgb(0, 90, 200)}, {"$", qRgb(0, 130, 0)},
      {"BELL", qRgb(190, 140, 0)}, {"7", qRgb(200, 0, 0)},     {"PLUM", qRgb(110, 0, 140)},
      {"BAR", qRgb(30, 30, 30)},   {"STAR", qRgb(0, 90, 200)}, {"$", qRgb(0, 130, 0)},
      {"BELL", qRgb(190, 140, 0)},
  };
  // The frame leaves a border of 8 pixels on each side of the reel: 172 against 180 on the left,
  // 308 against 300 on the right.
  auto* frame = add<TFrame2>(panel, "TFrame2", "ReelFrame", 172, 104, 136, 156);
  frame->Style = bsRaised;
  auto* reel = add<TReel>(panel, "TReel", "Reel0", 180, 112, 120, 140);
  reel->Tag = 0;
  reel->BorderWidth = 2;
  reel->BorderColor = 0x000000;
  reel->WinLine = true;
  reel->WinLineWidth = 2;
  reel->SetStops(16);
  // 96 steps over 16 stops make 6 steps for each symbol. kBand must keep one entry for each stop.
  reel->SetTotalSteps(96);
  for (int i = 0; i < 16; ++i) {
    QImage pic = symbol_picture(kBand[i]);
    reel->SetByIndex(i, &pic);
  }
  reel->Loaded();
}

void build_ring(TCanvasPanel& panel) {
  constexpr int kSize = 36, kPitch = 48;
  // Centres the row: 7 pitches of 48 plus one lamp of 36 make 372, so the first lamp starts at
  // (480 - 372) / 2 = 54.
  const int left = (kPanelWidth - ((kRingLamps - 1) * kPitch + kSize)) / 2;
  for (int i = 0; i < kRingLamps; ++i) {
    const bool red = i % 2 == 0;
    auto* lamp = add<TLamp2>(panel, "TLamp2", "Ring" + std::to_string(i), left + i * kPitch, 56,
                             kSize, kSize);
    // The Tag is the lamp number, so the ring runs from lamp 16 on the left to lamp 23 on the
    // right.
    lamp->Tag = kFirstRingLamp + i;
    lamp->SetShape(gstCircle);
    lamp->SetColour1(red ? 0x2020FF : 0x00E0FF);
    lamp->SetColour2(red ? 0x2020FF : 0x00E0FF);
    lamp->SetBackColor(red ? 0x101050 : 0x104050);
    lamp->SetOutlineColor(0x000000);
    lamp->SetOutlineWidth(2);
  }
}

void build_display(TCanvasPanel& panel) {
  auto* alpha = add<TAlpha>(panel, "TAlpha", "Display", 0, 276, 272, 30);
  QImage strip = alpha_font_strip();
  alpha->SetBitmap(&strip);
  alpha->SetColour(0x00B0FF);  // amber
  alpha->SetOffBrightness(36);
  alpha->SetReversed(true);  // the first character sent is the leftmost
  // Centres by the width the component has after the calls above, not by the 272 asked for at
  // creation. A width of 272 would give a left edge of 104.
  alpha->SetBounds((kPanelWidth - alpha->Width) / 2, 276, alpha->Width, alpha->Height);
  alpha->Tag = 0;
}

void build_spin_counter(TCanvasPanel& panel) {
  constexpr int kLeft = 44, kTop = 346, kWidth = 30, kHeight = 48;
  auto* l = add<TLabel>(panel, "TLabel", "SpinsCaption", kLeft, kTop - 22, 4 * (kWidth + 4), 18);
  l->AutoSize = false;
  l->Alignment = 2;
  l->Transparent = true;
  l->ParentFont = false;
  l->Caption = "SPINS";
  l->Font = font(13, kGold, true);
  for (int i = 0; i < 4; ++i) {
    auto* d = add<TSevenSegment>(panel, "TSevenSegment", "Spins" + std::to_string(i),
                                 kLeft + i * (kWidth + 4), kTop, kWidth, kHeight);
    // Digit numbers rise from left to right, so digit 4, the thousands, is leftmost and digit 7,
    // the units, rightmost.
    d->Tag = kFirstDigit + i;
    d->SetColor(0x000000);
    d->SetOnColor(0x3030FF);
    d->SetOffColor(0x202038);
    d->SetThickness(4);
    d->SetHorzSpace(8);
    d->SetVertSpace(8);
  }
}

void build_start_button(TCanvasPanel& panel) {
  auto* b = add<TzcShapeBitColBtn>(panel, "TzcShapeBitColBtn", "Start", 300, 340, 132, 54);
  // The lamp number sits in the low bits and the input number from bit 8 up: 24, 1 << 8 and 1 <<
  // 17 combine to 0x20118.
  b->Tag = kStartLamp | kStartInput << 8 | 1 << 17;  // its lamp in the Tag
  b->Caption = "START";
  b->OnColor = 0x30E030;
  b->OffColor = 0x205020;
  b->ParentFont = false;
  b->Font = font(20, 0x000000, true);
  b->ShowFocus = false;
  b->Hint = "Spin the reel";
}

}  // namespace

// Registration comes first because add finds classes by name. Besides filling the panel this
// changes the global settings, which a caller must reset if the demo's values are not to stay.
void BuildDemoLayout(TCanvasPanel& panel) {
  register_layout_classes();
  panel.SetBounds(0, 0, kPanelWidth, kPanelHeight);
  panel.SetColor(kPanelColour);
  caption(panel, "Title", "TAVO DEMO", 10, 28, kGold, true);
  build_ring(panel);
  build_reel(panel);
  build_display(panel);
  build_spin_counter(panel);
  build_start_button(panel);
  caption(panel, "Help", "Click START to spin: meter 0 adds each spin to Total In", 408, 12,
          0xE0E0E0, false);

  settings.coin_values.InMeter[0] = kSpinMeterValue;
  const std::string name = "TAVO Demo", version = "1";
  auto& id = settings.game_identity;
  // Clearing the arrays first and copying at most size - 1 characters keeps a terminating zero,
  // even when a text has to be cut.
  id.name.fill(0);
  id.version.fill(0);
  std::copy_n(name.begin(), std::min(name.size(), id.name.size() - 1), id.name.begin());
  std::copy_n(version.begin(), std::min(version.size(), id.version.size() - 1), id.version.begin());
}

// The game file is written last, so a failure with the ROM or the layout throws before a game file
// naming them is written.
fs::path WriteDemoGame(const fs::path& folder, const fs::path& rom) {
  fs::create_directories(folder);
  auto image = read_file(rom, 1 << 20);
  if (!image || image->empty()) throw std::runtime_error("cannot read " + rom.string());
  std::string error = write_file_replacing(folder / kRomFile, image->data(), image->size());
  if (!error.empty()) throw std::runtime_error(error);

  // Starting from reset settings keeps values of a previously loaded game out of the demo's
  // layout. The caller's own settings are lost here.
  reset_settings();
  {
    TCanvasPanel panel;
    BuildDemoLayout(panel);
    WriteLayoutTo(folder / kLayoutFile, panel);
  }
  reset_settings();

  // The layout and the ROM are named without a folder, since all three files are written side by
  // side.
  std::string text = "System MPU4\nDIP 1 00000000\nDIP 2 00000000\nDelay 5000\nPlayed 0\nLayout ";
  text.append(kLayoutFile).append("\nROM ").append(kRomFile).append("\n");
  const fs::path game = folder / kGameFile;
  error = write_file_replacing(game, text.data(), text.size());
  if (!error.empty()) throw std::runtime_error(error);
  return game;
}
