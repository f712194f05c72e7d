/*
 * Converts between file paths and Qt text, recovering where it can the bytes Qt could not decode.
 * file_path encodes ordinary text directly; where the text holds U+FFFD it walks the path part by
 * part, and entry_read_as searches the folder reached so far for the name behind each such part.
 */
#include "platform/qt/path_text.h"

#include <QByteArray>
#include <QFile>
#include <QStringList>
#include <string>
#include <system_error>

namespace fs = std::filesystem;

namespace {

std::string bytes_of(const QString& text) {
  const QByteArray b = QFile::encodeName(text);
  return std::string(b.constData(), static_cast<std::size_t>(b.size()));
}

QString text_of(const std::string& bytes) {
  return QFile::decodeName(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

// The entry of `folder` that Qt reads as `part`, where exactly one does.
std::string entry_read_as(const fs::path& folder, const QString& part) {
  std::error_code ec;
  fs::directory_iterator it(folder.empty() ? fs::path(".") : folder, ec);
  std::string found;
  int matches = 0;
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (text_of(name) == part && ++matches == 1) found = name;
  }
  // Different names can read as the same text, since the lone bytes FE and FF both become U+FFFD;
  // with several matches nothing tells which is meant.
  return matches == 1 ? found : bytes_of(part);
}

}  // namespace

QString path_text(const fs::path& path) {
  return text_of(path.string());
}

bool text_keeps(const fs::path& path) {
  return bytes_of(path_text(path)) == path.string();
}

fs::path file_path(const QString& text) {
  return file_path(fs::path(), text);
}

fs::path file_path(const fs::path& folder, const QString& text) {
  if (!text.contains(QChar::ReplacementCharacter)) {
    const fs::path direct = bytes_of(text);
    return folder.empty() || direct.is_absolute() ? direct : folder / direct;
  }
  // Part by part, each part that Qt could not read looked up in the folder reached so far.
  const QStringList parts = text.split(u'/');
  fs::path out = text.startsWith(u'/') ? fs::path("/") : folder;
  for (const QString& part : parts) {
    // A leading, doubled or trailing slash splits into an empty part; the first and last are
    // restored outside the loop.
    if (part.isEmpty()) continue;
    out /= part.contains(QChar::ReplacementCharacter) ? entry_read_as(out, part) : bytes_of(part);
  }
  if (text.endsWith(u'/')) out /= "";
  return out;
}
