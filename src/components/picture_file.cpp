/*
 * Encodes a picture fully in memory before any file is opened, so one that cannot be encoded fails
 * without touching the disk. Loading runs the other way: a read with a size cap, a check of files
 * that begin like a bitmap, then Qt's decoder. The bitmap check's exception is turned into text
 * for the caller.
 */
#include "components/picture_file.h"

#include <QBuffer>
#include <QByteArray>
#include <cerrno>
#include <cstring>

#include "components/component.h"
#include "platform/file_util.h"

namespace {

// The largest uncompressed picture a layout takes, with room for its headers and palette.
constexpr std::size_t kMaxPictureFile = static_cast<std::size_t>(kMaxBitmapPixels) * 4 + (1 << 20);

}  // namespace

namespace {

bool encoded(const QImage& image, const char* format, QByteArray& bytes) {
  // The buffer writes into the caller's array, so the encoded bytes are there once save returns. A
  // null image makes save return false.
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  return image.save(&buffer, format);
}

}  // namespace

std::string save_picture(const QImage& image, const std::filesystem::path& path,
                         const char* format) {
  QByteArray bytes;
  if (!encoded(image, format, bytes)) return "cannot write " + path.string() + ": not a picture";
  return write_file_replacing(path, bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

std::optional<std::filesystem::path> save_new_picture(const QImage& image,
                                                      const std::filesystem::path& folder,
                                                      const own_files::Namer& names,
                                                      std::string& why, const char* format) {
  QByteArray bytes;
  if (!encoded(image, format, bytes)) {
    why = file_failure("cannot write", folder, "not a picture");
    return std::nullopt;
  }
  const FileDescriptor dir(open_folder(folder));
  std::optional<std::string> name;
  // A folder that cannot be opened and a name that cannot be written both leave `name` empty and a
  // bare reason in `why`; the shared exit below then puts the folder in front of it.
  if (dir.get() < 0)
    why = std::strerror(errno);
  else
    name = own_files::write_new(
        dir.get(), names,
        [&bytes](const std::string&) {
          return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
        },
        why);
  if (!name) {
    why = file_failure("cannot write", folder, why);
    return std::nullopt;
  }
  return folder / *name;
}

QImage load_picture(const std::filesystem::path& path, std::string& refusal, const char* format) {
  auto bytes = read_file(path, kMaxPictureFile, &refusal);
  if (!bytes) return QImage();
  // A bitmap's pixels must be in the file, as in a layout: the reader would make up the rest.
  if (bytes->size() >= 2 && (*bytes)[0] == 'B' && (*bytes)[1] == 'M') {
    // check_bmp reports through PropertyError; catching it here keeps to this function's contract
    // of a null image with `refusal` set.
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
