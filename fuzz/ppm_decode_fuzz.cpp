// Damaged PPM blocks: the decoder alone, the same bytes as a level-3 and a level-4 container's
// block, and (for short inputs) the bytes as content that must pack and unpack to itself.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "container/ecl_stream.h"
#include "container/ppm_coder.h"

namespace {

void put_u32(std::vector<uint8_t>& v, uint32_t x) {
  for (int i = 0; i < 4; ++i) v.push_back(static_cast<uint8_t>(x >> (8 * i)));
}

void read_as_container(const uint8_t* data, std::size_t size, uint32_t unpacked, uint8_t level) {
  std::vector<uint8_t> file = {'A', 'A', 'C', 'S'};
  put_u32(file, TECLStream::kBlockSize);
  put_u32(file, 0);
  put_u32(file, 1);
  for (uint8_t b : {0x29, 0x5C, 0x8F, 0x3F}) file.push_back(b);
  file.push_back(level);
  file.resize(TECLStream::kHeaderSize, 0);
  put_u32(file, static_cast<uint32_t>(size));
  put_u32(file, unpacked);
  put_u32(file, 0);
  put_u32(file, static_cast<uint32_t>(file.size() + 4 + size));
  file.insert(file.end(), data, data + size);
  try {
    TMemoryStream stream(std::move(file));
    TECLStream ecl(&stream, eclNone, "", false);
    TMemoryStream out;
    ecl.SaveToStream(out);
  } catch (const ECLError&) {
  } catch (const StreamError&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  // Pools of at most 4 MB: a sanitizer marks every byte of a pool on allocation, and the size
  // only moves the point where the model restarts, which small pools reach sooner.
  std::vector<uint8_t> packed(data, data + size);
  if (size >= 2) {
    packed[0] &= 0x3F;
    packed[1] &= 0xF0;
  }
  std::vector<uint8_t> out(4096);
  std::size_t n = PPMDecompressBuffer(packed.data(), packed.size(), out.data(), out.size());
  if (n > out.size()) std::abort();
  for (uint8_t level : {eclGood, eclMax})
    read_as_container(packed.data(), packed.size(), 512, level);

  if (size >= 1 && size <= 1024) {
    int order = 2 + data[0] % 15;
    std::vector<uint8_t> repacked(2 * size + 64);
    std::size_t p = PPMCompressBuffer(data, size, repacked.data(), repacked.size(), 1, order);
    if (p == 0) std::abort();
    std::vector<uint8_t> back(size);
    if (PPMDecompressBuffer(repacked.data(), p, back.data(), back.size()) != size ||
        std::memcmp(back.data(), data, size) != 0)
      std::abort();
  }
  return 0;
}
