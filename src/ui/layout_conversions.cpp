#include "ui/layout_conversions.h"

#include <QPainter>
#include <array>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "components/platform_controls.h"
#include "components/tcanvaspanel.h"
#include "components/tfancyreel.h"
#include "components/tlamp.h"
#include "components/tmanyshape.h"
#include "components/treel.h"
#include "components/tzcshapebitcolbtn.h"
#include "machine/layout_tables.h"
#include "model/machine_inputs.h"

namespace {

constexpr int kReels = LayoutTables::kReels;
constexpr int kSymbolsPerReel = 24;
// Height of one symbol in the band of a drum made from a reel.
constexpr int kBandRow = 50;
constexpr int kBandWidth = 80;

bool is(const TComponent* c, const char* name) {
  return std::strcmp(c->ClassName(), name) == 0;
}

std::vector<TComponent*> components_of(const TCanvasPanel& panel) {
  std::vector<TComponent*> all;
  for (const auto& c : panel.Components()) all.push_back(c.get());
  return all;
}

std::unique_ptr<TComponent> from_lamp(const TLamp& old) {
  auto lamp = std::make_unique<TLamp2>();
  lamp->SetBackColor(colors::clBtnFace);
  lamp->SetColour1(old.Colour1());
  lamp->SetColour2(old.Colour2());
  lamp->Font = old.Font;
  lamp->SetCaption(old.Caption());
  // The old lamp's six shapes are the first six of the new one.
  lamp->SetShape(old.Shape);
  lamp->SetSurfaceType(stBrushOpaque);
  lamp->SetRoundPerc(5);
  lamp->SetTrans(false);
  lamp->SetBounds(old.Left, old.Top, old.Width, old.Height);
  lamp->SetInVectorPercent(0);
  lamp->SetVectors(4);
  lamp->Tag = old.Tag;
  lamp->Button = 0;
  lamp->Hint = std::to_string(DecodeTag(old.Tag).lamp);
  return lamp;
}

std::unique_ptr<TComponent> from_colour_button(const TzNWColorBtn& old) {
  auto button = std::make_unique<TzcShapeBitColBtn>();
  button->OnColor = old.Colour1;
  button->Caption = old.Caption;
  button->Font = old.Font;
  button->MultipleLines = old.MultipleLines;
  button->SetBounds(old.Left, old.Top, old.Width, old.Height);
  button->ShowFocus = false;
  button->Tag = old.Tag;
  button->Cursor = -21;  // crHandPoint
  button->Hint = old.Hint;
  button->OffColor = old.Colour2 != 0 ? old.Colour2 : colors::clBtnFace;
  return button;
}

// Bit 15 marked an auxiliary input whose mask stood in bits 8-15.
void convert_aux_tag(TComponent& c) {
  if (!(c.Tag & 0x8000)) return;
  const int32_t mask = (c.Tag >> 8) & 0xFF;
  int32_t tag = c.Tag & ~0xFF00;
  for (int i = 0; i < kAuxInputMasks; ++i) {
    if (AuxInputMasks[static_cast<std::size_t>(i)] == mask) {
      c.Tag = static_cast<int32_t>(static_cast<uint32_t>(tag | (i << 8)) | 0x80000000u);
      return;
    }
  }
  c.Tag = tag;
}

// A picture whose Tag below bit 17 is under 255 was a whole reel: the reel number and its
// settings are packed into the Tag.
bool is_picture_reel(const TImage& img) {
  return (img.Tag & 0x1FFFF) < 255;
}

// Other pictures, but for the plain picture's 0x10000, were symbols: bits 8-15 count them
// reel by reel.
struct SymbolPicture {
  int reel, index;
  QImage picture;
};
std::optional<SymbolPicture> symbol_picture(const TImage& img) {
  if (is_picture_reel(img) || img.Tag == 0x10000) return std::nullopt;
  const int b = (img.Tag >> 8) & 0xFF;
  if (b / kSymbolsPerReel >= kReels) return std::nullopt;
  return SymbolPicture{b / kSymbolsPerReel, b % kSymbolsPerReel, img.Picture};
}

std::unique_ptr<TComponent> from_picture_reel(const TImage& old) {
  static constexpr int kStops[4] = {12, 12, 16, 24};
  const auto tag = static_cast<uint32_t>(old.Tag);
  auto reel = std::make_unique<TReel>();
  reel->SetBounds(old.Left, old.Top, old.Width, old.Height);
  reel->Tag = static_cast<int32_t>(tag & 7);
  reel->Toggle = (tag >> 17) & 1;
  reel->View = static_cast<int>((tag >> 3) & 7);
  reel->SetStops(kStops[(tag >> 6) & 3]);
  reel->SetOffset(static_cast<int>((tag >> 18) & 7));
  reel->Flag = static_cast<int>((tag >> 21) & 1);
  if (reel->GetStops() == 12) reel->WinLine = false;
  // Not loaded: like a reel the designer makes, it renders at its first paint, where its drum
  // grows to its height.
  return reel;
}

std::unique_ptr<TComponent> from_reel(const TReel& old) {
  auto reel = std::make_unique<TFancyReel>();
  reel->SetBounds(old.Left, old.Top, old.Width, old.Height);
  reel->Tag = old.Tag;
  reel->Inverted = old.Inverted;
  reel->SetReversed(old.Reversed());
  reel->SetOffset(old.GetOffset());
  reel->SetStops(old.GetStops());
  reel->SetTotalSteps(old.GetTotalSteps());
  reel->Flag = old.Flag;
  reel->Lamps = old.ReelLamps;
  reel->CustomLamps = old.CustomLamps;
  reel->BorderWidth = old.BorderWidth;
  reel->BorderColour = old.BorderColor;
  reel->WinLines = old.WinLines;
  reel->SetLampMask(&old.Mask());
  reel->Number = DecodeTag(old.Tag).reel;
  // The drum's zones 1-3 are the old reel's three.
  if (old.ReelLamps && old.CustomLamps)
    for (int i = 0; i < 3; ++i)
      if (old.GetLampNumber(i) >= 0) reel->SetLampNumber(i + 1, old.GetLampNumber(i));
  QImage band(kBandWidth, old.GetStops() * kBandRow, QImage::Format_RGB32);
  band.fill(Qt::white);
  {
    QPainter p(&band);
    for (int i = 0; i < old.GetStops(); ++i)
      if (!old.GetByIndex(i).isNull())
        p.drawImage(QRect(0, i * kBandRow, kBandWidth, kBandRow), old.GetByIndex(i));
  }
  reel->SetBand(&band);
  reel->SetReelHeight(old.RHeight());
  reel->Loaded();
  return reel;
}

// The reel each number's slot will hold once the layout is registered: the last reel of that
// number.
std::array<TComponent*, kReels> slot_reels(const TCanvasPanel& panel) {
  std::array<TComponent*, kReels> held{};
  for (TComponent* c : components_of(panel)) {
    if (!is(c, "TReel") && !is(c, "TFancyReel") && !is(c, "TBandReel") && !is(c, "TDiscReel"))
      continue;
    const int r = DecodeTag(c->Tag).reel;
    if (r < kReels) held[static_cast<std::size_t>(r)] = c;
  }
  return held;
}

void place_symbols(const TCanvasPanel& panel, const std::vector<SymbolPicture>& symbols) {
  if (symbols.empty()) return;
  const auto held = slot_reels(panel);
  for (int r = 0; r < kReels; ++r) {
    TComponent* c = held[static_cast<std::size_t>(r)];
    if (!c || !is(c, "TReel")) continue;
    auto* reel = static_cast<TReel*>(c);
    bool placed = false;
    for (const SymbolPicture& s : symbols) {
      if (s.reel != r) continue;
      reel->SetByIndex(s.index, &s.picture);
      placed = true;
    }
    if (!placed) continue;
    reel->DrawReels();
    reel->Invalidate();
  }
}

// Each replaced component goes; its replacement joins the end of the panel and is met again
// later in the same walk.
template <class Convert>
void replace_each(TCanvasPanel& panel, Convert convert) {
  std::vector<TComponent*> walk = components_of(panel);
  for (std::size_t k = 0; k < walk.size(); ++k) {
    TComponent* c = walk[k];
    std::unique_ptr<TComponent> replacement = convert(c);
    if (!replacement) continue;
    panel.Remove(c);
    walk.push_back(panel.Add(std::move(replacement)));
  }
}

}  // namespace

void ConvertOldComponents(TCanvasPanel& panel, bool convert_reels) {
  std::vector<SymbolPicture> symbols;
  std::vector<TComponent*> symbol_images;
  replace_each(panel, [&](TComponent* c) -> std::unique_ptr<TComponent> {
    if (is(c, "TLamp")) return from_lamp(static_cast<const TLamp&>(*c));
    if (is(c, "TzNWColorBtn")) return from_colour_button(static_cast<const TzNWColorBtn&>(*c));
    if (is(c, "TzcShapeBitColBtn")) convert_aux_tag(*c);
    if (is(c, "TImage")) {
      const auto& img = static_cast<const TImage&>(*c);
      if (is_picture_reel(img)) return from_picture_reel(img);
      if (auto s = symbol_picture(img)) {
        symbols.push_back(*s);
        symbol_images.push_back(c);
      }
    }
    return nullptr;
  });
  for (TComponent* c : symbol_images) panel.Remove(c);
  // The symbols go in before any reel becomes a drum, so that the drum's band carries them.
  place_symbols(panel, symbols);
  if (!convert_reels) return;
  replace_each(panel, [](TComponent* c) -> std::unique_ptr<TComponent> {
    if (!is(c, "TReel")) return nullptr;
    const auto& reel = static_cast<const TReel&>(*c);
    if (reel.Horizontal()) return nullptr;
    return from_reel(reel);
  });
}
