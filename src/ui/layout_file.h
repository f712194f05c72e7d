// The layout file: a .dat holds the settings records and the component resource "Layout" of the
// drawing panel inside the compressed container; a .res is the bare resource. Failures throw;
// the main window turns any of them into "Invalid Layout".
#pragma once

#include <chrono>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "components/tcanvaspanel.h"
#include "model/layout_records.h"
#include "platform/stream/component_stream.h"

// A layout file read and decoded without the panel or the settings, so that any thread may
// make it. What failed is kept for ReadLayout, which throws it where reading at once would.
struct DecodedLayout {
  bool dat = false;
  std::vector<uint8_t> records;     // a .dat's record area (its whole content when damaged)
  std::exception_ptr file_failure;  // the file or container could not be read
  std::exception_ptr tree_failure;  // the records or the component resource are damaged
  stream::Component tree;
};
DecodedLayout DecodeLayoutFile(const std::filesystem::path& path);

// Puts a decoded layout into the panel a step at a time (main thread): the records go to the
// settings first, then the components are built. On failure the panel is left empty.
class LayoutReading {
 public:
  LayoutReading(std::unique_ptr<DecodedLayout> decoded, TCanvasPanel& panel,
                config::ConfigModel& cfg, bool& settings_in_layout,
                const LayoutRecordHooks& hooks = {});
  // True once the layout stands; throws what reading the file at once would have thrown. A
  // step ends when the time is up or once it has made or loaded `components`.
  bool Step(std::chrono::steady_clock::time_point until,
            std::size_t components = static_cast<std::size_t>(-1));

 private:
  bool step(std::chrono::steady_clock::time_point until, std::size_t components);
  std::unique_ptr<DecodedLayout> decoded_;
  TCanvasPanel& panel_;
  config::ConfigModel& cfg_;
  bool& settings_in_layout_;
  LayoutRecordHooks hooks_;
  std::optional<TCanvasPanel::LayoutBuild> build_;
  bool built_ = false;
  int64_t charged_ = 0;  // the pixel budget's charge so far
};

// Reads the file into the panel at once; a .dat also sets the settings and makes settings_in_layout
// true. On failure the panel is left empty.
void ReadLayoutInto(const std::filesystem::path& path, TCanvasPanel& panel,
                    config::ConfigModel& cfg, bool& settings_in_layout,
                    const LayoutRecordHooks& hooks = {});

// Writes the settings records and the panel as a .dat; the previous file stays until the new
// one is complete.
void WriteLayoutTo(const std::filesystem::path& path, const TCanvasPanel& panel);
// The bytes WriteLayoutTo would write; `named` names the file in a refusal (LayoutError).
std::vector<uint8_t> LayoutFileBytes(const std::filesystem::path& named, const TCanvasPanel& panel);

// A .dat's game name and version, for the game manager; empty when unreadable.
void ReadLayoutTitle(const std::filesystem::path& path, std::string& name, std::string& version);
