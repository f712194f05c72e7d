/*
 * Parses Intel HEX text straight into memory, one record at a time, so bytes stored before a
 * failure stay there. One byte reader serves every field: it turns two digits into a value, adds
 * it to the record's sum and flags text that is not hex.
 */
#include "formats/intel_hex.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

#include "platform/file_util.h"

namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// Lower-case letters and EOF give -1 too, so a record cut short ends as kStopped, not kEndOfFile.
int hex_digit(int ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  return -1;
}

}  // namespace

HexResult load_intel_hex(std::array<uint8_t, 65536>& memory, const std::filesystem::path& file) {
  // The ROM list's own reading has told of anything there that is not a regular file.
  std::string refusal;
  const int fd = open_regular_file(file, O_RDONLY, refusal);
  if (fd < 0) return HexResult::kNotOpened;
  std::unique_ptr<std::FILE, FileCloser> f(::fdopen(fd, "rb"));
  // A failed fdopen leaves the descriptor open with no stream to own it, hence the explicit close.
  if (!f) {
    ::close(fd);
    return HexResult::kNotOpened;
  }
  uint8_t sum = 0;
  bool bad = false;
  auto byte = [&]() -> int {
    int hi = hex_digit(std::fgetc(f.get()));
    int lo = hex_digit(std::fgetc(f.get()));
    if (hi < 0 || lo < 0) {
      bad = true;
      return 0;
    }
    int v = (hi << 4) | lo;
    sum = static_cast<uint8_t>(sum + v);
    return v;
  };
  for (;;) {
    int ch;
    while ((ch = std::fgetc(f.get())) != ':')
      if (ch == EOF) return HexResult::kEndOfFile;
    sum = 0;
    int count = byte();
    int address = byte() << 8;
    address |= byte();
    int type = byte();
    if (bad) return HexResult::kStopped;
    if (type == 0) {
      for (int i = 0; i < count; ++i) {
        int v = byte();
        if (bad) return HexResult::kStopped;
        if (address + i <= 0xFFFF)
          memory[static_cast<size_t>(address + i)] = static_cast<uint8_t>(v);
      }
    } else if (type != 1) {
      return HexResult::kStopped;
    }
    // The checksum byte joins the sum, which must wrap to 0: for :0100000005FA, 0x01 + 0x05 + 0xFA
    // = 0x100.
    byte();
    if (bad || sum != 0) return HexResult::kStopped;
    if (type == 1) return HexResult::kEndRecord;
  }
}
