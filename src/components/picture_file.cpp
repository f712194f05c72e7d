#include "components/picture_file.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <string>

#include "components/component.h"
#include "platform/file_util.h"

namespace {

// The largest uncompressed picture a layout takes, with room for its headers and palette.
constexpr std::size_t kMaxPictureFile = static_cast<std::size_t>(kMaxBitmapPixels) * 4 + (1 << 20);

}  // namespace

std::string save_picture(const QImage& image, const std::filesystem::path& path,
                         const char* format) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (!image.save(&buffer, format)) return "cannot write " + path.string() + ": not a picture";
  return write_file_replacing(path, bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

QImage load_picture(const std::filesystem::path& path, std::string& refusal, const char* format) {
  auto bytes = read_file(path, kMaxPictureFile, &refusal);
  if (!bytes) return QImage();
  QByteArray data = QByteArray::fromRawData(reinterpret_cast<const char*>(bytes->data()),
                                            static_cast<qsizetype>(bytes->size()));
  QBuffer buffer(&data);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, format);
  // A header of a few bytes may ask for a picture of any size, its pixels filled in by the
  // reader: the layout's own limits hold before anything is decoded.
  const QSize size = reader.size();
  if (size.isValid() && (size.width() > kMaxBitmapSide || size.height() > kMaxBitmapSide ||
                         int64_t{size.width()} * size.height() > kMaxBitmapPixels)) {
    refusal = file_failure("cannot read", path,
                           "picture larger than " + std::to_string(kMaxBitmapSide) + " x " +
                               std::to_string(kMaxBitmapSide) + " pixels");
    return QImage();
  }
  return reader.read();
}
