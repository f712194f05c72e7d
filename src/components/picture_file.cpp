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
  if (!bytes) return QImage();
  // A bitmap's pixels must be in the file, as in a layout: the reader would make up the rest.
  if (bytes->size() >= 2 && (*bytes)[0] == 'B' && (*bytes)[1] == 'M') {
    try {
      check_bmp(bytes->data(), bytes->size());
    } catch (const PropertyError& e) {
      refusal = file_failure("cannot read", path, e.what());
      return QImage();
    }
  }
  QImage image;
  image.loadFromData(bytes->data(), static_cast<int>(bytes->size()), format);
  return image;
}
