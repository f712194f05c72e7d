// A text file read word by word, as formatted text input reads it: the game file reader and the
// game manager's summary share it.
#pragma once

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Text between double quotes as WordReader::quoted reads it back: a quote inside is doubled.
inline std::string quoted_token(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    out += c;
    if (c == '"') out += '"';
  }
  return out + '"';
}

// The form of a name that WordReader::file_name reads back as the same text, on a line of its
// own after its keyword: bare when it can be, else quoted. Nothing for a name holding a line
// end, which no line can.
inline std::optional<std::string> name_token(std::string_view name) {
  if (name.find('\n') != std::string_view::npos) return std::nullopt;
  auto blank = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  // A word that opens with a quote reads as quoted text when another quote follows it.
  const bool bare = !name.empty() && std::none_of(name.begin(), name.end(), blank) &&
                    (name.front() != '"' || name.find('"', 1) == std::string_view::npos);
  return bare ? std::string(name) : quoted_token(name);
}

// Some editors open a UTF-8 file with a byte-order mark, and a file that passed through two of
// them has two: the text after them. Nothing when the text opens with part of a mark, whose
// bytes would otherwise run into the first word and hide it.
inline std::optional<std::string_view> after_byte_order_marks(std::string_view text) {
  constexpr std::string_view kMark = "\xEF\xBB\xBF";
  while (text.starts_with(kMark)) text.remove_prefix(kMark.size());
  auto continuation = [&text](std::size_t i) {
    return i < text.size() && (static_cast<uint8_t>(text[i]) & 0xC0) == 0x80;
  };
  const bool cut = text.starts_with(kMark.substr(0, 2)) || text.starts_with(kMark.substr(1)) ||
                   (text.starts_with(kMark.substr(0, 1)) && !continuation(1));
  if (cut) return std::nullopt;
  return text;
}

class WordReader {
 public:
  explicit WordReader(std::string_view text) : t_(text) {}

  bool done() {
    skip_space();
    return pos_ >= t_.size();
  }
  std::string_view word() {
    skip_space();
    std::size_t begin = pos_;
    while (pos_ < t_.size() && !space(t_[pos_])) ++pos_;
    return t_.substr(begin, pos_ - begin);
  }
  // A file name: a word, or the text between double quotes when it starts with one (names
  // with blanks are written that way, a quote inside them doubled).
  std::string file_name() {
    skip_space();
    if (pos_ < t_.size() && t_[pos_] == '"')
      if (auto q = quoted()) return *q;
    return std::string(word());
  }
  // A decimal number; when none stands here only the blanks before it are consumed.
  std::optional<int> number() {
    skip_space();
    std::size_t p = pos_;
    bool negative = false;
    if (p < t_.size() && (t_[p] == '+' || t_[p] == '-')) negative = t_[p++] == '-';
    std::size_t digits = p;
    while (p < t_.size() && t_[p] >= '0' && t_[p] <= '9') ++p;
    if (p == digits) return std::nullopt;
    pos_ = p;
    // Counts past the largest value stay at it rather than wrapping round.
    const int64_t limit = int64_t{INT32_MAX} + (negative ? 1 : 0);
    int64_t v = 0;
    auto [end, err] = std::from_chars(t_.data() + digits, t_.data() + p, v);
    if (err == std::errc::result_out_of_range || v > limit) v = limit;
    return static_cast<int>(negative ? -v : v);
  }
  // The rest of the line after its leading blanks, without the line end; the line feed is
  // consumed.
  std::string_view rest_of_line() {
    while (pos_ < t_.size() && (t_[pos_] == ' ' || t_[pos_] == '\t')) ++pos_;
    std::size_t begin = pos_;
    while (pos_ < t_.size() && t_[pos_] != '\n') ++pos_;
    std::string_view line = t_.substr(begin, pos_ - begin);
    if (pos_ < t_.size()) ++pos_;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
  }
  // The text between the next double quote of this line and the one that closes it, where
  // two quotes together stand for one; nothing (and the reader stays put) when the line holds
  // no such text.
  std::optional<std::string> quoted() {
    std::size_t p = pos_;
    while (p < t_.size() && t_[p] != '"' && t_[p] != '\n') ++p;
    if (p >= t_.size() || t_[p] != '"') return std::nullopt;
    std::string text;
    for (++p; p < t_.size() && t_[p] != '\n'; ++p) {
      if (t_[p] != '"') {
        text += t_[p];
      } else if (p + 1 < t_.size() && t_[p + 1] == '"') {
        text += '"';
        ++p;
      } else {
        pos_ = p + 1;
        return text;
      }
    }
    return std::nullopt;
  }

 private:
  static bool space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
  }
  void skip_space() {
    while (pos_ < t_.size() && space(t_[pos_])) ++pos_;
  }

  std::string_view t_;
  std::size_t pos_ = 0;
};
