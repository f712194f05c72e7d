/*
 * Binds the drawing panel's components to the tables a board's refreshes work through, and turns
 * mouse and key presses into machine inputs. RegisterComponent decodes a component's Tag and
 * enters it in the lamp, digit, reel, display, input and key tables; DeleteComponent takes it out
 * of them before the panel frees it. Presses run from the mouse handlers, CheckBoxClick or
 * FormKeyDown through PressComponent to SetInputBit, with the context the hook supplies at that
 * moment. The tables hold plain pointers, so a registered component has to leave through
 * DeleteComponent.
 */
#include "ui/main_layout.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "components/gdi.h"
#include "components/platform_controls.h"
#include "components/talpha.h"
#include "components/tbandreel.h"
#include "components/tbfmled.h"
#include "components/tcanvaspanel.h"
#include "components/tdiscreel.h"
#include "components/tdotalpha.h"
#include "components/tdotmatrix.h"
#include "components/tfancyreel.h"
#include "components/tframe2.h"
#include "components/tmanyshape.h"
#include "components/treel.h"
#include "components/tsevensegment.h"
#include "components/tzcshapebitcolbtn.h"
#include "machine/sound_bridge.h"
#include "machine/tsystem.h"

namespace {

// Colour for the lamp entries of segments, reel lights and disc lights, whose components give none
// of their own here.
constexpr TColor kLit = 0xFFFF;

// Compares the text, not the pointers, and minds case, unlike LampKindOf.
bool same_class(const char* a, const char* b) {
  return std::string_view(a) == b;
}

// Null unless the class name matches exactly, so a descendant under another name is not taken for
// its base; the cast then guards against a name that does not fit the object.
template <class T>
T* as(TComponent* c, const char* name) {
  return same_class(c->ClassName(), name) ? dynamic_cast<T*>(c) : nullptr;
}

// A link stays null where the component lacks that interface. The control pointer is what
// DeleteComponent later matches entries by.
ComponentLinks links_of(TComponent* c) {
  ComponentLinks l;
  l.control = c;
  l.lamp = dynamic_cast<LampSink*>(c);
  l.button = dynamic_cast<ButtonSink*>(c);
  l.led = dynamic_cast<LedLampSink*>(c);
  l.digit = dynamic_cast<DigitSink*>(c);
  l.visibility = dynamic_cast<VisibilitySink*>(c);
  l.reel = dynamic_cast<ReelSink*>(c);
  l.disc = dynamic_cast<DiscReelSink*>(c);
  return l;
}

}  // namespace

// The table's names must be lower case, since only the argument is lowered before the comparison.
// An unlisted class gives kLampKindNone.
LampMapKind LampKindOf(const std::string& class_name) {
  static const std::pair<const char*, LampMapKind> kKinds[] = {
      {"tlamp2", kLampKindLamp2},
      {"tzcshapebitcolbtn", kLampKindButton},
      {"tzled", kLampKindLed},
      {"tsevensegment", kLampKindSevenSegment},
      {"tlabel", kLampKindLabel},
      {"treel", kLampKindReel},
      {"tfancyreel", kLampKindFancyReel},
      {"tdiscreel", kLampKindDiscReel},
      {"tbandreel", kLampKindBandReel},
  };
  std::string lower = class_name;
  // Going through unsigned char matters: std::tolower is undefined for negative values, which a
  // plain char above 127 can have.
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
  for (const auto& [name, kind] : kKinds)
    if (lower == name) return kind;
  return kLampKindNone;
}

// Only bits 4 and 5 count: 0x35 is masked to 0x30 and gives 0x00FFFF, while 0x0F is masked to 0
// and gives the button face colour.
TColor StatusColour(int bits) {
  switch (bits & 0x30) {
    case 0x10:
      return 0x0000FF;
    case 0x20:
      return 0x00FF00;
    case 0x30:
      return 0x00FFFF;
    default:
      return colors::clBtnFace;
  }
}

// The value tells apart the colours or light positions one component shows: 1 and 2 for a lamp's
// two colours, 0 upwards for reel lights. The mask carries one bit for a digit's segment or a
// disc's light, and is 0 elsewhere.
void MainLayout::AddLampMapEntry(int lamp, TComponent* control, TColor colour, int value,
                                 int mask) {
  tables.AddLampMapEntry(lamp, links_of(control), LampKindOf(control->ClassName()), colour, value,
                         mask);
}

void MainLayout::RemoveLampMapEntry(int lamp, TComponent* control) {
  tables.RemoveLampMapEntry(lamp, control);
}

void MainLayout::SetLampMapColour(int lamp, TComponent* control, TColor colour) {
  tables.SetLampMapColour(lamp, control, colour);
}

// Key 0 means no key. Where two components name the same key, the one registered last gets it.
void MainLayout::add_key(int key, TComponent* c) {
  if (key > 0 && key < kKeys) KeyControls[static_cast<size_t>(key)] = c;
}

// Bound to components that take no presses too; the handlers test EditMode and plays() at each
// click, so nothing needs rebinding when the mode changes.
void MainLayout::bind_play_handlers(TComponent* c) {
  c->OnMouseDown = [this](TComponent* s, Qt::MouseButton b, QPoint) { ShapeMouseDown(s, b); };
  c->OnMouseUp = [this](TComponent* s, Qt::MouseButton b, QPoint) { ShapeMouseUp(s, b); };
}

// Returns false for a class it does not know, and RegisterLayout then removes the component. A
// known class with a number out of range still returns true: it stays on the panel, but unbound.
bool MainLayout::RegisterComponent(TComponent* c) {
  tables.generation += 1;
  // Decoded once, before the button branch adds bits to the Tag, so f keeps describing the Tag as
  // it came in.
  const TagFields f = DecodeTag(c->Tag);
  const char* cls = c->ClassName();

  if (auto* lamp = as<TLamp2>(c, "TLamp2")) {
    bind_play_handlers(c);
    lamp->SetForeColor(colors::clBtnFace);
    lamp->SetState(0);
    // A lamp's own Button number wins; the Tag's input only fills in for 0. PressComponent reads
    // Button, not the Tag, for lamps.
    if (f.as_button && lamp->Button == 0) lamp->Button = f.input;
    lamp->SetOutlineStyle(f.graphic ? gdi::psClear : gdi::psSolid);
    // The hint lists the lamp numbers: lamps 12 and 13 give "12,13".
    lamp->Hint = std::to_string(f.lamp);
    if (f.has_lamp2) {
      lamp->Hint += ',';
      lamp->Hint += std::to_string(f.lamp2);
    }
    if (f.as_button) lamp->Cursor = -21;  // crHandPoint
    AddLampMapEntry(f.lamp, c, lamp->Colour1(), 1, 0);
    if (f.has_lamp2) AddLampMapEntry(f.lamp2, c, lamp->Colour2(), 2, 0);
    add_key(f.key, c);
    return true;
  }
  if (auto* box = as<TCheckBox>(c, "TCheckBox")) {
    bind_play_handlers(c);
    c->OnClick = [this](TComponent* s) { CheckBoxClick(s); };
    box->SetVisible(EditMode);
    InputControls[static_cast<size_t>(f.input)] = c;
    // Sends the box's Checked on at once, so the input agrees with the box before anyone clicks
    // it. The set_edited hook runs here as well.
    CheckBoxClick(c);
    return true;
  }
  if (auto* btn = as<TzcShapeBitColBtn>(c, "TzcShapeBitColBtn")) {
    const auto read_tag = static_cast<uint32_t>(c->Tag);
    bind_play_handlers(c);
    btn->SetState(false);
    btn->SetState2(false);
    btn->Cursor = -21;
    // PressComponent passes bit 31 on as the auxiliary flag, so a graphic button's presses carry
    // it from here on.
    if (f.graphic) c->Tag = static_cast<int32_t>(static_cast<uint32_t>(c->Tag) | 0x80000000u);
    if (f.has_lamp) {
      AddLampMapEntry(f.lamp, c, btn->OnColor, 1, 0);
      c->Tag |= 1 << 17;
    }
    // Lamp2 is kept one higher than the lamp it names, leaving 0 for none: 5 means lamp 4.
    // DeleteComponent subtracts the same 1.
    if (btn->Lamp2() != 0) AddLampMapEntry(btn->Lamp2() - 1, c, btn->OnColor, 2, 0);
    // The slot rule reads the Tag as the layout gave it, before bit 18 adds bit 31.
    if ((read_tag & 0x80008000u) == 0) InputControls[static_cast<size_t>(f.input)] = c;
    add_key(f.key, c);
    // While disabled, the button gets no press from FormKeyDown.
    if (f.lit_enable) btn->SetEnabled(false);
    return true;
  }
  if (auto* label = as<TLabel>(c, "TLabel")) {
    bind_play_handlers(c);
    if (f.has_lamp) AddLampMapEntry(f.lamp, c, label->Color, 1, 0);
    return true;
  }
  if (same_class(cls, "TFrame2")) {
    bind_play_handlers(c);
    MainPanel.SendToBack(c);
    return true;
  }
  if (auto* digit = as<TSevenSegment>(c, "TSevenSegment")) {
    bind_play_handlers(c);
    digit->SetValue(0);
    if (digit->Programmable()) {
      // Each of the 16 segments follows a lamp of its own: segment 3 is entered under lamp
      // GetMasks(3) with mask 8.
      for (int s = 0; s < 16; ++s) AddLampMapEntry(digit->GetMasks(s), c, kLit, 0, 1 << s);
    } else {
      // The remainder of a negative Tag is negative in C++, so kDigits is added and the remainder
      // taken again: Tag -1 lands on the last digit, not before the array.
      int d = ((c->Tag % LayoutTables::kDigits) + LayoutTables::kDigits) % LayoutTables::kDigits;
      tables.DigitSlots[static_cast<size_t>(d)].digit = digit;
    }
    return true;
  }
  if (auto* led = as<TzLed>(c, "TzLed")) {
    bind_play_handlers(c);
    led->SetEnabled(false);
    // With bit 12 set the LED is a lamp. Otherwise bits 4 to 11 name the digit and bits 0 to 3 the
    // segment: Tag 0x25 is segment 5 of digit 2.
    if (c->Tag & (1 << 12)) {
      AddLampMapEntry(f.lamp, c, 0xFF, 1, 0);
    } else {
      int d = (c->Tag >> 4) & 0xFF;
      int s = c->Tag & 0x0F;
      if (d < 24 && s < 8)
        tables.DigitSlots[static_cast<size_t>(d)].segments[static_cast<size_t>(s)] = led;
    }
    return true;
  }
  if (auto* alpha = as<TAlpha>(c, "TAlpha")) {
    bind_play_handlers(c);
    std::array<int, 16> spaces;
    spaces.fill(' ');
    alpha->SetDisplay2(spaces.data());
    alpha->SetIntensity(0);
    // The Tag picks one of three display slots; with another Tag the display stays blank on the
    // panel.
    if (c->Tag >= 0 && c->Tag < 3) tables.AlphaDisplays[static_cast<size_t>(c->Tag)] = alpha;
    return true;
  }
  if (auto* d = as<TDotAlpha>(c, "TDotAlpha")) {
    bind_play_handlers(c);
    tables.DotAlphaDisplay = d;
    return true;
  }
  if (auto* d = as<TBFMLED>(c, "TBFMLED")) {
    bind_play_handlers(c);
    tables.BFMLEDDisplay = d;
    return true;
  }
  if (auto* d = as<TDotmatrix>(c, "TDotmatrix")) {
    bind_play_handlers(c);
    tables.DotmatrixDisplay = d;
    return true;
  }
  // Enters a reel under its number, with the lamp flags the caller has filled in. A number past
  // the table leaves the reel undriven, and a second reel with the same number replaces the first.
  auto slot = [&](ReelKind kind, ReelSink* reel, DiscReelSink* disc, ReelSlot flags) {
    if (f.reel >= LayoutTables::kReels) return;
    flags.reel = reel;
    flags.disc = disc;
    flags.control = c;
    tables.ReelSlots[static_cast<size_t>(f.reel)] = flags;
    tables.ReelKinds[static_cast<size_t>(f.reel)] = kind;
  };
  // Lamp1 to LampN, where not negative, light positions 0 to N-1.
  auto reel_lamps = [&](auto* reel, int count) {
    for (int i = 0; i < count; ++i)
      if (reel->GetLampNumber(i) >= 0) AddLampMapEntry(reel->GetLampNumber(i), c, kLit, i, 0);
  };
  if (auto* reel = as<TReel>(c, "TReel")) {
    bind_play_handlers(c);
    reel->Number = f.reel;
    // Without CustomLamps no lamp entries are made, and only the flags in the slot tell how the
    // reel is lit.
    if (reel->CustomLamps) reel_lamps(reel, 3);
    ReelSlot flags;
    flags.reel_lamps = reel->ReelLamps;
    flags.custom_lamps = reel->CustomLamps;
    slot(kReelKindReel, reel, nullptr, flags);
    return true;
  }
  if (auto* reel = as<TFancyReel>(c, "TFancyReel")) {
    bind_play_handlers(c);
    reel->Number = f.reel;
    reel_lamps(reel, 5);
    ReelSlot flags;
    flags.fancy_lamps = reel->Lamps;
    flags.custom_lamps = reel->CustomLamps;
    slot(kReelKindFancy, reel, nullptr, flags);
    return true;
  }
  if (auto* reel = as<TBandReel>(c, "TBandReel")) {
    bind_play_handlers(c);
    reel->Number = f.reel;
    if (reel->Lamps) reel_lamps(reel, 5);
    slot(kReelKindBand, reel, nullptr, {});
    return true;
  }
  if (auto* disc = as<TDiscReel>(c, "TDiscReel")) {
    bind_play_handlers(c);
    disc->SetState(0);
    // A mask of kLamps or more means the light has no lamp. Light 5 is entered with mask 32.
    for (int i = 0; i < 24; ++i)
      if (disc->GetMask(i) < LayoutTables::kLamps)
        AddLampMapEntry(disc->GetMask(i), c, kLit, 0, 1 << i);
    slot(kReelKindDisc, nullptr, disc, {});
    return true;
  }
  if (same_class(cls, "TImage")) {
    // Other Tags are the old picture reels, converted by the layout reader before this runs.
    bind_play_handlers(c);
    return true;
  }
  return false;
}

void MainLayout::RegisterLayout() {
  // The pointers are copied first because Remove changes the panel's own list while the loop runs.
  std::vector<TComponent*> all;
  for (const auto& c : MainPanel.Components()) all.push_back(c.get());
  for (TComponent* c : all)
    if (!RegisterComponent(c)) MainPanel.Remove(c);
  // Has to follow the loop above: registering a frame sends it to the back, and the reels must end
  // up behind the frames.
  for (const auto& slot : tables.ReelSlots)
    if (slot.control)
      MainPanel.SendToBack(const_cast<TComponent*>(static_cast<const TComponent*>(slot.control)));
}

// Asked for anew at each press, since the running board can change between two of them.
InputContext MainLayout::context() const {
  return hooks.input_context ? hooks.input_context() : InputContext{};
}

void MainLayout::PressComponent(TComponent* c, bool pressed) {
  int number = DecodeTag(c->Tag).input;
  if (auto* lamp = as<TLamp2>(c, "TLamp2")) number = lamp->Button;
  bool auxiliary = (static_cast<uint32_t>(c->Tag) >> 31) != 0;
  SetInputBit(context(), number, pressed, auxiliary);
}

namespace {
// A lamp takes presses only with bit 30 or 31 of its Tag set. Check boxes are left out because
// CheckBoxClick sets their input.
bool plays(TComponent* c) {
  if (same_class(c->ClassName(), "TzcShapeBitColBtn")) return true;
  return same_class(c->ClassName(), "TLamp2") && (static_cast<uint32_t>(c->Tag) & 0xC0000000u);
}
}  // namespace

void MainLayout::ShapeMouseDown(TComponent* c, Qt::MouseButton button) {
  if (EditMode || button != Qt::LeftButton || !plays(c)) return;
  PressComponent(c, true);
}

void MainLayout::ShapeMouseUp(TComponent* c, Qt::MouseButton button) {
  if (EditMode || button != Qt::LeftButton || !plays(c)) return;
  PressComponent(c, false);
}

// The input follows the tick instead of the mouse button, and does so in edit mode too.
void MainLayout::CheckBoxClick(TComponent* c) {
  auto* box = dynamic_cast<TCheckBox*>(c);
  if (!box) return;
  PressComponent(c, box->Checked);
  if (hooks.set_edited) hooks.set_edited();
}

// Undoes the registration by the component's present Tag and settings, then sweeps the tables for
// entries made under earlier numbers. The component is gone on return, so callers must not use c
// afterwards.
void MainLayout::DeleteComponent(TComponent* c) {
  const TagFields f = DecodeTag(c->Tag);
  const char* cls = c->ClassName();
  auto clear_key = [&] {
    if (f.key < kKeys && KeyControls[static_cast<size_t>(f.key)] == c)
      KeyControls[static_cast<size_t>(f.key)] = nullptr;
  };
  if (same_class(cls, "TLamp2")) {
    RemoveLampMapEntry(f.lamp, c);
    if (f.has_lamp2) RemoveLampMapEntry(f.lamp2, c);
    clear_key();
  } else if (same_class(cls, "TLabel")) {
    RemoveLampMapEntry(f.lamp, c);
  } else if (auto* digit = as<TSevenSegment>(c, "TSevenSegment")) {
    if (digit->Programmable()) {
      for (int s = 0; s < 16; ++s) RemoveLampMapEntry(digit->GetMasks(s), c);
    } else {
      for (auto& slot : tables.DigitSlots)
        if (slot.digit == digit) slot.digit = nullptr;
    }
  } else if (same_class(cls, "TCheckBox") || same_class(cls, "TzcShapeBitColBtn")) {
    // A ticked box holds its input on; without this release the input would stay set with no
    // control left to clear it.
    if (same_class(cls, "TCheckBox")) PressComponent(c, false);
    if (!f.auxiliary && InputControls[static_cast<size_t>(f.input)] == c)
      InputControls[static_cast<size_t>(f.input)] = nullptr;
    clear_key();
    if (f.has_lamp) RemoveLampMapEntry(f.lamp, c);
    if (f.has_lamp2) RemoveLampMapEntry(f.lamp2, c);
    if (auto* btn = dynamic_cast<TzcShapeBitColBtn*>(c); btn && btn->Lamp2() != 0)
      RemoveLampMapEntry(btn->Lamp2() - 1, c);
  } else if (same_class(cls, "TAlpha")) {
    // Compared as AlphaSink pointers, since an interface base can lie at another address than the
    // component itself.
    for (auto& a : tables.AlphaDisplays)
      if (a == dynamic_cast<AlphaSink*>(c)) a = nullptr;
  } else if (same_class(cls, "TDotAlpha")) {
    tables.DotAlphaDisplay = nullptr;
  } else if (same_class(cls, "TDotmatrix")) {
    tables.DotmatrixDisplay = nullptr;
  } else if (same_class(cls, "TBFMLED")) {
    tables.BFMLEDDisplay = nullptr;
  } else if (auto* led = as<TzLed>(c, "TzLed")) {
    if (c->Tag & (1 << 12)) {
      RemoveLampMapEntry(f.lamp, c);
    } else {
      for (auto& slot : tables.DigitSlots)
        for (auto& seg : slot.segments)
          if (seg == led) seg = nullptr;
    }
  }
  // Searched by control, not by reel number, so a reel renumbered since is still found. Slot and
  // kind are reset together to stay in step.
  for (size_t r = 0; r < tables.ReelSlots.size(); ++r)
    if (tables.ReelSlots[r].control == c) {
      tables.ReelSlots[r] = ReelSlot{};
      tables.ReelKinds[r] = kReelKindNone;
    }
  // Whatever else still names it (a renumbered component) must not outlive it.
  for (auto& k : KeyControls)
    if (k == c) k = nullptr;
  for (auto& i : InputControls)
    if (i == c) i = nullptr;
  for (auto& list : tables.LampMap)
    std::erase_if(list, [c](const LampMapEntry& e) { return e.links.control == c; });
  // Comes before CurrentComponent is cleared, because the test reads it.
  if (inspector && inspector->IsVisible() &&
      (inspector->ShownComponent() == c || CurrentComponent == c))
    inspector->Hide();
  if (CurrentComponent == c) CurrentComponent = nullptr;
  // The hooks run while c still exists; Remove has to be last.
  for (const auto& forget : forget_hooks) forget(c);
  MainPanel.Remove(c);
}

// Clears the tables first, then deletes the front component until none is left; each
// DeleteComponent call shortens the list, which is what ends the loop.
void MainLayout::ClearPanel() {
  tables.Clear();
  InputControls.fill(nullptr);
  KeyControls.fill(nullptr);
  MainPanel.SetColor(colors::clBtnFace);
  MainPanel.LoadBackground(nullptr);
  while (!MainPanel.Components().empty()) DeleteComponent(MainPanel.Components().front().get());
}

// Window commands are tried before the component bound to the key, so a command key never presses
// a button as well. Up and Down act on the reels and then still reach their component.
bool MainLayout::FormKeyDown(int key, KeyMods mods) {
  if (key < 0 || key >= kKeys) return false;
  constexpr int kUp = 0x26, kDown = 0x28, kDelete = 0x2E, kF7 = 0x76, kF10 = 0x79, kF12 = 0x7B;
  auto reel_component = [&](const ReelSlot& slot) {
    return const_cast<TComponent*>(static_cast<const TComponent*>(slot.control));
  };
  if (key == kUp || key == kDown) {
    for (const auto& slot : tables.ReelSlots)
      if (slot.control)
        if (auto* r = as<TFancyReel>(reel_component(slot), "TFancyReel")) r->SetExpand(key == kUp);
  } else if (key == kF10) {
    for (const auto& slot : tables.ReelSlots) {
      if (!slot.control) continue;
      auto* r = as<TReel>(reel_component(slot), "TReel");
      if (!r || !r->Toggle) continue;
      // Switches between the component's height and 186/140 of it: 140 becomes 186, and the next
      // press, finding 186 unequal to 140, goes back. The product is taken before the whole-number
      // division, so 100 gives 132.
      r->SetRHeight(r->RHeight() == r->Height ? r->RHeight() * 186 / 140 : r->Height);
    }
    return true;
  }
  if (key != kUp && key != kDown) {
    if (mods.ctrl && key == 'E') {
      if (hooks.set_edit_mode) hooks.set_edit_mode(!EditMode);
      return true;
    }
    if (mods.ctrl && key == 'S') {
      if (hooks.write_layout) hooks.write_layout();
      return true;
    }
    if (EditMode && mods.shift && (key == 0xBB || key == 0xBD)) {
      if (hooks.step_window_size) hooks.step_window_size(key == 0xBB);
      return true;
    }
    // Null when no board runs; Ctrl+P and Ctrl+R then fall through to whatever component has the
    // key.
    Handshake<uint8_t>* state = hooks.run_state ? hooks.run_state() : nullptr;
    if (mods.ctrl && key == 'P' && state) {
      // Only a running board is stopped, and edit mode goes on with it; from any other state the
      // board resumes and edit mode goes off.
      bool stop = state->load() == run_states::kRun;
      *state = stop ? run_states::kStop : run_states::kResume;
      if (hooks.set_edit_mode) hooks.set_edit_mode(stop);
      return true;
    }
    if (mods.ctrl && key == 'R' && state) {
      *state = run_states::kReset;
      return true;
    }
    // The designer's keys (Ctrl+T, Ctrl+L, Delete) and the snapshot and meter keys belong to
    // their windows.
    if (EditMode && ((mods.ctrl && (key == 'T' || key == 'L')) || key == kDelete)) return true;
    // Reported as used although nothing is done here, so a component bound to one of these keys
    // gets no press.
    if (key >= kF7 && key <= kF12) return true;
  }
  TComponent* c = KeyControls[static_cast<size_t>(key)];
  if (c && c->Enabled() && !EditMode) {
    PressComponent(c, true);
    return true;
  }
  return false;
}

// Does not ask Enabled(), unlike FormKeyDown: a button disabled while its key is held must still
// let its input go.
void MainLayout::FormKeyUp(int key) {
  if (key < 0 || key >= kKeys) return;
  TComponent* c = KeyControls[static_cast<size_t>(key)];
  if (c && !EditMode) PressComponent(c, false);
}

void MainLayout::UpdateMeters() {
  if (hooks.update_meters) hooks.update_meters();
}

// Bits of 0, as MainPlay sends after clearing the panel, bring back the button face colour.
void MainLayout::ShowStatus(int bits) {
  if (hooks.show_status) hooks.show_status(StatusColour(bits));
}

void MainLayout::StartSample(int sample, int channel) {
  sound_bridge::StartSample(sample, channel);
}
