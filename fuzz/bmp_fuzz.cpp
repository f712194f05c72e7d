// The bitmap payloads of layout pictures: the checked BMP decoder and its re-encoding.
#include <cstdint>
#include <vector>

#include "components/component.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    QImage img = decode_bmp(data, size);
    std::vector<uint8_t> payload = bitmap_payload(img);
    bitmap_from_payload(payload);
  } catch (const PropertyError&) {
  }
  return 0;
}
