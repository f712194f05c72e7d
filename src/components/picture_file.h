// Pictures to and from files through the program's own file access: a picture is written in
// one go in its file's place (never through a link there), and read only from a regular file
// of a size a layout's picture can have.
#pragma once

#include <QImage>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/own_files.h"

// Empty on success, else "cannot write NAME: reason".
std::string save_picture(const QImage& image, const std::filesystem::path& path,
                         const char* format = "BMP");

// The picture written under the first free name of the series in the folder, claimed as it is
// written (own_files::write_new): the file written, or nothing with `why` set ("cannot write
// FOLDER: reason").
std::optional<std::filesystem::path> save_new_picture(const QImage& image,
                                                      const std::filesystem::path& folder,
                                                      const own_files::Namer& names,
                                                      std::string& why, const char* format = "BMP");

// The picture in the file, of the format or any Qt reads when null. A null image when there is
// none, with `refusal` set ("cannot read NAME: reason") when something there was not read.
QImage load_picture(const std::filesystem::path& path, std::string& refusal,
                    const char* format = nullptr);
