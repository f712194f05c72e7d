// The layout file: a .dat holds the settings records and the component resource "Layout" of the
// drawing panel inside the compressed container; a .res is the bare resource. Failures throw;
// the main window turns any of them into "Invalid Layout".
#pragma once

#include <filesystem>
#include <string>

#include "model/layout_records.h"

class TCanvasPanel;

// Reads the file into the panel; a .dat also sets the settings and makes settings_in_layout
// true. On failure the panel is left empty.
void ReadLayoutInto(const std::filesystem::path& path, TCanvasPanel& panel,
                    config::ConfigModel& cfg, bool& settings_in_layout,
                    const LayoutRecordHooks& hooks = {});

// Writes the settings records and the panel as a .dat; the previous file stays until the new
// one is complete.
void WriteLayoutTo(const std::filesystem::path& path, const TCanvasPanel& panel);

// A .dat's game name and version, for the game manager; empty when unreadable.
void ReadLayoutTitle(const std::filesystem::path& path, std::string& name, std::string& version);
