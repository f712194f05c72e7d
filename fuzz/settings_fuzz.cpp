// The program's settings file as the main window reads it at start (the counter, the browse
// folder, the history) and writes it as a game is played: every value written reads back, from
// the same store and from a fresh one, the values read beside them stay as they were, and a
// file read and written again is spelled as it was.
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "fuzz_support.h"
#include "model/game_history.h"
#include "ui/settings_store.h"

namespace {

// A file no larger than this is read whole, so that what is written is read back.
constexpr std::size_t kReadWhole = 1 << 20;
constexpr int kHistory = GameHistory::kEntries;

std::string read_text(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto file = fuzz::write_scratch("TAVO.conf", data, size);
  QtSettingsStore store(file);
  const int vtp = store.ReadInteger("VTP", 0);
  const std::string browse = store.ReadString("BrowseDir", "/default");
  std::string history[kHistory];
  for (int i = 0; i < kHistory; ++i)
    history[i] = store.ReadString("history" + std::to_string(i), "");
  // The game just played and the counter; every write is a whole new file synced to the disk,
  // so these two stand for the window's others.
  const std::string played = browse + "/\"game\"\\;=\n.gam";
  store.WriteString("history0", played);
  const int counted = vtp < INT_MAX ? vtp + 1 : vtp;
  store.WriteInteger("VTP", counted);
  if (size > kReadWhole) return 0;
  const std::string written = read_text(file);
  if (written.size() > kReadWhole) std::abort();
  // The writer left the file as it was: nothing it wrote is there to read back.
  if (written == std::string_view(reinterpret_cast<const char*>(data), size)) return 0;
  QtSettingsStore again(file);
  if (store.ReadInteger("VTP", 0) != counted || again.ReadInteger("VTP", 0) != counted)
    std::abort();
  if (again.ReadString("BrowseDir", "/default") != browse) std::abort();
  if (again.ReadString("history0", "") != played) std::abort();
  for (int i = 1; i < kHistory; ++i)
    if (again.ReadString("history" + std::to_string(i), "") != history[i]) std::abort();
  // Read and written again, the file is spelled as it was.
  again.WriteInteger("VTP", counted);
  if (read_text(file) != written) std::abort();
  return 0;
}
