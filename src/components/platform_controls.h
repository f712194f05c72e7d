// Stand-ins for the platform controls that layouts name: the label, the picture, the check
// box, the pack's LED lamp and its older button. They carry the published properties layouts
// store and what the lamp refresh and the layout reader use, nothing more.
#pragma once

#include <QImage>

#include "components/component.h"
#include "machine/component_sinks.h"

class TLabel : public TComponent, public VisibilitySink {
 public:
  TLabel();
  const char* ClassName() const override { return "TLabel"; }
  const PropTable& Properties() const override { return Table(); }
  static const PropTable& Table();
  void Paint(Canvas& c) override;
  void SetShown(bool shown) override { SetVisible(shown); }

  int Alignment = 0;  // taLeftJustify
  bool AutoSize = true;
  std::string Caption;
  TColor Color = colors::clBtnFace;
  FontInfo Font;
  int Layout = 0;  // tlTop, tlCenter, tlBottom
  bool ParentColor = true, ParentFont = true;
  bool Transparent = false;
  bool WordWrap = false;
};

class TImage : public TComponent {
 public:
  TImage();
  const char* ClassName() const override { return "TImage"; }
  const PropTable& Properties() const override { return Table(); }
  static const PropTable& Table();
  void Paint(Canvas& c) override;

  bool AutoSize = false, Center = false, Proportional = false, Stretch = false;
  bool Transparent = false;
  QImage Picture;
  // A graphic of another class, kept as its class name and data.
  std::string other_class;
  std::vector<uint8_t> other_data;
};

class TCheckBox : public TComponent {
 public:
  TCheckBox();
  const char* ClassName() const override { return "TCheckBox"; }
  const PropTable& Properties() const override { return Table(); }
  static const PropTable& Table();
  bool Windowed() const override { return true; }
  void Paint(Canvas& c) override;
  void Click() override;

  int Alignment = 1;  // taRightJustify: the box on the left
  std::string Caption;
  bool Checked = false;
  TColor Color = colors::clBtnFace;
  FontInfo Font;
  int TabOrder = 0;
};

class TzLed : public TComponent, public LedLampSink {
 public:
  TzLed();
  const char* ClassName() const override { return "TzLed"; }
  const PropTable& Properties() const override { return Table(); }
  static const PropTable& Table();
  void Paint(Canvas& c) override;
  // Enabled shows the LED lit.
  void SetLit(bool lit) override { SetEnabled(lit); }
  void SetEnabled(bool e) override;

  std::string LedStyle = "lstSimpleRound";
  // The lit colour; unlit shows it dimmed.
  TColor LEDColor = colors::clRed;
};

class TzNWColorBtn : public TComponent {
 public:
  TzNWColorBtn();
  const char* ClassName() const override { return "TzNWColorBtn"; }
  const PropTable& Properties() const override { return Table(); }
  static const PropTable& Table();
  bool Windowed() const override { return true; }
  void Paint(Canvas& c) override;

  std::string Caption;
  TColor Colour1 = colors::clBtnFace, Colour2 = colors::clBtnFace;
  FontInfo Font;
  bool MultipleLines = false;
};
