#include "ui/layout_file.h"

#include <algorithm>
#include <vector>

#include "components/pixel_budget.h"
#include "components/tcanvaspanel.h"
#include "container/ecl_stream.h"
#include "model/config_model.h"
#include "platform/stream/component_stream.h"
#include "ui/layout_conversions.h"

namespace fs = std::filesystem;

namespace {

// Nearly every stream byte decodes to a byte or more, so a content past the decoded tree's
// ceiling (plus the settings records' few KB) could not be read anyway; refusing it before it
// is unpacked keeps a small packed file from taking that much memory and time.
constexpr int64_t kMaxLayoutContent = static_cast<int64_t>(stream::kDecodedCeiling) + (1ll << 20);

bool is_dat(const fs::path& path) {
  std::string ext = path.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext == ".dat";
}

std::vector<uint8_t> container_content(const fs::path& path, int64_t limit) {
  TECLFileStream in(path, fmOpenRead, "", eclNone);
  int64_t size = in.Seek(0, SeekOrigin::kEnd);
  if (size < 0 || size > kMaxLayoutContent) throw LayoutError("layout content too large");
  in.Seek(0, SeekOrigin::kBeginning);
  // The size is only what the block headers claim: grow as blocks decode and check out.
  const int64_t want = std::min(size, limit);
  std::vector<uint8_t> bytes;
  while (static_cast<int64_t>(bytes.size()) < want) {
    const std::size_t at = bytes.size();
    const auto piece = static_cast<std::size_t>(
        std::min<int64_t>(want - static_cast<int64_t>(at), TECLStream::kBlockSize));
    bytes.resize(at + piece);
    in.ReadBuffer(bytes.data() + at, static_cast<int64_t>(piece));
  }
  return bytes;
}

}  // namespace

void ReadLayoutInto(const fs::path& path, TCanvasPanel& panel, config::ConfigModel& cfg,
                    bool& settings_in_layout, const LayoutRecordHooks& hooks) {
  try {
    std::vector<uint8_t> bytes;
    std::size_t at = 0;
    if (is_dat(path)) {
      settings_in_layout = true;
      bytes = container_content(path, kMaxLayoutContent);
      at = ReadLayoutRecords(bytes.data(), bytes.size(), cfg, hooks);
    } else {
      TFileStream in(path, fmOpenRead);
      int64_t size = in.Seek(0, SeekOrigin::kEnd);
      if (size < 0 || size > kMaxLayoutContent) throw LayoutError("layout file too large");
      in.Seek(0, SeekOrigin::kBeginning);
      bytes.resize(static_cast<std::size_t>(size));
      in.ReadBuffer(bytes.data(), size);
    }
    stream::Component root = stream::read_resource(bytes.data() + at, bytes.size() - at,
                                                   stream::limits_for_file(fs::file_size(path)));
    // The pictures come next: the packed bytes are no longer needed beside them.
    std::vector<uint8_t>().swap(bytes);
    // One budget for everything the layout's pictures take, its first painting included.
    pixel_budget::LoadScope budget;
    panel.LoadLayout(root);
    // The panel's place below the tool strip and its frame are the window's, not the file's.
    panel.SetBounds(panel.Left, 33, panel.Width, panel.Height);
    panel.SetBevels(0, 2);
    ConvertOldComponents(panel, cfg.checked(config::Check::ConvertReel));
    panel.Render();
  } catch (...) {
    panel.Clear();
    throw;
  }
}

void WriteLayoutTo(const fs::path& path, const TCanvasPanel& panel) {
  std::vector<uint8_t> content = WriteLayoutRecords();
  std::vector<uint8_t> resource = stream::write_resource("Layout", panel.SaveLayout());
  content.insert(content.end(), resource.begin(), resource.end());
  TECLFileStream out(path, fmCreate, "", eclNormal);
  out.WriteBuffer(content.data(), static_cast<int64_t>(content.size()));
  out.Commit();
}

void ReadLayoutTitle(const fs::path& path, std::string& name, std::string& version) {
  name.clear();
  version.clear();
  try {
    std::vector<uint8_t> head = container_content(path, 1000);
    ReadLayoutTitle(head.data(), head.size(), name, version);
  } catch (const std::exception&) {
  }
}
