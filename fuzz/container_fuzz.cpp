// The compressed container: its header chain, then every block, read whole and piecewise.
#include <cstdint>
#include <vector>

#include "container/ecl_stream.h"
#include "container/streams.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> bytes(data, data + size);
  try {
    TMemoryStream file(bytes);
    TECLStream ecl(&file, eclNone, "", false);
    for (int i = 0; i < ecl.BlockCount(); ++i) {
      try {
        ecl.LoadBlock(i);
      } catch (const ECLError&) {
      }
    }
    // Through a small buffer: the logical size may be a thousand times the file's.
    std::vector<uint8_t> piece(65536);
    ecl.Seek(ecl.Size() / 3, SeekOrigin::kBeginning);
    ecl.Read(piece.data(), 1000);
    ecl.Seek(0, SeekOrigin::kBeginning);
    while (ecl.Read(piece.data(), static_cast<int64_t>(piece.size())) > 0) {
    }
  } catch (const ECLError&) {
  } catch (const StreamError&) {
  }
  return 0;
}
