#include "ui/layout_conversions.h"

#include <cstring>
#include <memory>
#include <vector>

#include "components/platform_controls.h"
#include "components/tcanvaspanel.h"
#include "components/tlamp.h"
#include "components/tmanyshape.h"
#include "components/tzcshapebitcolbtn.h"
#include "ui/machine_inputs.h"

namespace {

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

}  // namespace

void ConvertOldComponents(TCanvasPanel& panel) {
  std::vector<TComponent*> old;
  for (const auto& c : panel.Components()) old.push_back(c.get());
  for (TComponent* c : old) {
    const char* name = c->ClassName();
    std::unique_ptr<TComponent> replacement;
    if (std::strcmp(name, "TLamp") == 0)
      replacement = from_lamp(static_cast<const TLamp&>(*c));
    else if (std::strcmp(name, "TzNWColorBtn") == 0)
      replacement = from_colour_button(static_cast<const TzNWColorBtn&>(*c));
    else if (std::strcmp(name, "TzcShapeBitColBtn") == 0)
      convert_aux_tag(*c);
    if (!replacement) continue;
    panel.Remove(c);
    panel.Add(std::move(replacement));
  }
}
