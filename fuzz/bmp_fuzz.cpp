// Pictures: the bitmap payloads of layouts (the checked BMP decoder and its re-encoding), and
// the same bytes as a picture file the editors import: the property inspector's bitmap reader,
// and the reel editor's reader with the picture put into a cell and cut into a band.
#include <cstdint>
#include <vector>

#include "components/component.h"
#include "fuzz_support.h"
#include "ui/inspector/tpropertiesform.h"
#include "ui/reel_editor/reel_strips.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    QImage img = decode_bmp(data, size);
    std::vector<uint8_t> payload = bitmap_payload(img);
    bitmap_from_payload(payload);
  } catch (const PropertyError&) {
  }
  const auto path = fuzz::write_scratch("picture.bmp", data, size);
  QString error;
  inspector::ReadBitmapFile(QString::fromStdString(path.string()), error);
  const QImage pic = reel_editor::ReadPicture(path.string());
  if (!pic.isNull()) {
    reel_editor::ReelStrips strips;
    strips.PutCell(0, 0, pic);
    strips.LoadBand(1, 12, pic);
  }
  return 0;
}
