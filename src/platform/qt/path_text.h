// File names between Qt and the file calls. A name is bytes; Qt 6 reads them as UTF-8, so bytes
// of another encoding (a Latin-1 "é") read as U+FFFD, and no conversion of that text gives them
// back. Every path that Qt shows or opens goes through path_text, and every name that Qt gives
// (a dialog's choice, a field's text) reaches a file call through file_path: nowhere else does
// a QString become a path.
#pragma once

#include <QString>
#include <filesystem>

// The text Qt shows and opens for a path (QFile::decodeName of its bytes).
QString path_text(const std::filesystem::path& path);

// Whether path_text gives the path's bytes back (file_path(path_text(p)) == p without a look
// at the disk).
bool text_keeps(const std::filesystem::path& path);

// The bytes of a name Qt gives (QFile::encodeName). A part of it that holds U+FFFD, which
// Qt read from bytes it could not, is the one entry of its folder whose name Qt reads so,
// where there is exactly one; otherwise it stays as encoded.
std::filesystem::path file_path(const QString& text);

// The same for a name relative to `folder` (an absolute one stands on its own).
std::filesystem::path file_path(const std::filesystem::path& folder, const QString& text);
