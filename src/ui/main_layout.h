// The main window's side of a layout: the drawing panel's components bound to lamp, reel,
// digit, display, input and key numbers, the play-mode mouse and keyboard, and the bridge the
// board's refreshes call. No widget of its own; TForm1 owns the panel and forwards to it.
#pragma once

#include <Qt>
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "components/platform_color.h"
#include "machine/layout_tables.h"
#include "model/machine_inputs.h"
#include "platform/relaxed.h"

class TCanvasPanel;
class TComponent;

// The lamp-map kind of a class name, compared without regard to case.
LampMapKind LampKindOf(const std::string& class_name);
// The status indicator's colour for a board's status byte (bits 4-5).
TColor StatusColour(int bits);

struct KeyMods {
  bool shift = false;
  bool ctrl = false;
};

// The inspector as the designer and the deletion routine see it; the inspector window
// registers itself in MainLayout::inspector.
class InspectorLink {
 public:
  virtual ~InspectorLink() = default;
  virtual bool IsVisible() const = 0;
  virtual TComponent* ShownComponent() const = 0;
  // Reloads from MainLayout::CurrentComponent.
  virtual void Update() = 0;
  virtual void ShowBounds(int left, int top, int right, int bottom) = 0;
  virtual void Show() = 0;
  virtual void Hide() = 0;
};

// Something that must forget a component before it is freed (the designer's selection and
// copy source).
using ForgetComponent = std::function<void(TComponent*)>;

class MainLayout final : public MainBridge {
 public:
  static constexpr int kInputs = 128;
  static constexpr int kKeys = 256;

  explicit MainLayout(TCanvasPanel& panel) : MainPanel(panel) {}

  TCanvasPanel& MainPanel;
  LayoutTables tables;
  std::array<TComponent*, kInputs> InputControls{};
  std::array<TComponent*, kKeys> KeyControls{};
  bool EditMode = false;
  // The component the designer's popup commands, the lamp tools and the inspector act on; the
  // panel itself when the New menu was opened on the bare panel.
  TComponent* CurrentComponent = nullptr;
  // True while a designer drag or resize runs (the inspector's size fields wait for it).
  bool Dragging = false;
  InspectorLink* inspector = nullptr;
  // Called by DeleteComponent before the component is freed.
  std::vector<ForgetComponent> forget_hooks;

  struct Hooks {
    std::function<InputContext()> input_context;
    std::function<void()> set_edited;
    std::function<void()> update_meters;
    std::function<void(TColor)> show_status;
    std::function<void(int sample, int channel)> start_sample;
    // The running board's run state, or null when none runs.
    std::function<Handshake<uint8_t>*()> run_state;
    std::function<void(bool on)> set_edit_mode;
    std::function<void()> write_layout;
    std::function<void(bool up)> step_window_size;
  } hooks;

  void AddLampMapEntry(int lamp, TComponent* control, TColor colour, int value, int mask);
  void RemoveLampMapEntry(int lamp, TComponent* control);
  void SetLampMapColour(int lamp, TComponent* control, TColor colour);

  // Binds one freshly read component; false for a class a layout may not hold.
  bool RegisterComponent(TComponent* c);
  // Every component of the panel; the others are removed and freed.
  void RegisterLayout();

  void PressComponent(TComponent* c, bool pressed);
  void ShapeMouseDown(TComponent* c, Qt::MouseButton button);
  void ShapeMouseUp(TComponent* c, Qt::MouseButton button);
  void CheckBoxClick(TComponent* c);

  // Removes a component, every table reference to it, and frees it.
  void DeleteComponent(TComponent* c);
  // The panel part of the layout reset: tables, background, every component.
  void ClearPanel();

  // Virtual-key codes; true when the key was used.
  bool FormKeyDown(int key, KeyMods mods);
  void FormKeyUp(int key);

  // MainBridge
  void UpdateMeters() override;
  void SetInput(int32_t tag, bool pressed) override;
  void ShowStatus(int bits) override;
  void StartSample(int sample, int channel) override;

 private:
  InputContext context() const;
  void bind_play_handlers(TComponent* c);
  void add_key(int key, TComponent* c);
};
