// The board threads a game file can start, built without the window headers (the boards'
// chip models use names the Qt headers take for macros).
#pragma once

#include <memory>
#include <string>
#include <vector>

class TSystem;
struct BoardHost;

std::unique_ptr<TSystem> MakeMPU4(BoardHost& host, const std::string& game_file,
                                  const std::string& game_dir,
                                  const std::vector<std::string>& roms);
