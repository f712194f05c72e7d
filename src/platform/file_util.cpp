#include "platform/file_util.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>

namespace fs = std::filesystem;

std::optional<std::size_t> read_file_into(const fs::path& path, uint8_t* dst,
                                          std::size_t max_size) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return std::nullopt;
  std::size_t n = std::fread(dst, 1, max_size, f);
  std::fclose(f);
  return n;
}

std::optional<std::vector<uint8_t>> read_file(const fs::path& path, std::size_t max_size) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return std::nullopt;
  auto size = fs::file_size(path, ec);
  if (ec || size > max_size) return std::nullopt;
  std::vector<uint8_t> data(static_cast<std::size_t>(size));
  auto n = read_file_into(path, data.data(), data.size());
  if (!n) return std::nullopt;
  data.resize(*n);
  return data;
}

bool is_empty_file(const fs::path& path) {
  std::error_code ec;
  return fs::file_size(path, ec) == 0 && !ec;
}

std::string write_file_replacing(const fs::path& path, const void* data, std::size_t size) {
  fs::path dir = path.parent_path();
  if (dir.empty()) dir = ".";
  std::random_device rd;
  std::string tmp_name = ".";
  tmp_name += path.filename().string();
  tmp_name += ".tmp";
  tmp_name += std::to_string(rd());
  fs::path tmp = dir / tmp_name;
  std::FILE* f = std::fopen(tmp.c_str(), "wb");
  // The user asked for path: the name of the file beside it means nothing to them.
  if (!f) return "cannot write " + path.string() + ": " + std::strerror(errno);
  bool ok = std::fwrite(data, 1, size, f) == size;
  ok = (std::fflush(f) == 0) && ok;
  ok = (std::fclose(f) == 0) && ok;
  if (!ok) {
    std::string why = std::strerror(errno);
    std::remove(tmp.c_str());
    return "cannot write " + path.string() + ": " + why;
  }
  std::error_code ec;
  fs::rename(tmp, path, ec);
  if (ec) {
    std::remove(tmp.c_str());
    return "cannot replace " + path.string() + ": " + ec.message();
  }
  return {};
}

bool file_name_less(const std::string& a, const std::string& b) {
  std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    int ca = static_cast<unsigned char>(a[i]);
    int cb = static_cast<unsigned char>(b[i]);
    if (ca >= 'a' && ca <= 'z') ca -= 32;
    if (cb >= 'a' && cb <= 'z') cb -= 32;
    if (ca != cb) return ca < cb;
  }
  if (a.size() != b.size()) return a.size() < b.size();
  return a < b;
}

void sort_file_names(std::vector<std::string>& names) {
  std::stable_sort(names.begin(), names.end(), file_name_less);
}

fs::path resolve_in(const fs::path& folder, const std::string& name) {
  fs::path p(name);
  if (p.is_absolute()) return p;
  return folder / p;
}

std::string name_from(const fs::path& names_folder, const std::string& name,
                      const fs::path& folder) {
  // Kept word for word where nothing moves: ".." after a link is the link target's parent,
  // which only the system knows.
  if (!fs::path(name).is_absolute() && names_folder == folder) return name;
  const fs::path raw = resolve_in(names_folder, name);
  if (!folder.empty() && raw.is_absolute()) {
    auto [f, r] = std::mismatch(folder.begin(), folder.end(), raw.begin(), raw.end());
    if (f == folder.end() || (std::next(f) == folder.end() && f->empty())) {
      fs::path rest;
      for (; r != raw.end(); ++r) rest /= *r;
      if (!rest.empty()) return rest.string();
    }
  }
  const fs::path target = raw.lexically_normal();
  const fs::path base = folder.lexically_normal();
  if (!target.is_absolute() || !base.is_absolute()) return target.string();
  const fs::path rel = target.lexically_relative(base);
  if (rel.empty()) return target.string();
  std::ptrdiff_t ups = 0;
  for (const auto& part : rel)
    if (part == "..") ++ups;
  std::ptrdiff_t depth = 0;
  for (const auto& part : base.relative_path())
    if (!part.empty()) ++depth;
  // Climbing all the way to the root is the absolute name said the long way round.
  if (ups > 0 && ups >= depth) return target.string();
  return rel.string();
}
