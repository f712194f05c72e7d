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
#include "ui/layout_edit.h"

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

class MainLayout final : public LayoutEdit, public MainBridge {
 public:
  explicit MainLayout(TCanvasPanel& panel) : LayoutEdit(panel) {}

  struct Hooks {
    std::function<InputContext()> input_context;
    std::function<void()> set_edited;
    std::function<void()> update_meters;
    std::function<void(TColor)> show_status;
    // The running board's run state, or null when none runs.
    std::function<Handshake<uint8_t>*()> run_state;
    std::function<void(bool on)> set_edit_mode;
    std::function<void()> write_layout;
    std::function<void(bool up)> step_window_size;
  } hooks;

  // LayoutEdit
  void AddLampMapEntry(int lamp, TComponent* control, TColor colour, int value, int mask) override;
  void RemoveLampMapEntry(int lamp, TComponent* control) override;
  void SetLampMapColour(int lamp, TComponent* control, TColor colour) override;
  bool RegisterComponent(TComponent* c) override;
  void DeleteComponent(TComponent* c) override;
  void SetEdited() override {
    if (hooks.set_edited) hooks.set_edited();
  }
  void ServeEditMode(std::function<void(bool on)> fn) override {
    hooks.set_edit_mode = std::move(fn);
  }

  // Every component of the panel; the others are removed and freed.
  void RegisterLayout();

  void PressComponent(TComponent* c, bool pressed);
  void ShapeMouseDown(TComponent* c, Qt::MouseButton button);
  void ShapeMouseUp(TComponent* c, Qt::MouseButton button);
  void CheckBoxClick(TComponent* c);

  // The panel part of the layout reset: tables, background, every component.
  void ClearPanel();

  // Virtual-key codes; true when the key was used.
  bool FormKeyDown(int key, KeyMods mods);
  void FormKeyUp(int key);

  // MainBridge
  void UpdateMeters() override;
  void ShowStatus(int bits) override;
  void StartSample(int sample, int channel) override;

 private:
  InputContext context() const;
  void bind_play_handlers(TComponent* c);
  void add_key(int key, TComponent* c);
};
