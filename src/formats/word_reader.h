// A text file read word by word, as formatted text input reads it: the game file reader and the
// game manager's summary share it.
#pragma once

#include <charconv>
#include <cstdint>
#include <optional>
#include <string_view>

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
  // with blanks are written that way).
  std::string_view file_name() {
    skip_space();
    if (pos_ < t_.size() && t_[pos_] == '"')
      if (auto q = quoted()) return *q;
    return word();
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
  // The text between the next two double quotes of this line; nothing (and the reader stays
  // put) when the line holds no such pair.
  std::optional<std::string_view> quoted() {
    std::size_t open = pos_;
    while (open < t_.size() && t_[open] != '"' && t_[open] != '\n') ++open;
    if (open >= t_.size() || t_[open] != '"') return std::nullopt;
    std::size_t close = open + 1;
    while (close < t_.size() && t_[close] != '"' && t_[close] != '\n') ++close;
    if (close >= t_.size() || t_[close] != '"') return std::nullopt;
    pos_ = close + 1;
    return t_.substr(open + 1, close - open - 1);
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
