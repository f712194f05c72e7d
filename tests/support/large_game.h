// The big game of the load tests and the load latency bench: a layout of 1600 x 1000 with
// forty picture reels and four hundred lamps, and a 64 MB sound ROM. Front-end code only.
#pragma once

#include <QImage>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "components/tcanvaspanel.h"
#include "components/tmanyshape.h"
#include "components/treel.h"
#include "game_window.h"
#include "ui/demo_layout.h"
#include "ui/layout_file.h"

namespace testing_support {

// A picture that packs like a photograph: smooth with a little grain.
inline QImage grainy(int w, int h, unsigned seed) {
  QImage img(w, h, QImage::Format_RGB32);
  std::mt19937 g(seed);
  for (int y = 0; y < h; ++y) {
    auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
    for (int x = 0; x < w; ++x)
      line[x] = qRgb((x * 255 / w + g() % 6) & 255, (y * 255 / h + g() % 6) & 255,
                     ((x + y) / 4 + g() % 4) & 255);
  }
  return img;
}

// The demonstration machine on a big cabinet: a background picture, forty reels of sixteen
// symbol pictures and four hundred lamps.
inline void write_large_layout(const std::filesystem::path& path) {
  TCanvasPanel panel;
  BuildDemoLayout(panel);
  panel.SetBounds(0, 0, 1600, 1000);
  const QImage background = grainy(1600, 1000, 1);
  panel.LoadBackground(&background);
  for (int r = 0; r < 40; ++r) {
    auto* reel = add_named<TReel>(panel, "TReel", "Big" + std::to_string(r), 10 + (r % 10) * 150,
                                  450 + (r / 10) * 130, 120, 120, 1 + r % 5);
    reel->SetStops(16);
    for (int i = 0; i < 16; ++i) {
      const QImage symbol = grainy(80, 50, static_cast<unsigned>(r * 100 + i));
      reel->SetByIndex(i, &symbol);
    }
    reel->Loaded();
  }
  for (int l = 0; l < 400; ++l)
    add_named<TLamp2>(panel, "TLamp2", "Lamp" + std::to_string(l), (l % 40) * 40,
                      20 + (l / 40) * 40, 36, 36, 32 + l % 200);
  WriteLayoutTo(path, panel);
}

// An MSM6376 sound ROM of 64 MB: two long phrases of 127-byte blocks (the chip reaches only
// its first 2 MB) and filler after them.
inline void write_large_sound_rom(const std::filesystem::path& path) {
  std::vector<uint8_t> rom(64u << 20, 0);
  constexpr std::size_t kFirst = 0x1000, kStride = 128, kBlocks = 16000;
  std::mt19937 g(7);
  for (std::size_t b = 0; b < kBlocks; ++b) {
    uint8_t* block = rom.data() + kFirst + b * kStride;
    block[0] = 0x7F;
    for (std::size_t i = 1; i < kStride; ++i) block[i] = static_cast<uint8_t>(g());
  }
  rom[kFirst + kBlocks * kStride] = 0;  // the phrases' end
  auto entry = [&](int i, std::size_t start) {
    rom[4 * i] = static_cast<uint8_t>(start >> 16);
    rom[4 * i + 1] = static_cast<uint8_t>(start >> 8);
    rom[4 * i + 2] = static_cast<uint8_t>(start);
  };
  entry(1, kFirst);
  entry(2, kFirst + 1000 * kStride);
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(rom.data()), static_cast<std::streamsize>(rom.size()));
}

}  // namespace testing_support
