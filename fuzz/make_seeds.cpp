// Writes the seed corpora of the fuzz targets (fuzz/corpus/<target>/) with the project's own
// writers, so that the seeds follow the formats. From the checkout's root:
//   cmake --build build/release --target fuzz_make_seeds
//   QT_QPA_PLATFORM=offscreen build/release/fuzz/fuzz_make_seeds fuzz/corpus
#include <QApplication>
#include <QImage>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "boards/board_table.h"
#include "components/component.h"
#include "components/picture_file.h"
#include "components/tcanvaspanel.h"
#include "components/tzcshapebitcolbtn.h"
#include "container/ecl_stream.h"
#include "fuzz_boards.h"
#include "machine/layout_tables.h"
#include "machine/settings.h"
#include "machine/tsystem.h"
#include "model/config_model.h"
#include "model/game_file.h"
#include "model/layout_records.h"
#include "model/main_model.h"
#include "platform/file_util.h"
#include "platform/snapshot.h"
#include "platform/stream/component_stream.h"
#include "snapshot_records.h"
#include "ui/settings_store.h"

namespace fs = std::filesystem;

namespace {

fs::path root;

void put(const std::string& target, const std::string& name, const std::vector<uint8_t>& bytes) {
  fs::create_directories(root / target);
  FILE* f = std::fopen((root / target / name).c_str(), "wb");
  if (!f) return;
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

void put(const std::string& target, const std::string& name, const std::string& text) {
  put(target, name, std::vector<uint8_t>(text.begin(), text.end()));
}

std::vector<uint8_t> with_selector(uint8_t which, const std::vector<uint8_t>& bytes) {
  std::vector<uint8_t> v = {which};
  v.insert(v.end(), bytes.begin(), bytes.end());
  return v;
}

// A small panel: a lamp, a picture button and a label, enough to reach the painting code.
stream::Component small_panel() {
  TCanvasPanel panel;
  panel.SetBounds(0, 0, 64, 48);
  for (const char* name : {"TLamp2", "TzcShapeBitColBtn", "TLabel", "TSevenSegment"}) {
    auto c = ComponentRegistry::instance().create(name);
    if (!c) continue;
    c->SetBounds(4, 4, 24, 16);
    if (auto* b = dynamic_cast<TzcShapeBitColBtn*>(c.get())) {
      QImage pic(4, 2, QImage::Format_RGB32);
      pic.fill(Qt::red);
      b->OnBitmap = pic;
      b->Graphic = true;
    }
    panel.Add(std::move(c));
  }
  return panel.SaveLayout();
}

// A panel of the given size holding `count` components of one class at one size, written as
// records only: the seeds that must be refused are made without allocating their pictures.
stream::Component sized_panel(int w, int h, const std::vector<std::string>& classes, int count,
                              int cw, int ch) {
  stream::Component root = small_panel();
  root.children.clear();
  auto set = [](stream::Component& c, const char* name, int64_t v) {
    for (auto& p : c.props)
      if (p.name == name) {
        p.value = stream::Value::integer(v);
        return;
      }
    c.props.push_back({name, stream::Value::integer(v)});
  };
  set(root, "Width", w);
  set(root, "Height", h);
  int k = 0;
  for (const auto& cls : classes)
    for (int i = 0; i < count; ++i) {
      stream::Component c;
      c.class_name = cls;
      c.name = cls.substr(1) + std::to_string(++k);
      for (const char* p : {"Left", "Top"}) set(c, p, 0);
      set(c, "Width", cw);
      set(c, "Height", ch);
      root.children.push_back(std::move(c));
    }
  return root;
}

std::vector<uint8_t> in_container(const std::vector<uint8_t>& content, TECLCompressionLevel level) {
  TMemoryStream mem;
  TECLStream ecl(&mem, level, "", true);
  ecl.WriteBuffer(content.data(), static_cast<int64_t>(content.size()));
  return mem.bytes();
}

template <class T>
std::vector<uint8_t> record_of(const T& d) {
  SnapshotWriter w;
  d.save_state(w);
  return w.data();
}

template <std::size_t... I>
void put_records(std::index_sequence<I...>) {
  auto one = [](auto index) {
    std::tuple_element_t<decltype(index)::value, fuzz::Records> d;
    put("snapshot", "record" + std::to_string(decltype(index)::value) + ".bin",
        with_selector(static_cast<uint8_t>(decltype(index)::value), record_of(d)));
  };
  (one(std::integral_constant<std::size_t, I>{}), ...);
}

std::vector<uint8_t> text_bytes(const std::string& text) {
  return {text.begin(), text.end()};
}

// The board ROM target's input: board, ROM count, then the files each followed by the marker.
std::vector<uint8_t> rom_set(int type, const std::vector<std::vector<uint8_t>>& roms,
                             const std::vector<uint8_t>& nvram,
                             const std::vector<uint8_t>& eeprom) {
  std::vector<uint8_t> v = {static_cast<uint8_t>(type - 1), static_cast<uint8_t>(roms.size() - 1)};
  auto add = [&v](const std::vector<uint8_t>& file) {
    v.insert(v.end(), file.begin(), file.end());
    for (char c : std::string("\n@@\n")) v.push_back(static_cast<uint8_t>(c));
  };
  for (const auto& r : roms) add(r);
  add(nvram);
  add(eeprom);
  return v;
}

struct QuietDialogs : UiDialogs {
  Answer Question(const std::string&, const std::string&, bool) override { return Answer::kOk; }
  void Message(const std::string&, const std::string&) override {}
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_seeds CORPUS_DIR\n");
    return 2;
  }
  root = argv[1];
  QApplication app(argc, argv);
  register_layout_classes();
  reset_settings();

  const stream::Component panel = small_panel();
  const std::vector<uint8_t> resource = stream::write_resource("Layout", panel);
  put("component_stream", "panel.res", resource);
  put("component_stream", "panel.tpf", stream::write_stream(panel));

  std::vector<uint8_t> content = WriteLayoutRecords();
  content.insert(content.end(), resource.begin(), resource.end());
  put("layout", "panel.content", content);
  // The same target reads its input as a resource file too.
  put("layout", "panel.res", resource);
  // Layouts whose pictures would pass the layout's memory ceiling: each must be refused before
  // its pixels are allocated.
  auto put_layout = [](const std::string& name, const stream::Component& root) {
    std::vector<uint8_t> c = WriteLayoutRecords();
    const std::vector<uint8_t> r = stream::write_resource("Layout", root);
    c.insert(c.end(), r.begin(), r.end());
    put("layout", name, c);
  };
  // Long captions and font names: text is shaped and fonts are matched by the font library.
  {
    stream::Component root =
        sized_panel(640, 480, {"TLabel", "TzcShapeBitColBtn", "TLamp2"}, 1, 600, 400);
    std::string caption;
    for (int i = 0; caption.size() < 40000; ++i) caption += "Win " + std::to_string(i) + " ";
    for (auto& c : root.children) {
      c.props.push_back({"Caption", stream::Value::string(caption)});
      c.props.push_back({"Font.Name", stream::Value::string(std::string(3000, 'F'))});
    }
    put_layout("long_strings.content", root);
  }
  put_layout("fancy_reel_8192x4096.content", sized_panel(640, 480, {"TFancyReel"}, 1, 8192, 4096));
  put_layout("eight_fancy_reels.content", sized_panel(640, 480, {"TFancyReel"}, 8, 8192, 4096));
  put("layout", "eight_fancy_reels.res",
      stream::write_resource("Layout", sized_panel(640, 480, {"TFancyReel"}, 8, 8192, 4096)));
  put_layout("displays_on_largest_panel.content",
             sized_panel(TCanvasPanel::kMaxSide, TCanvasPanel::kMaxSide,
                         {"TAlpha", "TDotAlpha", "TDotmatrix", "TBFMLED"}, 2, 8192, 8192));
  put_layout(
      "displays_on_large_panel.content",
      sized_panel(4096, 4096, {"TAlpha", "TDotAlpha", "TDotmatrix", "TBFMLED"}, 2, 8192, 4096));
  put_layout(
      "every_reel_8192x4096.content",
      sized_panel(640, 480, {"TReel", "TDiscReel", "TBandReel", "TFancyReel"}, 2, 8192, 4096));

  // One seed per class at the size it takes when made, so that each class's properties are
  // mutated on their own; then every class in one panel, compressed as the program writes it
  // and by the PPM coder, which only the two best levels use (as a container, the target
  // reads it as the .dat itself).
  {
    stream::Component bare = small_panel();
    bare.children.clear();
    stream::Component every = bare;
    int k = 0;
    for (const std::string& cls : ComponentRegistry::instance().class_names()) {
      auto c = ComponentRegistry::instance().create(cls);
      if (!c) continue;
      c->SetBounds(8 + 24 * (k % 8), 8 + 40 * (k / 8), c->Width, c->Height);
      c->Tag = ++k;
      if (auto* b = dynamic_cast<TzcShapeBitColBtn*>(c.get())) {
        QImage pic(4, 2, QImage::Format_RGB32);
        pic.fill(Qt::red);
        b->OnBitmap = pic;
        b->Graphic = true;
      }
      stream::Component rec = component_to_stream(*c);
      stream::Component one = bare;
      one.children.push_back(rec);
      put_layout("class_" + cls + ".content", one);
      every.children.push_back(std::move(rec));
    }
    std::vector<uint8_t> all = WriteLayoutRecords();
    const std::vector<uint8_t> r = stream::write_resource("Layout", every);
    all.insert(all.end(), r.begin(), r.end());
    put("layout", "every_class_normal.dat", in_container(all, eclNormal));
    put("layout", "every_class_good.dat", in_container(all, eclGood));
    put("layout", "every_class_max.dat", in_container(all, eclMax));
  }

  put("container", "stored.dat", in_container(content, eclNone));
  put("container", "fastest.dat", in_container(content, eclFastest));
  put("container", "normal.dat", in_container(content, eclNormal));
  put("container", "good.dat", in_container(content, eclGood));
  put("container", "max.dat", in_container(content, eclMax));

  QImage rgb(5, 3, QImage::Format_RGB32);
  rgb.fill(QColor(10, 200, 30));
  rgb.setPixel(1, 1, qRgb(255, 0, 255));
  put("bmp", "5x3.bmp", encode_bmp(rgb));
  QImage dot(1, 1, QImage::Format_RGB32);
  dot.fill(Qt::black);
  put("bmp", "1x1.bmp", encode_bmp(dot));
  // The lamp tools and the game manager read any picture format Qt reads.
  {
    const fs::path png = fs::temp_directory_path() / "tavo_seed.png";
    if (save_picture(rgb, png, "PNG").empty()) {
      std::string refusal;
      if (auto bytes = read_file(png, 1 << 20, &refusal)) put("bmp", "5x3.png", *bytes);
    }
    fs::remove(png);
  }

  // The settings file as the program writes it, after another program's group.
  {
    const fs::path conf = fs::temp_directory_path() / "tavo_seed.conf";
    const std::string other = "[Other]\nkept=\"theirs\"\n";
    FILE* f = std::fopen(conf.c_str(), "wb");
    if (f) {
      std::fwrite(other.data(), 1, other.size(), f);
      std::fclose(f);
    }
    {
      QtSettingsStore store(conf);
      store.WriteInteger("VTP", 42);
      store.WriteString("BrowseDir", "/home/u/Games");
      store.WriteString("history0", "/home/u/Games/a b/game.gam");
      store.WriteString("history1", "@quote \" back \\ tab\t caf\xc3\xa9");
    }
    std::string refusal;
    if (auto bytes = read_file(conf, 1 << 20, &refusal)) put("settings", "written.conf", *bytes);
    fs::remove(conf);
  }

  {
    QuietDialogs dialogs;
    MainModel main{dialogs};
    config::ConfigModel cfg;
    GameFile game{main, cfg, dialogs};
    main.MachineType = kSystemMPU4;
    main.LayoutName = "game.dat";
    game.files.RomList = {"game.p1", "game.p2"};
    game.files.SoundRoms = {"snd.bin"};
    put("game_file", "mpu4.gam", game.GameFileText());

    // The summary reader looks for the files beside the game file: game.p1 and game.dat.
    game.files.RomList = {"game.p1"};
    game.files.SoundRoms = {};
    std::string text =
        game.GameFileText() + "Game Seed game\r\nPlayed 12\r\nTotalIn 500\r\n" + "TotalOut 420\r\n";
    put("game_summary", "named.gam", text);
    std::copy_n("Layout title", 12, settings.game_identity.name.begin());
    std::copy_n("1.2", 3, settings.game_identity.version.begin());
    std::vector<uint8_t> with_layout = text_bytes(text + "\n@@\n");
    const std::vector<uint8_t> records = WriteLayoutRecords();
    with_layout.insert(with_layout.end(), records.begin(), records.end());
    put("game_summary", "titled.gam", with_layout);
    reset_settings();
  }

  // ROM sets: a small image per board, in pairs where the board takes pairs, a HEX file where
  // the board reads one, and short NV-RAM and EEPROM files.
  {
    std::vector<uint8_t> image(2048);
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 37 >> 3);
    const std::vector<uint8_t> nvram(64, 0x5A), eeprom(32, 0xA5);
    const std::vector<uint8_t> hex = text_bytes(":0400000021000000DB\n:00000001FF\n");
    for (int type = 1; type < kBoardTypes; ++type) {
      const BoardRow& row = board_row(type);
      const std::string name = row.game_name;
      put("board_rom", name + ".set", rom_set(type, {image}, nvram, eeprom));
      if (row.rom_pairs || type == kSystemMPU5)
        put("board_rom", name + "_pair.set", rom_set(type, {image, image, image}, nvram, eeprom));
    }
    for (int type : {kSystemACE1, kSystemProconn, kSystemMPU3})
      put("board_rom", std::string(board_row(type).game_name) + "_hex.set",
          rom_set(type, {hex, image}, {}, {}));
  }

  // No HEX writer in the project: two data records and the end record.
  put("rom", "two_records.hex",
      with_selector(128, std::vector<uint8_t>{':', '0', '2', '8', '0', '0', '0', '0', '0', '1', '2',
                                              '3', '4', '3', '7', '\n'}));
  put("rom", "ends.hex",
      with_selector(
          0, std::vector<uint8_t>{':', '0', '0', '0', '0', '0', '0', '0', '1', 'F', 'F', '\n'}));

  // Sound ROMs in the layouts the decoders expect: a phrase table, a uPD7759 bank, a SAMP
  // chunk and a YMZ table, each with one short sample.
  {
    std::vector<uint8_t> oki(0x220, 0);
    oki[4] = 0x00, oki[5] = 0x02, oki[6] = 0x00;  // phrase 1 at 0x200
    oki[0x200] = 4;
    for (int k = 1; k <= 4; ++k) oki[0x200 + k] = static_cast<uint8_t>(0x17 * k);
    put("sound_rom", "msm6376.bin", with_selector(0, oki));

    std::vector<uint8_t> upd(0x80, 0);
    upd[0] = 1;
    upd[1] = 0x5A, upd[2] = 0xA5, upd[3] = 0x69, upd[4] = 0x55;
    upd[6] = 0x10, upd[8] = 0x20;  // samples at 0x20 and 0x40
    upd[0x21] = 0x5F, upd[0x22] = 0x81;
    put("sound_rom", "upd7759.bin", with_selector(1, upd));
    // The game's sample ROMs: the decoder is chosen from the first bytes.
    put("sound_rom", "sample_roms_oki.bin", with_selector(4, oki));
    put("sound_rom", "sample_roms_upd7759.bin", with_selector(4, upd));
    // Several ROMs: the game sorts their names, and the first of that order decides.
    auto files = [](uint8_t which, const std::vector<std::vector<uint8_t>>& roms) {
      std::vector<uint8_t> v = {which};
      for (std::size_t i = 0; i < roms.size(); ++i) {
        if (i > 0) v.insert(v.end(), fuzz::kSeparator.begin(), fuzz::kSeparator.end());
        v.insert(v.end(), roms[i].begin(), roms[i].end());
      }
      return v;
    };
    put("sound_rom", "sample_roms_upd7759_then_oki.bin", files(4, {upd, oki}));
    put("sound_rom", "msm6376_three.bin", files(0, {oki, oki, oki}));
    put("sound_rom", "upd7759_two.bin", files(1, {upd, upd}));

    std::vector<uint8_t> samp = {'S', 'A', 'M', 'P', 1, 0, 0, 0, 0, 8, 0x3E, 0x80, 0, 0, 0, 0};
    for (int k = 0; k < 4; ++k) samp.push_back(static_cast<uint8_t>(0x35 + k));
    put("sound_rom", "samp.bin", with_selector(2, samp));
    // The MPU5 keeps its samples in its program ROM, behind the code.
    std::vector<uint8_t> mpu5_rom(4096, 0x4E);
    std::copy(samp.begin(), samp.end(), mpu5_rom.begin() + 2048);
    put("board_rom", "MPU5_samples.set", rom_set(kSystemMPU5, {mpu5_rom}, {}, {}));

    std::vector<uint8_t> ymz(0x120, 0x35);
    std::fill(ymz.begin(), ymz.begin() + 0x100, 0);
    ymz[53 + 1] = 0x01;                        // start 0x100
    ymz[53 + 13] = 0x01, ymz[53 + 14] = 0x10;  // end 0x110
    ymz[53 + 16] = 0x10, ymz[53 + 17] = 0x01;  // 16 kHz, the last entry
    put("sound_rom", "ymz.bin", with_selector(3, ymz));
  }

  put_records(std::make_index_sequence<std::tuple_size_v<fuzz::Records>>{});
  for (const BoardRow* row : board_table()) {
    auto board = fuzz::make_board(*row, {});
    if (!board) continue;
    board->ResetBoard();
    SnapshotWriter w;
    board->SaveState(w);
    if (w.size() > 0)
      put("machine_state", std::string(row->game_name) + ".ste",
          with_selector(fuzz::selector_of(*row), w.data()));
  }
  return 0;
}
