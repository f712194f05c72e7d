// The sound ROM decoders (MSM6376 phrases, uPD7759, "SAMP" chunks, YMZ280B-style), the WAV
// export and the YMZ280B-style voice registers of the sound engine.
#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <unordered_map>

#include "platform/file_util.h"
#include "platform/views.h"
#include "sound/sample.h"

namespace {

constexpr std::size_t kMaxRomBytes = 64u << 20;

constexpr int16_t kOkiSteps[49] = {
    16,  17,  19,  21,  23,  25,  28,  31,  34,  37,  41,   45,   50,   55,   60,  66,  73,
    80,  88,  97,  107, 118, 130, 143, 157, 173, 190, 209,  230,  253,  279,  307, 337, 371,
    408, 449, 494, 544, 598, 658, 724, 796, 876, 963, 1060, 1166, 1282, 1408, 1552};
constexpr int kOkiIndexAdjust[8] = {-1, -1, -1, -1, 2, 4, 6, 8};

constexpr int16_t kUpdSteps[16][8] = {
    {0, 0, 1, 2, 3, 5, 7, 10},         {0, 1, 2, 3, 4, 6, 8, 13},
    {0, 1, 2, 4, 5, 7, 10, 15},        {0, 1, 3, 4, 6, 9, 13, 19},
    {0, 2, 3, 5, 8, 11, 15, 23},       {0, 2, 4, 7, 10, 14, 19, 29},
    {0, 3, 5, 8, 12, 16, 22, 33},      {1, 4, 7, 10, 15, 20, 29, 43},
    {1, 4, 8, 13, 18, 25, 35, 53},     {1, 6, 10, 16, 22, 31, 43, 64},
    {2, 7, 12, 19, 27, 37, 51, 76},    {2, 9, 16, 24, 34, 46, 64, 96},
    {3, 11, 19, 29, 41, 57, 79, 117},  {4, 13, 24, 36, 50, 69, 96, 143},
    {4, 16, 29, 44, 62, 85, 118, 175}, {6, 20, 36, 54, 76, 104, 144, 214}};
constexpr int kUpdRowChange[8] = {-1, -1, 0, 0, 1, 2, 2, 3};

constexpr int kYmzStepScale[8] = {230, 230, 230, 230, 307, 409, 512, 614};

// Decoding a whole ROM once gives two samples per byte. Table entries that overlap decode the
// same bytes again into copies of their own, so the total is held to a few times that.
constexpr std::size_t kDecodedSamplesPerRomByte = 8;
// Added to the per-byte share, so a small ROM still has room: 64 KB allows 524288 + 1048576 =
// 1572864 samples, unless the ceiling is lower.
constexpr std::size_t kDecodedSamplesFloor = 1u << 20;

// Running allowance of decoded samples for one load. A decoder asks fits first and calls spend for
// what it accepts; a refused sample still gets its slot, without sound, so that later samples keep
// their numbers.
class DecodeBudget {
 public:
  explicit DecodeBudget(std::size_t rom_bytes)
      : left_(std::min(kDecodedSamplesPerRomByte * rom_bytes + kDecodedSamplesFloor,
                       Sample::kDecodedSamplesCeiling)) {}
  // Whether samples more fit; the caller refuses its sample when not.
  bool fits(std::size_t samples) const { return samples <= left_; }
  std::size_t left() const { return left_; }
  void spend(std::size_t samples) { left_ -= std::min(samples, left_); }
  int refused = 0;

 private:
  std::size_t left_;
};

std::string refusal(const char* what, int refused) {
  return std::to_string(refused) + " " + what + " refused: the decoded samples would pass " +
         std::to_string(kDecodedSamplesPerRomByte) + " per ROM byte or " +
         std::to_string(Sample::kDecodedSamplesCeiling) + " in all";
}

// The files in case-blind order, one after the other.
std::vector<uint8_t> load_image(std::vector<std::string>& files) {
  sort_file_names(files);
  std::vector<uint8_t> image;
  for (const std::string& name : files) {
    std::string refusal;
    auto data = read_file(name, kMaxRomBytes, &refusal);
    if (!data && !refusal.empty()) throw std::runtime_error(refusal);
    if (!data) throw std::runtime_error("Cannot open file \"" + name + "\".");
    if (image.size() + data->size() > kMaxRomBytes)
      throw std::runtime_error("cannot read " + name + ": the sound ROMs together are " +
                               larger_than(kMaxRomBytes));
    // One file is the image as it was read: no second copy of up to 64 MB.
    if (image.empty())
      image = std::move(*data);
    else
      image.insert(image.end(), data->begin(), data->end());
  }
  return image;
}

uint32_t be16(const std::vector<uint8_t>& v, std::size_t at) {
  return static_cast<uint32_t>(v[at] << 8 | v[at + 1]);
}
uint32_t be24(const std::vector<uint8_t>& v, std::size_t at) {
  return static_cast<uint32_t>(v[at] << 16 | v[at + 1] << 8 | v[at + 2]);
}
uint32_t be32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
         static_cast<uint32_t>(p[2]) << 8 | p[3];
}

// Saturates instead of wrapping: 2048 * 16 = 32768 becomes 32767.
int16_t to16(int32_t v) {
  return static_cast<int16_t>(std::clamp(v, -32768, 32767));
}

// An MSM6376 phrase's chain of blocks (a length byte, then that many data bytes, up to a zero
// length) as far as a walk of at most `most` bytes finds it.
struct PhraseWalk {
  std::size_t end = 0;  // past its last block
  std::size_t data_bytes = 0;
  bool cut = false;    // runs past the end of the ROM
  bool whole = false;  // false: longer than the walk could go
};

// Reads only the length bytes and hops over the data. The bytes 02 AA BB 00 give data_bytes 2 and
// end at start + 4, the end mark included. The limit is tested between blocks, so a walk may pass
// it by one block.
PhraseWalk walk_phrase(const std::vector<uint8_t>& image, std::size_t start, std::size_t most) {
  const std::size_t size = image.size();
  PhraseWalk w;
  std::size_t p = start;
  for (;;) {
    if (p - start > most) break;
    // The ROM ended where a length byte was due. The phrase is damaged, but its extent is now
    // known, so it counts as whole and is still decoded.
    if (p >= size) {
      w.cut = true;
      w.whole = true;
      break;
    }
    std::size_t n = image[p++] & 0x7F;
    if (n == 0) {
      w.whole = true;
      break;
    }
    if (n > size - p) {
      n = size - p;
      w.cut = true;
      w.whole = true;
    }
    w.data_bytes += n;
    p += n;
    if (w.cut) break;
  }
  w.end = p;
  return w;
}

}  // namespace

int16_t Sample::oki_decode(int nibble) {
  return oki_step(oki_, nibble);
}

// Moves the signal by step/8, plus step/4, step/2 and step for bits 0, 1 and 2, each division
// truncated on its own; bit 3 makes it a fall. From signal 0 and index 0 (step 16), nibble 7 adds
// 2 + 4 + 8 + 16 = 30 and raises the index by 8, so the next nibble works with step 34.
int16_t Sample::oki_step(OkiState& st, int nibble) {
  int step = kOkiSteps[st.step];
  int diff = step / 8;
  if (nibble & 1) diff += step / 4;
  if (nibble & 2) diff += step / 2;
  if (nibble & 4) diff += step;
  if (nibble & 8) diff = -diff;
  st.signal = static_cast<int16_t>(std::clamp(st.signal + diff, -2048, 2048));
  st.step = static_cast<int16_t>(std::clamp(st.step + kOkiIndexAdjust[nibble & 7], 0, 48));
  return st.signal;
}

int16_t Sample::upd_decode(int nibble) {
  return upd_step(upd_, nibble);
}

// The nibble picks a column in the current row, then the row moves for the next call. From row 0
// and accumulator 0, nibble 15 subtracts 10, goes to row 3 and returns -10 * 128 = -1280. The
// accumulator's limit of 255 keeps the output within 32640, so the cast loses nothing.
int16_t Sample::upd_step(UpdState& st, int nibble) {
  nibble &= 15;
  int delta = nibble < 8 ? kUpdSteps[st.step][nibble] : -kUpdSteps[st.step][nibble - 8];
  st.step = std::clamp(st.step + kUpdRowChange[nibble & 7], 0, 15);
  st.accumulator = std::clamp(st.accumulator + delta, -255, 255);
  st.output = st.accumulator * 128;
  return static_cast<int16_t>(st.output);
}

// Adds step * d / 8, where d is an odd number from 1 to 15, negated by bit 3. From signal 0 and
// step 127, nibble 7 adds 127 * 15 / 8 = 238 and the step becomes 127 * 614 / 256 = 304. Nibble 0
// would add 15, and its new step of 114 is lifted back to 127.
int16_t Sample::ymz_decode(int nibble, YmzState& s) {
  int d = 2 * (nibble & 7) + 1;
  if (nibble & 8) d = -d;
  s.signal = std::clamp(s.signal + s.step * d / 8, -32768, 32767);
  s.step = std::clamp((s.step * kYmzStepScale[nibble & 7]) >> 8, 127, 0x6000);
  return static_cast<int16_t>(s.signal);
}

// The old ROM image is freed before the new one is read, so the two need not fit in memory
// together. If the decode throws, the slots keep their former samples but sound_rom_ is already
// empty.
void Sample::load_oki_samples(std::vector<std::string> files, int level, int default_rate) {
  if (files.empty()) return;
  drop_sound_rom();
  install_decoded(decode_oki_samples(std::move(files), level, default_rate));
}

// Works on its arguments and locals and leaves storing to install_decoded, so an unreadable file
// throws before any slot has changed. The ROM opens with 120 four-byte entries, one per slot; an
// entry without a usable address still yields a slot, empty except for slot 0.
Sample::DecodedRom Sample::decode_oki_samples(std::vector<std::string> files, int level,
                                              int default_rate) {
  DecodedRom out;
  if (files.empty()) return out;
  OkiState oki;
  std::vector<uint8_t> image = load_image(files);
  const std::size_t size = image.size();
  int damaged = 0;
  DecodeBudget budget(size);
  // Each block read is a cache miss, and 120 entries into one long run would walk it 120
  // times (seconds for 64 MB): the walks together cover the ROM twice at most, and entries
  // sharing a start walk once.
  std::size_t walk_left = 2 * size;
  std::unordered_map<uint32_t, PhraseWalk> walks;
  for (int i = 0; i < 120; ++i) {
    std::vector<int16_t> pcm;
    int rate = default_rate;
    std::size_t used = 0;
    std::size_t entry = 4 * static_cast<std::size_t>(i);
    uint32_t start = 0;
    // Three of an entry's four bytes are read. The top two bits of the first choose 16000, 12000,
    // 8000 or 4000 Hz, and the low 21 bits of all three are the address: 80 01 E0 gives 8000 Hz
    // and start 0x1E0.
    if (entry + 3 <= size) {
      uint8_t b0 = image[entry];
      rate = (16 - ((b0 & 0xC0) >> 4)) * 1000;
      start = be24(image, entry) & 0x1FFFFF;
    }
    if (start > 0 && start < size) {
      // The block headers alone give the phrase's length, so a refused phrase costs no
      // decoding; a walk stops once the phrase could not fit anyway.
      auto [known, fresh] = walks.try_emplace(start);
      if (fresh) {
        // A phrase that fits decodes to 2 samples per data byte, and its blocks take at most
        // 2 bytes of ROM per data byte (one-byte blocks), plus its end mark.
        const std::size_t most = std::min(walk_left, budget.left() + 2);
        known->second = walk_phrase(image, start, most);
        walk_left -= std::min(walk_left, known->second.end - start);
      }
      const PhraseWalk& w = known->second;
      const std::size_t p = w.end;
      // A walk that stopped at its limit is refused too, as the phrase's length is unknown. That
      // result can be reused for later entries because both allowances only shrink.
      if (w.whole && budget.fits(2 * w.data_bytes)) {
        used = p - start;
        if (w.cut) ++damaged;
        pcm.reserve(2 * w.data_bytes);
        oki = {};
        for (std::size_t q = start; q < p;) {
          const std::size_t header = image[q++] & 0x7F;
          const std::size_t n = std::min(header, p - q);
          for (std::size_t k = 0; k < n; ++k) {
            uint8_t b = image[q++];
            pcm.push_back(to16(oki_step(oki, b >> 4) * level));
            pcm.push_back(to16(oki_step(oki, b & 15) * level));
          }
          if (n == 0) break;
        }
        budget.spend(pcm.size());
      } else {
        ++budget.refused;
      }
    } else if (i == 0) {
      pcm.assign(4, 0);  // the chip's stop code must exist
    }
    // Measured before the move below empties pcm. The slot's length counts bytes of decoded sound,
    // while its size here is the ROM bytes the phrase takes up, length bytes and end mark
    // included.
    auto bytes = static_cast<int32_t>(pcm.size() * 2);
    out.slots.push_back({i, std::move(pcm), rate, bytes, static_cast<int32_t>(used)});
  }
  out.keeps_rom = true;
  out.rom = std::move(image);
  if (damaged > 0)
    out.notes.push_back("Sound ROM: " + std::to_string(damaged) +
                        " phrases run past the end of the ROM");
  if (budget.refused > 0) out.notes.push_back("Sound ROM: " + refusal("phrases", budget.refused));
  return out;
}

void Sample::drop_sound_rom() {
  std::lock_guard<std::mutex> l(m_);
  std::vector<uint8_t>().swap(sound_rom_);
}

bool Sample::is_upd7759_bank(const uint8_t* p, std::size_t size) {
  return size >= 5 &&
         (p[1] | p[2] << 8 | p[3] << 16 | static_cast<uint32_t>(p[4]) << 24) == 0x5569A55A;
}

void Sample::load_upd7759_samples(std::vector<std::string> files, int level, int rate) {
  if (files.empty()) return;
  install_decoded(decode_upd7759_samples(std::move(files), level, rate));
}

// Goes through up to four banks of 0x20000 bytes, stopping at the first without the header or with
// a last index of 0. After the index byte and four header bytes come two-byte entries, each half
// the sample's offset within its bank. Slots count from 1 across the banks, and upd_slot later
// turns a bank and index into the slot.
Sample::DecodedRom Sample::decode_upd7759_samples(std::vector<std::string> files, int level,
                                                  int rate) {
  DecodedRom out;
  if (files.empty()) return out;
  const std::vector<uint8_t> image = load_image(files);
  const std::size_t size = image.size();
  int slot = 1;
  int damaged = 0, dropped = 0;
  DecodeBudget budget(size);
  UpdState upd;
  out.sets_upd_map = true;
  for (int k = 0; k < 4; ++k) {
    std::size_t base = static_cast<std::size_t>(k) * 0x20000;
    if (base >= size || !is_upd7759_bank(image.data() + base, size - base)) break;
    int last = image[base];
    if (last == 0) break;
    for (int j = 0; j <= last; ++j) {
      std::size_t at = base + 5 + 2 * static_cast<std::size_t>(j);
      // An entry other than the last also needs the one after it, because a sample ends where the
      // next begins; the last runs to the end of its bank.
      if (at + 2 > size || (j < last && at + 4 > size)) {
        ++damaged;
        break;
      }
      std::size_t start = base + 2 * be16(image, at);
      std::size_t end = j < last ? base + 2 * be16(image, at + 2) : base + 0x20000;
      if (end > size) {
        end = size;
        ++damaged;
      }
      std::vector<int16_t> pcm;
      int r = rate;
      upd = UpdState{};
      // At most two samples per byte of its range.
      const bool refused = slot < kSlots && end > start && !budget.fits(2 * (end - start));
      // With end set to start the loop below is skipped, and the sample keeps its slot so that the
      // numbers after it do not shift.
      if (refused) {
        ++budget.refused;
        end = start;
      }
      std::size_t p = start + 1;
      auto byte = [&](int& out) {
        if (p >= size) return false;
        out = image[p++];
        return true;
      };
      // Each round is one block. The top two bits of its header byte decide: 01 means 256 nibbles,
      // 10 means the next byte plus one, 11 ends the sample. Up to two 00 bytes are skipped before
      // a header; a third ends the sample.
      while (p < end) {
        int e = 0;
        if (!byte(e)) break;
        int skipped = 0;
        while ((e & 0xC0) == 0 && skipped < 2 && byte(e)) ++skipped;
        if ((e & 0xC0) == 0xC0 || (e & 0xC0) == 0) break;
        // With a rate of 0 from the caller, the first block's header sets it for the whole sample:
        // 0x53 gives 160000 / (19 + 1) = 8000.
        if (r == 0) r = 160000 / ((e & 0x1F) + 1);
        int nibbles = 256;
        if (e & 0x80) {
          int c = 0;
          if (!byte(c)) break;
          nibbles = c + 1;
        }
        int b = 0;
        bool ok = true;
        // High nibble first, with a new byte for each even t; an odd count leaves the last low
        // nibble unused.
        for (int t = 0; t < nibbles && ok; ++t) {
          if ((t & 1) == 0) ok = byte(b);
          if (ok) pcm.push_back(upd_step(upd, (t & 1) ? b & 15 : b >> 4));
        }
        if (!ok) break;
      }
      if (slot < kSlots) {
        out.upd_map[static_cast<std::size_t>(k)][static_cast<std::size_t>(j)] =
            static_cast<uint8_t>(slot);
        auto bytes = static_cast<int32_t>(pcm.size() * 2);
        budget.spend(pcm.size());
        out.slots.push_back({slot, std::move(pcm), r, bytes, bytes});
      } else {
        ++dropped;
      }
      ++slot;
    }
  }
  if (damaged > 0) out.notes.push_back("uPD7759 ROM: sample table runs past the end of the ROM");
  if (dropped > 0)
    out.notes.push_back("uPD7759 ROM: " + std::to_string(dropped) +
                        " samples beyond slot 199 dropped");
  if (budget.refused > 0) out.notes.push_back("uPD7759 ROM: " + refusal("samples", budget.refused));
  return out;
}

// Searches byte by byte for SAMP tags and installs each chunk as it is found. Behind the tag come
// a two-byte 1 in either byte order, a four-byte nibble count, a two-byte rate, and data from
// offset 16. Returns the number of slots filled.
int Sample::load_samp_samples(const uint8_t* image, std::size_t size) {
  {
    std::lock_guard<std::mutex> l(m_);
    // Set to 0 first and raised only once a slot is installed and its offset stored, so the count
    // does not cover slots still to be replaced.
    samp_count_ = 0;
  }
  if (!image) return 0;
  int slot = 0;
  int cut = 0, dropped = 0;
  for (std::size_t p = 0; p + 16 <= size;) {
    bool version =
        (image[p + 4] == 1 && image[p + 5] == 0) || (image[p + 4] == 0 && image[p + 5] == 1);
    if (std::memcmp(image + p, "SAMP", 4) != 0 || !version) {
      ++p;
      continue;
    }
    uint64_t n = be32(image + p + 6);
    int rate = static_cast<int>(image[p + 10] << 8 | image[p + 11]);
    std::size_t data = p + 16;
    uint64_t bytes = n / 2;
    // Clipped before pcm is sized, so a false length cannot ask for more memory than the image
    // accounts for.
    if (data + bytes > size) {
      bytes = size - data;
      n = 2 * bytes;
      ++cut;
    }
    if (slot >= kSlots) {
      ++dropped;
    } else {
      // An odd nibble count leaves one silent sample: with n = 5, two bytes decode into four
      // samples and the fifth stays 0.
      std::vector<int16_t> pcm(static_cast<std::size_t>(n), 0);
      oki_reset();
      for (uint64_t i = 0; i < bytes; ++i) {
        uint8_t b = image[data + i];
        pcm[2 * i] = to16(oki_decode(b >> 4) * 8);
        pcm[2 * i + 1] = to16(oki_decode(b & 15) * 8);
      }
      auto len = static_cast<int32_t>(pcm.size() * 2);
      // Called without m_, which is not recursive; the lock is taken afterwards, for the offset
      // and count.
      install(slot, std::move(pcm), rate, len, len);
      std::lock_guard<std::mutex> l(m_);
      samp_offsets_[static_cast<std::size_t>(slot)] = static_cast<int32_t>(data);
      samp_count_ = slot + 1;
      ++slot;
    }
    // The search resumes 15 bytes before the end of this chunk's data; the + 1 moves it on even
    // when the chunk holds none. After a clipped chunk p is size - 15, which ends the loop.
    p += static_cast<std::size_t>(bytes) + 1;
  }
  if (cut > 0) log("SAMP: a sample runs past the end of the ROM image", log_category::kMisc);
  if (dropped > 0)
    log("SAMP: " + std::to_string(dropped) + " samples beyond slot 199 dropped",
        log_category::kMisc);
  return slot;
}

void Sample::load_ymz_samples(std::vector<std::string> files) {
  if (files.empty()) return;
  drop_sound_rom();
  install_decoded(decode_ymz_samples(std::move(files)));
}

// The first four bytes plus 53 give the table's position, and its 18-byte entries fill slots 1 to
// 128 at most. With 16 in those four bytes, slot 1's entry is at 69 and slot 2's at 87.
Sample::DecodedRom Sample::decode_ymz_samples(std::vector<std::string> files) {
  DecodedRom out;
  if (files.empty()) return out;
  std::vector<uint8_t> image = load_image(files);
  const std::size_t size = image.size();
  int damaged = 0;
  DecodeBudget budget(size);
  if (size >= 4) {
    std::size_t table = static_cast<std::size_t>(be32(image.data())) + 53;
    for (int i = 1; i <= 128; ++i) {
      std::size_t e = table + 18 * static_cast<std::size_t>(i - 1);
      if (table < 53 || e + 18 > size) {
        ++damaged;
        break;
      }
      uint32_t start = be24(image, e);
      uint32_t end = be24(image, e + 12);
      uint32_t f = be24(image, e + 15);
      // The middle of the entry's last three bytes is the rate in thousands: 8 gives 8000. A last
      // byte other than 0 marks the final entry, which is still stored.
      int rate = static_cast<int>((f >> 8) & 0xFF) * 1000;
      uint32_t len = 0;
      if (start < end && end <= size) {
        len = end - start;
      } else if (start != end) {
        ++damaged;
      }
      if (!budget.fits(2 * static_cast<std::size_t>(len))) {
        ++budget.refused;
        len = 0;
      }
      budget.spend(2 * static_cast<std::size_t>(len));
      std::vector<int16_t> pcm;
      pcm.reserve(2 * static_cast<std::size_t>(len));
      YmzState st;
      for (uint32_t k = 0; k < len; ++k) {
        uint8_t b = image[start + k];
        pcm.push_back(ymz_decode(b >> 4, st));
        pcm.push_back(ymz_decode(b & 15, st));
      }
      // A byte address; ymz_key_on halves the voice's nibble address before it compares the two.
      out.ymz.push_back({i, static_cast<int32_t>(start), rate});
      out.slots.push_back(
          {i, std::move(pcm), rate, static_cast<int32_t>(2 * len), static_cast<int32_t>(2 * len)});
      if (f & 0xFF) break;
    }
  }
  out.keeps_rom = true;
  out.rom = std::move(image);
  if (damaged > 0) out.notes.push_back("YMZ sound ROM: damaged sample table");
  if (budget.refused > 0)
    out.notes.push_back("YMZ sound ROM: " + refusal("samples", budget.refused));
  return out;
}

// Publishes a finished decode: lookup tables, then slots, then the ROM image, and the notes last.
// m_ is held for the tables and the image but not across install or log.
void Sample::install_decoded(DecodedRom rom) {
  {
    std::lock_guard<std::mutex> l(m_);
    if (rom.sets_upd_map) upd_sample_map_ = rom.upd_map;
    for (const YmzEntry& y : rom.ymz) {
      ymz_start_table_[static_cast<std::size_t>(y.slot)] = y.start;
      ymz_rates_[static_cast<std::size_t>(y.slot)] = y.rate;
    }
  }
  for (DecodedSlot& s : rom.slots) install(s.slot, std::move(s.pcm), s.rate, s.length, s.size);
  if (rom.keeps_rom) {
    std::lock_guard<std::mutex> l(m_);
    sound_rom_ = std::move(rom.rom);
  }
  for (const std::string& note : rom.notes) log(note, log_category::kMisc);
}

// The file is built in memory under the lock and written after its release, so disk access does
// not hold up other users of m_. The header takes 44 bytes, and the RIFF size leaves out the first
// 8: 100 samples give 200 data bytes, a RIFF size of 236 and a file of 244. An empty slot gives
// the header alone.
std::string Sample::save_wav(int slot, const std::filesystem::path& file_name) {
  std::vector<uint8_t> out;
  {
    std::lock_guard<std::mutex> l(m_);
    if (slot < 0 || slot >= kSlots) return "no such sample";
    const Slot& s = slots_[static_cast<std::size_t>(slot)];
    auto put32 = [&](uint32_t v) {
      for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    auto put16 = [&](uint32_t v) {
      out.push_back(static_cast<uint8_t>(v));
      out.push_back(static_cast<uint8_t>(v >> 8));
    };
    auto tag = [&](const char* t) { out.insert(out.end(), t, t + 4); };
    auto bytes = static_cast<uint32_t>(s.pcm.size() * 2);
    tag("RIFF");
    put32(bytes + 36);
    tag("WAVE");
    tag("fmt ");
    put32(16);
    put16(1);
    put16(1);
    put32(static_cast<uint32_t>(s.rate));
    put32(static_cast<uint32_t>(s.rate) * 2);
    put16(2);
    put16(16);
    tag("data");
    put32(bytes);
    for (int16_t v : s.pcm) put16(static_cast<uint16_t>(v));
  }
  return write_file_replacing(file_name, out.data(), out.size());
}

uint8_t Sample::upd_slot(int bank, int j) const {
  if (bank < 0 || bank > 3 || j < 0 || j > 255) return 0;
  std::lock_guard<std::mutex> l(m_);
  return upd_sample_map_[static_cast<std::size_t>(bank)][static_cast<std::size_t>(j)];
}

// Leaves ymz_key_enable and the voices' key, frequency, level, pan and address values as they are.
void Sample::ymz_reset() {
  ymz_register_select = 0;
  ymz_rom_address = 0;
  for (int v = 0; v < kVoices; ++v) {
    ymz_key_off(v);
    ymz_voices[static_cast<std::size_t>(v)].slot = 0;
    ymz_voices[static_cast<std::size_t>(v)].loop = 0;
  }
}

// Below 0x80 the selected register holds the voice in bits 2 to 4 and the function in the others:
// 0x2D is voice 3, function 0x21, the top byte of loop_start. ymz_key_on and ymz_key_off lock m_
// themselves, so it must not be held when they are called; the level and pan cases lock just for
// the buffer.
void Sample::ymz_write(uint8_t data) {
  const int reg = ymz_register_select;
  if (reg < 0x80) {
    const int v = (reg >> 2) & 7;
    YmzVoice& voice = ymz_voices[static_cast<std::size_t>(v)];
    int32_t* addresses[4] = {&voice.start, &voice.loop_start, &voice.loop_end, &voice.end};
    const int function = reg & 0xE3;
    switch (function) {
      case 0x00:
        voice.frequency = (voice.frequency & 0x100) | data;
        break;
      case 0x01: {
        voice.frequency = (voice.frequency & 0xFF) | ((data & 1) << 8);
        voice.loop = (data >> 4) & 1;
        voice.mode = (data >> 5) & 3;
        int key = (data >> 7) & 1;
        int was = voice.key;
        // Stored even while ymz_key_enable is off, so that a later write to 0xFF can start a
        // looping voice. Here only a change of the bit acts, and the loop bit of this same write
        // decides whether a release stops the voice: a looping one plays on.
        voice.key = key;
        if (!was && key && ymz_key_enable) {
          voice.busy = 1;
          ymz_key_on(v);
        } else if (was && !key && !voice.loop) {
          voice.busy = 0;
          ymz_key_off(v);
        }
        break;
      }
      case 0x02: {
        voice.level = data;
        std::lock_guard<std::mutex> l(m_);
        if (auto& b = voice_buffers_[static_cast<std::size_t>(v)]) b->SetVolume((data - 255) * 2);
        break;
      }
      case 0x03: {
        // Pan 8 is the centre: 8 * 1200 - 9600 = 0, while 0 gives -9600 and 15 gives 8400.
        voice.pan = data & 0x0F;
        std::lock_guard<std::mutex> l(m_);
        if (auto& b = voice_buffers_[static_cast<std::size_t>(v)])
          b->SetPan(voice.pan * 1200 - 9600);
        break;
      }
      case 0x20:
      case 0x21:
      case 0x22:
      case 0x23:
      case 0x40:
      case 0x41:
      case 0x42:
      case 0x43:
      case 0x60:
      case 0x61:
      case 0x62:
      case 0x63: {
        // Bits 24-17, 16-9 or 8-1 of a nibble address (bit 0 stays 0).
        const int shift = 17 - 8 * ((function >> 5) - 1);
        // Only the eight bits being written are replaced. Writes of 01, 02 and 03 build the nibble
        // address 0x020406, which is byte 0x010203.
        int32_t& a = *addresses[function & 3];
        a = (a & 0x1FFFFFE & ~(0xFF << shift)) | (data << shift);
        break;
      }
      default:
        break;
    }
    return;
  }
  switch (reg) {
    case 0x84:
      ymz_rom_address = (ymz_rom_address & 0x00FFFF) | (data << 16);
      break;
    case 0x85:
      ymz_rom_address = (ymz_rom_address & 0xFF00FF) | (data << 8);
      break;
    case 0x86:
      ymz_rom_address = (ymz_rom_address & 0xFFFF00) | data;
      break;
    case 0xFF: {
      int enable = (data >> 7) & 1;
      if (ymz_key_enable && !enable) {
        for (int v = 0; v < kVoices; ++v) {
          ymz_voices[static_cast<std::size_t>(v)].busy = 0;
          ymz_key_off(v);
        }
      } else if (!ymz_key_enable && enable) {
        for (int v = 0; v < kVoices; ++v) {
          YmzVoice& voice = ymz_voices[static_cast<std::size_t>(v)];
          if (voice.key && voice.loop) {
            voice.busy = 1;
            ymz_key_on(v);
          }
        }
      }
      ymz_key_enable = enable;
      break;
    }
    default:
      break;
  }
}

// Looks for the lowest slot whose table start equals the voice's byte address and plays it from
// the beginning. A start of 0 matches nothing, and without a match the voice's slot and buffer
// stay as they were.
void Sample::ymz_key_on(int v) {
  if (v < 0 || v >= kVoices) return;
  YmzVoice& voice = ymz_voices[static_cast<std::size_t>(v)];
  bool failed = false;
  {
    std::lock_guard<std::mutex> l(m_);
    int found = -1;
    for (int s = 0; s < kSlots && voice.start != 0; ++s) {
      if (ymz_start_table_[static_cast<std::size_t>(s)] == voice.start >> 1) {
        found = s;
        break;
      }
    }
    if (found < 0) return;
    voice.slot = found;
    voice_from_slot_locked(v, found);
    auto& b = voice_buffers_[static_cast<std::size_t>(v)];
    if (b) {
      // Pan and volume come before Play so that the first sound already has them; Stop and the
      // rewind make a voice still playing start over.
      b->SetPan(stereo_pan ? voice.pan * 1200 - 9600 : 0);
      b->SetVolume((voice.level - 255) * 2);
      b->Stop();
      b->SetCurrentPosition(0);
      b->Play(voice.loop != 0);
    } else {
      failed = true;
    }
  }
  if (failed) log("Failed to duplicate buffer -1", log_category::kPic);
}

void Sample::ymz_key_off(int v) {
  if (v < 0 || v >= kVoices) return;
  ymz_voices[static_cast<std::size_t>(v)].busy = 0;
  std::lock_guard<std::mutex> l(m_);
  if (auto& b = voice_buffers_[static_cast<std::size_t>(v)]) b->Stop();
}

// One bit per voice whose sound has ended by itself. Reading clears busy, so each end is reported
// once; ymz_key_off clears it too, so a stopped voice is not reported.
uint8_t Sample::ymz_status() {
  uint8_t result = 0;
  std::lock_guard<std::mutex> l(m_);
  for (int v = 0; v < kVoices; ++v) {
    YmzVoice& voice = ymz_voices[static_cast<std::size_t>(v)];
    auto& b = voice_buffers_[static_cast<std::size_t>(v)];
    if (b && voice.busy && !(b->GetStatus() & SoundBuffer::kStatusPlaying)) {
      result |= static_cast<uint8_t>(1 << v);
      voice.busy = 0;
    }
  }
  return result;
}

// Past the end of the ROM it returns 0, but the address still moves on, wrapping from 0xFFFFFF to
// 0.
uint8_t Sample::ymz_read_rom() {
  uint8_t b = 0;
  {
    std::lock_guard<std::mutex> l(m_);
    auto a = static_cast<std::size_t>(ymz_rom_address & 0xFFFFFF);
    if (a < sound_rom_.size()) b = sound_rom_[a];
  }
  ymz_rom_address = (ymz_rom_address + 1) & 0xFFFFFF;
  return b;
}
