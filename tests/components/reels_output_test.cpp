// ctest-labels: reels
// Whole-picture fingerprints of the reels' drawing, taken from the straightforward drawing code
// before it was made fast: any change to a single pixel, channel or alpha shows here. Noise
// pictures make every rounding step of the row mixing, the shading and the blends visible.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <functional>

#include "components/tbandreel.h"
#include "components/tcanvaspanel.h"
#include "components/tdiscreel.h"
#include "components/tfancyreel.h"
#include "components/treel.h"

namespace {

// Xors in one byte at a time and multiplies, letting the 64-bit product wrap. Width and height go
// in before the pixels, so pictures with the same pixel sequence but another shape, say 2 x 6 and
// 3 x 4, start from different states.
uint64_t fingerprint(const QImage& img) {
  uint64_t h = 1469598103934665603ull;
  auto mix = [&](uint32_t v) {
    // Bytes are taken by shifting, lowest first, so the stored values do not depend on the byte
    // order of the host.
    for (int k = 0; k < 4; ++k) h = (h ^ ((v >> (8 * k)) & 0xFF)) * 1099511628211ull;
  };
  mix(static_cast<uint32_t>(img.width()));
  mix(static_cast<uint32_t>(img.height()));
  for (int y = 0; y < img.height(); ++y) {
    // The cast needs 32 bits per pixel; a picture in a narrower format would be misread here and
    // overrun its rows.
    const auto* s = reinterpret_cast<const uint32_t*>(img.constScanLine(y));
    for (int x = 0; x < img.width(); ++x) mix(s[x]);
  }
  return h;
}

// Deterministic noise; `alpha` gives every pixel its own alpha, else the picture is opaque.
QImage noise(int w, int h, uint32_t seed, bool alpha = false) {
  QImage img(w, h, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
  uint32_t s = seed;
  for (int y = 0; y < h; ++y) {
    auto* d = reinterpret_cast<uint32_t*>(img.scanLine(y));
    for (int x = 0; x < w; ++x) {
      // Unsigned wrap-around is part of the generator. The state runs on from row to row, so a
      // pixel depends on the seed and on the count of pixels before it; another width gives
      // another picture, not a crop.
      s = s * 1664525u + 1013904223u;
      // With alpha the state is stored as it is, in a non-premultiplied format, so a colour
      // channel may be larger than its alpha.
      d[x] = alpha ? s : (s | 0xFF000000u);
    }
  }
  return img;
}

// Bands of solid symbols with a noisy stripe through each, so both flat runs and every
// channel value reach the drawing.
QImage striped_band(int stops, int cell_h, int w, uint32_t seed) {
  // The noise must come first, since the fill then covers the upper half of each cell. With cell_h
  // 56, rows 0 to 27 of a cell are flat and rows 28 to 55 stay noisy.
  QImage img = noise(w, stops * cell_h, seed);
  QPainter p(&img);
  for (int i = 0; i < stops; ++i)
    p.fillRect(0, i * cell_h, w, cell_h / 2, QColor::fromHsv((i * 37) % 360, 180, 220));
  return img;
}

// Two hashes per position: if `own` holds and `panel` differs, the change lies in how the reel
// reaches the panel and not in its own picture.
struct Shot {
  uint64_t panel, own;
};

// Renders the panel and the reel's own picture at each position.
template <class R>
std::vector<Shot> shots(R& reel, TCanvasPanel& panel, const std::vector<int>& positions,
                        const std::function<QImage()>& own,
                        const std::function<void(int)>& between = {}) {
  // The same reel is used for the whole list, so settings made by `between` stay in force for
  // later shots.
  std::vector<Shot> out;
  for (std::size_t i = 0; i < positions.size(); ++i) {
    // Runs before the move and receives the index of the shot, not the position.
    if (between) between(static_cast<int>(i));
    reel.SetPosition(positions[i]);
    // Braces evaluate from left to right, so the panel is rendered before the reel's own picture
    // is fetched.
    out.push_back({fingerprint(panel.Render()), fingerprint(own())});
  }
  return out;
}

void expect_shots(const std::vector<Shot>& got, const std::vector<Shot>& want) {
  // ASSERT leaves this helper on a mismatch, which keeps the loop from reading past the end of
  // `want`.
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].panel, want[i].panel)
        << std::hex << "shot " << i << " panel 0x" << got[i].panel;
    EXPECT_EQ(got[i].own, want[i].own) << std::hex << "shot " << i << " own 0x" << got[i].own;
  }
}

// The panel takes ownership; the returned raw pointer is for use while the panel lives.
template <class R>
R* add(TCanvasPanel& panel, int l, int t, int w, int h) {
  auto c = std::make_unique<R>();
  c->SetBounds(l, t, w, h);
  return static_cast<R*>(panel.Add(std::move(c)));
}

struct FancyCase {
  const char* name;
  QSize size;
  struct {
    int w, stops, cell_h;
  } band;
  // Runs once, after the striped band is set and before Loaded().
  std::function<void(TFancyReel&)> setup;
  std::vector<int> positions;
  std::function<void(TFancyReel&, int)> between;
  // One entry per position, in the same order.
  std::vector<Shot> want;
};

}  // namespace

TEST(ReelOutput, DrumReelPicturesStayBitForBit) {
  // Passed to the reels by address, so they are declared outside the loop and outlive each panel.
  const QImage mask = noise(9, 7, 77);
  const QImage overlay = noise(80, 150, 5, true);
  const std::vector<FancyCase> cases = {
      {"band as wide as the window, lamps behind",
       {80, 150},
       {78, 25, 56},
       [&](TFancyReel& r) {
         r.Lamps = true;
         r.WinLines = 3;
         r.SetLampMask(&mask);
         r.SetLamp(1, true);
         r.SetLamp(3, true);
       },
       {0, 1, 7, 100, 199},
       {},
       {{0xc78bc36843a90621ull, 0x4e04b8c8cd617a74ull},
        {0xc9b8c7d02cb45eefull, 0xa6a1d15a276a116ull},
        {0x5c8546190b72098eull, 0x4b9db14795fdad5full},
        {0x3c403661b8ad52f6ull, 0xf3a12cd57e048c97ull},
        {0x17b4b5b02a4aa93bull, 0x482290ff61cc670aull}}},
      {"wider band, reversed, overlay, six win lines",
       {80, 150},
       {80, 25, 56},
       [&](TFancyReel& r) {
         // The lamp bits come from this case's `between`: 0x6 for the first two shots, so the
         // second call repeats a value, then 0x1F, bits 0 to 4, for the third.
         r.Lamps = true;
         r.WinLines = 6;
         r.Number = 5;
         r.WinLineWidth = 2;
         r.BorderColour = 0x0000FF;
         r.SetReversed(true);
         r.SetOffset(13);
         r.SetLampMask(&mask);
         r.SetOverlay(&overlay);
       },
       {3, 4, 150},
       [](TFancyReel& r, int i) { r.SetLamps(i == 2 ? 0x1F : 0x6); },
       {{0xf913b2eac493c2e3ull, 0x4f255e32ff2ac542ull},
        {0x9967ada565255e0dull, 0x3ca5aecc54dc84b8ull},
        {0x5c76b919e2f02f37ull, 0xade773113f496016ull}}},
      {"thick border, tall drum, no lamps, band with alpha",
       {91, 133},
       {87, 12, 97},
       [&](TFancyReel& r) {
         r.BorderWidth = 3;
         r.WinLines = 2;
         r.SetReelHeight(300);
         // Replaces the striped band with noise of the same 87 x 1164 size. `b` ends with this
         // lambda, so the case relies on SetBand taking what it needs during the call.
         QImage b = noise(87, 12 * 97, 99, true);
         r.SetBand(&b);
       },
       {0, 5, 111},
       [](TFancyReel& r, int i) {
         if (i == 2) r.SetLampNumber(4, -1);
       },
       {{0x1cb4384928e95075ull, 0x3f74548e74218c54ull},
        {0x288232d3f74aac8aull, 0x13405b140ad1ec15ull},
        {0xd60fad1d6bac7f7bull, 0x398a982207d1efaull}}},
      {"short band under a tall drum, expanded",
       {80, 140},
       {78, 25, 8},
       [&](TFancyReel& r) {
         // SetExpand has an effect only with Toggle on. This case's `between` expands the drum for
         // the second shot and folds it back for the third.
         r.Toggle = true;
         r.Lamps = true;
         r.WinLines = 0;
         r.SetLampMask(&mask);
         r.SetLampNumber(2, -1);
       },
       {0, 1, 77},
       [](TFancyReel& r, int i) { r.SetExpand(i == 1); },
       {{0x806342a53bfa85beull, 0xafe3d7dc5cbf3e37ull},
        {0xb1e40640d8599448ull, 0x6d62dacf88500fb9ull},
        {0xc6af460de90d12a6ull, 0x973d211311fb3a33ull}}},
  };
  for (const FancyCase& c : cases) {
    SCOPED_TRACE(c.name);
    TCanvasPanel panel;
    // The 20 spare pixels leave background on all four sides of the reel at (7, 5): 7 left, 13
    // right, 5 above and 15 below. Drawing outside the reel's bounds there changes the panel hash.
    panel.SetBounds(0, 0, c.size.width() + 20, c.size.height() + 20);
    panel.SetColor(0x00FF00FF);
    auto* r = add<TFancyReel>(panel, 7, 5, c.size.width(), c.size.height());
    QImage b = striped_band(c.band.stops, c.band.cell_h, c.band.w, 1234);
    r->SetBand(&b);
    c.setup(*r);
    r->Loaded();
    std::function<void(int)> between;
    // Wrapped only if the case has a callback: a wrapper round an empty one would look callable to
    // shots() and throw when called.
    if (c.between) between = [&](int i) { c.between(*r, i); };
    expect_shots(shots(
                     *r, panel, c.positions, [&] { return r->Output().Image(); }, between),
                 c.want);
  }
}

TEST(ReelOutput, BandAndPictureReelPicturesStayBitForBit) {
  TCanvasPanel panel;
  panel.SetBounds(0, 0, 200, 180);
  panel.SetColor(0x00FF00FF);
  auto* band = add<TBandReel>(panel, 3, 4, 80, 150);
  QImage b = striped_band(16, 50, 78, 42);
  band->SetBand(&b);
  band->SetVertical(true);
  // SetVertical changes the size of the reel, so the bounds are given again to get back to 80 x
  // 150.
  band->SetBounds(3, 4, 80, 150);
  band->Lamps = true;
  const QImage mask = noise(6, 5, 3);
  band->SetLampMask(&mask);
  band->SetLamp(2, true);
  band->Loaded();
  expect_shots(shots(*band, panel, {0, 7, 33, 319}, [&] { return band->Output().Image(); }),
               {{0x584918cfd633d5d7ull, 0x8b00abd5cfa5575cull},
                {0x5521e893717d10b1ull, 0x674bbb8d67864ffaull},
                {0x6a9a2c0e72245dc6ull, 0xd5b15249c39c08c1ull},
                {0xeaf6b1bf39d6bcd5ull, 0x170d3b0815a6602eull}});

  // The band reel stays in the panel at its last position, 319, so the panel hashes below cover
  // both reels, and changing the block above can change them.
  auto* reel = add<TReel>(panel, 100, 10, 80, 150);
  for (int i = 0; i < 16; ++i) {
    QImage s = noise(40, 40, static_cast<uint32_t>(i));
    reel->SetByIndex(i, &s);
  }
  reel->ReelLamps = true;
  reel->Loaded();
  // Positions 0 and 1 have equal hashes because two neighbouring positions share one frame.
  expect_shots(shots(*reel, panel, {0, 1, 50, 95}, [&] { return reel->CurrentFrame(); }),
               {{0x6596c9425fc1b4ffull, 0x2fff820f324262dfull},
                {0x6596c9425fc1b4ffull, 0x2fff820f324262dfull},
                {0x30631fc44086971full, 0xd69b87d3fc3a666bull},
                {0x9d0e2479a9758a74ull, 0x643729548272db60ull}});
}

TEST(ReelOutput, DiscReelPicturesStayBitForBit) {
  struct Case {
    const char* name;
    QSize size;
    std::function<void(TDiscReel&)> setup;
    std::vector<int> positions;
    std::function<void(TDiscReel&, int)> between;
    std::vector<Shot> want;
  };
  const QImage opaque = noise(160, 160, 8);
  const QImage see_through = noise(101, 77, 9, true);
  const QImage mask = noise(16, 16, 10);
  const QImage overlay = noise(101, 77, 11, true);
  const std::vector<Case> cases = {
      {"one ring, noisy lamp mask",
       {160, 160},
       [&](TDiscReel& d) {
         d.OuterH = 75;
         d.OuterL = 30;
         d.Lampsize = 20;
         d.SetLampMask(&mask);
         d.SetSrc(&opaque);
         d.SetState(0x5);
       },
       {0, 1, 13, 50},
       {},
       {{0x7a90c36f9f76cd24ull, 0x50a066c96e1d0d49ull},
        {0x74bf4e240515524dull, 0xb67e24acdb1a4038ull},
        {0x6531b0d475d195e0ull, 0x3844311dd9ff35fdull},
        {0x44bed6e1d6c98283ull, 0x51fc3a52419bb332ull}}},
      {"two rings, see-through disc and overlay, stretched to the control",
       {120, 90},
       [&](TDiscReel& d) {
         d.OuterH = 38;
         d.OuterL = 22;
         d.InnerH = 20;
         d.InnerL = 5;
         d.Outline = 2;
         d.Lampsize = 9;
         // Eight stops with an inner ring give 16 sectors: bits 0 to 7 light the outer ring, bits
         // 8 to 15 the inner one.
         d.SetStops(8);
         d.SetLampOffset(10);
         d.SetLampMask(&mask);
         d.SetSrc(&see_through);
         d.SetOverlay(&overlay);
         d.SetOffset(-7);
       },
       {0, 5, 47, 95},
       [](TDiscReel& d, int i) {
         // Indexed by shot, so the case can have at most four positions. The values take in both
         // ends of a byte and 300, which is beyond it.
         const int darkness[] = {176, 255, 0, 300};
         d.SetDarkness(darkness[i]);
         // 0x3C3 sets bits 0, 1, 6, 7, 8 and 9, which lights sectors in both rings; the shift
         // moves the pattern on by one bit per shot.
         d.SetState(0x3C3 << i);
       },
       {{0x54cb117c45f03579ull, 0x5dae44cf87658ca4ull},
        {0x7ceba35915cbd28dull, 0xa9f7f16ff630fdbcull},
        {0xd414cdf7d608f691ull, 0xf23128d96bbfaf25ull},
        {0xcaec42521bbdb227ull, 0x28b37c52f336e7bdull}}},
      {"no lamp mask, no source",
       {70, 70},
       [&](TDiscReel& d) {
         d.OuterH = 30;
         d.SetSrc(&opaque);
         d.SetState(0xFFF);
       },
       {0, 2},
       [](TDiscReel& d, int i) {
         // The first shot still has its source; it is taken away before the second, which
         // fingerprints the disc without one.
         if (i == 1) d.SetSrc(nullptr);
       },
       {{0xe80961853282ead6ull, 0xe18a99209bc9066eull},
        {0x99b2a62ce4a59e36ull, 0x47fe0d7eaf8e51e3ull}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TCanvasPanel panel;
    panel.SetBounds(0, 0, c.size.width() + 30, c.size.height() + 30);
    panel.SetColor(0x00FF00FF);
    auto* d = add<TDiscReel>(panel, 11, 9, c.size.width(), c.size.height());
    c.setup(*d);
    d->Loaded();
    std::function<void(int)> between;
    if (c.between) between = [&](int i) { c.between(*d, i); };
    expect_shots(shots(
                     *d, panel, c.positions, [&] { return d->Compose().Image(); }, between),
                 c.want);
  }
}
