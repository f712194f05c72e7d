#include "components/picture_file.h"

#include <QBuffer>
#include <QByteArray>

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
  QImage image;
  if (bytes) image.loadFromData(bytes->data(), static_cast<int>(bytes->size()), format);
  return image;
}
