#include "ui/layout_file.h"

#include <algorithm>
#include <vector>

#include "components/pixel_budget.h"
#include "components/tcanvaspanel.h"
#include "container/ecl_stream.h"
#include "model/config_model.h"
#include "platform/file_util.h"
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
  if (size < 0 || size > kMaxLayoutContent)
    throw LayoutError("layout content " + larger_than(kMaxLayoutContent));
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

DecodedLayout DecodeLayoutFile(const fs::path& path) {
  DecodedLayout d;
  d.dat = is_dat(path);
  std::vector<uint8_t> bytes;
  try {
    if (d.dat) {
      bytes = container_content(path, kMaxLayoutContent);
    } else {
      TFileStream in(path, fmOpenRead);
      int64_t size = in.Seek(0, SeekOrigin::kEnd);
      if (size < 0 || size > kMaxLayoutContent)
        throw LayoutError("layout file " + larger_than(kMaxLayoutContent));
      in.Seek(0, SeekOrigin::kBeginning);
      bytes.resize(static_cast<std::size_t>(size));
      in.ReadBuffer(bytes.data(), size);
    }
  } catch (...) {
    d.file_failure = std::current_exception();
    return d;
  }
  std::size_t at = 0;
  if (d.dat) {
    try {
      at = LayoutRecordsEnd(bytes.data(), bytes.size());
    } catch (...) {
      // The reader meets the damage itself as it applies the records before it.
      d.records = std::move(bytes);
      d.tree_failure = std::current_exception();
      return d;
    }
    d.records.assign(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
  }
  try {
    d.tree = stream::read_resource(bytes.data() + at, bytes.size() - at,
                                   stream::limits_for_file(fs::file_size(path)));
  } catch (...) {
    d.tree_failure = std::current_exception();
  }
  return d;
}

LayoutReading::LayoutReading(std::unique_ptr<DecodedLayout> decoded, TCanvasPanel& panel,
                             config::ConfigModel& cfg, bool& settings_in_layout,
                             const LayoutRecordHooks& hooks)
    : decoded_(std::move(decoded)),
      panel_(panel),
      cfg_(cfg),
      settings_in_layout_(settings_in_layout),
      hooks_(hooks) {}

bool LayoutReading::Step(std::chrono::steady_clock::time_point until, std::size_t components) {
  // One budget for everything the layout's pictures take, its first painting included.
  pixel_budget::LoadScope budget(charged_);
  try {
    return step(until, components);
  } catch (...) {
    build_.reset();
    panel_.Clear();
    throw;
  }
}

bool LayoutReading::step(std::chrono::steady_clock::time_point until, std::size_t components) {
  // Once built, a last slice only paints: the records were applied at the start.
  if (!build_ && !built_) {
    DecodedLayout& d = *decoded_;
    if (d.dat) settings_in_layout_ = true;
    if (d.file_failure) std::rethrow_exception(d.file_failure);
    if (d.dat) ReadLayoutRecords(d.records.data(), d.records.size(), cfg_, hooks_);
    if (d.tree_failure) std::rethrow_exception(d.tree_failure);
    build_.emplace(panel_, d.tree);
  }
  if (!built_) {
    if (!build_->Step(until, components)) return false;
    built_ = true;
    // The tree is no longer needed beside the pictures.
    build_.reset();
    decoded_->tree = {};
    // The panel's place below the tool strip and its frame are the window's, not the file's.
    panel_.SetBounds(panel_.Left, 33, panel_.Width, panel_.Height);
    panel_.SetBevels(0, 2);
    ConvertOldComponents(panel_, cfg_.checked(config::Check::ConvertReel));
    // The first painting of the whole panel is a step of its own.
    if (components != static_cast<std::size_t>(-1) || std::chrono::steady_clock::now() >= until)
      return false;
  }
  panel_.Render();
  return true;
}

void ReadLayoutInto(const fs::path& path, TCanvasPanel& panel, config::ConfigModel& cfg,
                    bool& settings_in_layout, const LayoutRecordHooks& hooks) {
  LayoutReading reading(std::make_unique<DecodedLayout>(DecodeLayoutFile(path)), panel, cfg,
                        settings_in_layout, hooks);
  while (!reading.Step(std::chrono::steady_clock::time_point::max())) {
  }
}

namespace {

// The container, checked as the reader would take it; never open at `path`, which only names
// the file in the refusals.
std::unique_ptr<TECLFileStream> layout_container(const fs::path& path, const TCanvasPanel& panel) {
  std::vector<uint8_t> content = WriteLayoutRecords();
  std::vector<uint8_t> resource = stream::write_resource("Layout", panel.SaveLayout());
  content.insert(content.end(), resource.begin(), resource.end());
  // What the reader would refuse is not written, and the file there stays as it was.
  auto refuse = [&path](const std::string& why) {
    throw LayoutError(file_failure("cannot write", path, why));
  };
  if (content.size() > static_cast<std::size_t>(kMaxLayoutContent))
    refuse("layout content " + larger_than(kMaxLayoutContent));
  auto out = std::make_unique<TECLFileStream>(path, fmCreate, "", eclNormal);
  out->WriteBuffer(content.data(), static_cast<int64_t>(content.size()));
  try {
    stream::read_resource(resource.data(), resource.size(),
                          stream::limits_for_file(out->CreatedSize()));
  } catch (const stream::StreamError& e) {
    refuse(e.what());
  }
  return out;
}

}  // namespace

void WriteLayoutTo(const fs::path& path, const TCanvasPanel& panel) {
  layout_container(path, panel)->Commit();
}

std::vector<uint8_t> LayoutFileBytes(const fs::path& named, const TCanvasPanel& panel) {
  return layout_container(named, panel)->CreatedBytes();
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
