#include "container/ppm_coder.h"

#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>
#include <utility>

namespace {

constexpr uint32_t kUnitSize = 12;
constexpr int kIndexCount = 38;
constexpr int kMaxFreq = 124;
constexpr int kIntervalBits = 7;
constexpr int kPeriodBits = 7;
constexpr int kTotalBits = kIntervalBits + kPeriodBits;
constexpr uint32_t kBinScale = 1u << kTotalBits;
constexpr uint32_t kInterval = 1u << kIntervalBits;
constexpr uint32_t kTop = 1u << 24;
constexpr uint32_t kBottom = 1u << 15;
constexpr int kVariantCode = 'G' - 'A';
constexpr int kMaxMemoryMb = 256;
constexpr int kMaxOrder = 16;
// The chain of contexts a successor walk collects is one per order; the bound only guards
// against a damaged model.
constexpr int kMaxChain = 256;
// Units kept back at the bottom of the pool until the rest runs out (128 blocks of 128).
constexpr uint32_t kReserveBlocks = 128;
constexpr uint32_t kReserveBlockUnits = 128;

constexpr uint16_t kEscapeInit[16] = {0x3CDD, 0x1F3F, 0x59BF, 0x48F3, 0x5FFB, 0x5545,
                                      0x63D1, 0x5D9D, 0x64A1, 0x5ABC, 0x6632, 0x6051,
                                      0x68F6, 0x549B, 0x6BCA, 0x3AB0};
constexpr uint8_t kEscapeExponent[16] = {25, 14, 9, 7, 5, 5, 4, 4, 4, 3, 3, 3, 2, 2, 2, 2};

// Records are little-endian whatever the host.
inline uint32_t load16(const uint8_t* p) {
  if constexpr (std::endian::native == std::endian::little) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
  }
  return p[0] | (p[1] << 8);
}
inline uint32_t load32(const uint8_t* p) {
  if constexpr (std::endian::native == std::endian::little) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
  }
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline void store16(uint8_t* p, uint32_t v) {
  if constexpr (std::endian::native == std::endian::little) {
    auto w = static_cast<uint16_t>(v);
    std::memcpy(p, &w, 2);
  } else {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
  }
}
inline void store32(uint8_t* p, uint32_t v) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(p, &v, 4);
  } else {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
  }
}

struct Tables {
  std::array<uint8_t, kIndexCount> index_units{};  // size class -> units
  std::array<uint8_t, 128> units_index{};          // units - 1 -> smallest class that holds them
  std::array<uint8_t, 256> binary_column{};        // suffix symbol count - 1 -> column
  std::array<uint8_t, 256> escape_class{};         // unmasked symbols - 1 -> escape class

  constexpr Tables() {
    int i = 0;
    for (int k = 0; k < 4; ++k) index_units[i++] = static_cast<uint8_t>(1 + k);
    for (int k = 0; k < 4; ++k) index_units[i++] = static_cast<uint8_t>(6 + 2 * k);
    for (int k = 0; k < 4; ++k) index_units[i++] = static_cast<uint8_t>(15 + 3 * k);
    while (i < kIndexCount) {
      index_units[i] = static_cast<uint8_t>(28 + 4 * (i - 12));
      ++i;
    }
    for (int k = 0, c = 0; k < 128; ++k) {
      if (index_units[c] < k + 1) ++c;
      units_index[k] = static_cast<uint8_t>(c);
    }
    for (int n = 0; n < 256; ++n) {
      binary_column[n] = static_cast<uint8_t>(n < 6 ? 2 * n : n < 50 ? 12 : 14);
      escape_class[n] = static_cast<uint8_t>(n < 4    ? n
                                             : n < 12 ? (n >> 1) + 2
                                             : n < 44 ? (n >> 2) + 5
                                                      : ((n - 44) >> 3) + 16);
    }
  }
};
constexpr Tables kTables;

// Secondary escape estimation: an adaptive mean of the escape frequency.
struct See {
  uint16_t sum = 0;
  uint8_t shift = 0;
  uint8_t count = 0;

  uint32_t mean() {
    uint32_t r = sum >> shift;
    sum = static_cast<uint16_t>(sum - r);
    r &= 0x3FF;
    return r == 0 ? 1 : r;
  }
  void hit() {
    if (shift < kPeriodBits && --count == 0) {
      sum = static_cast<uint16_t>(sum * 2);
      count = static_cast<uint8_t>(3 << shift);
      ++shift;
    }
  }
};

// Offsets into the pool are held at full register width, so that a field's displacement folds
// into the address; records store them as 32 bits.
using Ref = std::size_t;

// The model's memory: one block of 12-byte units addressed by byte offset, offset 0 being the
// null reference. Records are read and written byte by byte in little-endian order, so the
// layout (and the overlay of a one-symbol context's state on its total) is the same everywhere.
class UnitPool {
 public:
  bool allocate(std::size_t bytes) {
    units_ = static_cast<uint32_t>(bytes / kUnitSize);
    if (units_ < kReserveBlocks * kReserveBlockUnits + 256) return false;
    // Mapped directly: pages are committed only as the model reaches them, and a sanitizer
    // does not mark up the whole pool for every block.
    std::size_t total = (static_cast<std::size_t>(units_) + 1) * kUnitSize;
    void* p = mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return false;
    base_ = Mapping(static_cast<uint8_t*>(p), total);
    // The null reference reads as a placeholder context, so that the decoder's test for a
    // built successor needs no separate null test. Nothing else reads its flags.
    base_.get()[1] = 1;
    return true;
  }

  // Units handed out from the gap are cleared, so a restarted model sees the memory a new one
  // would, on both sides alike.
  void reset() {
    free_.fill(0);
    low_ = kUnitSize;
    high_ = kUnitSize + units_ * kUnitSize;
    reserve_ = low_;
    low_ += kReserveBlocks * kReserveBlockUnits * kUnitSize;
  }

  uint8_t* at(Ref off) const { return base_.get() + off; }

  // Contexts come from the top downward while the gap lasts.
  Ref alloc_context() {
    if (high_ != low_) {
      const Ref c = high_ - kUnitSize;
      high_ = c;
      std::memset(at(c), 0, kUnitSize);
      return c;
    }
    return alloc_units(1);
  }

  // Several contexts at once from the gap, at the offsets alloc_context would give them one by
  // one: the first at the returned offset, each next one unit below. At most n; how many in
  // *taken, 0 when the gap is empty.
  Ref take_contexts(int n, int* taken) {
    const auto room = static_cast<int>(std::min<Ref>((high_ - low_) / kUnitSize, n));
    *taken = room;
    high_ -= static_cast<Ref>(room) * kUnitSize;
    return high_ + static_cast<Ref>(room - 1) * kUnitSize;
  }

  Ref alloc_units(int n) {
    int index = kTables.units_index[n - 1];
    if (free_[index]) return pop(index);
    Ref block = low_;
    low_ += bytes_of(index);
    if (low_ <= high_) {
      clear(block, index);
      return block;
    }
    low_ -= bytes_of(index);
    if (reserve_) {
      std::memset(at(reserve_), 0, kReserveBlocks * kReserveBlockUnits * kUnitSize);
      for (uint32_t i = 0; i < kReserveBlocks; ++i)
        push(reserve_ + i * kReserveBlockUnits * kUnitSize, kIndexCount - 1);
      reserve_ = 0;
    }
    for (int i = index + 1; i < kIndexCount; ++i) {
      if (free_[i]) {
        block = pop(i);
        split(block, i, index);
        return block;
      }
    }
    return 0;
  }

  // Room for one more unit than old_n; the old block goes to its free list when it moves.
  Ref expand_units(Ref off, int old_n) {
    if (old_n >= 128) return 0;
    int old_index = kTables.units_index[old_n - 1];
    if (old_index == kTables.units_index[old_n]) return off;
    Ref moved = alloc_units(old_n + 1);
    if (moved) {
      copy(moved, off, old_index);
      push(off, old_index);
    }
    return moved;
  }

  Ref shrink_units(Ref off, int old_n, int new_n) {
    int old_index = kTables.units_index[old_n - 1];
    int new_index = kTables.units_index[new_n - 1];
    if (old_index == new_index) return off;
    if (free_[new_index]) {
      Ref moved = pop(new_index);
      copy(moved, off, new_index);
      push(off, old_index);
      return moved;
    }
    split(off, old_index, new_index);
    return off;
  }

  void free_units(Ref off, int n) { push(off, kTables.units_index[n - 1]); }

 private:
  class Mapping {
   public:
    Mapping() = default;
    Mapping(uint8_t* p, std::size_t size) : p_(p), size_(size) {}
    Mapping(const Mapping&) = delete;
    Mapping& operator=(Mapping&& o) noexcept {
      std::swap(p_, o.p_);
      std::swap(size_, o.size_);
      return *this;
    }
    ~Mapping() {
      if (p_) munmap(p_, size_);
    }
    uint8_t* get() const { return p_; }

   private:
    uint8_t* p_ = nullptr;
    std::size_t size_ = 0;
  };

  static uint32_t bytes_of(int index) { return kTables.index_units[index] * kUnitSize; }

  // Most blocks are one unit: a fixed-size move is a few stores, a library call is not.
  void clear(Ref off, int index) {
    if (index == 0)
      std::memset(at(off), 0, kUnitSize);
    else
      std::memset(at(off), 0, bytes_of(index));
  }
  void copy(Ref to, Ref from, int index) {
    if (index == 0)
      std::memcpy(at(to), at(from), kUnitSize);
    else
      std::memcpy(at(to), at(from), bytes_of(index));
  }

  void push(Ref off, int index) {
    store32(at(off), free_[index]);
    free_[index] = off;
  }

  Ref pop(int index) {
    Ref off = free_[index];
    free_[index] = load32(at(off));
    return off;
  }

  // Keeps the first new_index-sized part of a block and frees the rest in at most two pieces.
  void split(Ref off, int old_index, int new_index) {
    Ref rest = off + bytes_of(new_index);
    int diff = kTables.index_units[old_index] - kTables.index_units[new_index];
    int i = kTables.units_index[diff - 1];
    if (kTables.index_units[i] != diff) {
      push(rest, i - 1);
      rest += bytes_of(i - 1);
      diff -= kTables.index_units[i - 1];
    }
    push(rest, kTables.units_index[diff - 1]);
  }

  Mapping base_;
  uint32_t units_ = 0;
  Ref low_ = 0;
  Ref high_ = 0;
  Ref reserve_ = 0;
  std::array<Ref, kIndexCount> free_{};
};

// Renormalises after a narrowing: a top byte moves out (shift_byte) whenever it is settled, or
// when the range has become too small to carry on, in which case the range is cut back to end
// at the next 2^15 boundary (no carry ever).
template <class ShiftByte>
void renormalize(uint32_t& low, uint32_t& range, ShiftByte shift_byte) {
  for (;;) {
    if ((low ^ (low + range)) >= kTop) {
      if (range >= kBottom) break;
      range = (0u - low) & (kBottom - 1);
    }
    shift_byte();
    low <<= 8;
    range <<= 8;
  }
}

// Narrows [low, low + range) to the coded interval.
template <class ShiftByte>
void narrow(uint32_t& low, uint32_t& range, uint32_t low_count, uint32_t count,
            ShiftByte shift_byte) {
  low += low_count * range;
  range *= count;
  renormalize(low, range, shift_byte);
}

class RangeEncoder {
 public:
  RangeEncoder(uint8_t* out, std::size_t capacity) : out_(out), capacity_(capacity) {}

  void encode(uint32_t low_count, uint32_t count, uint32_t total) {
    range_ /= total;
    code(low_count, count);
  }
  void encode_shift(uint32_t low_count, uint32_t count, int shift) {
    range_ >>= shift;
    code(low_count, count);
  }
  void flush() {
    for (int i = 0; i < 4; ++i) {
      put(static_cast<uint8_t>(low_ >> 24));
      low_ <<= 8;
    }
  }
  bool failed() const { return failed_; }
  void fail() { failed_ = true; }
  std::size_t size() const { return pos_; }

 private:
  void code(uint32_t low_count, uint32_t count) {
    if (range_ == 0 || count == 0) {
      failed_ = true;
      range_ = 0xFFFFFFFF;
      return;
    }
    narrow(low_, range_, low_count, count, [this] { put(static_cast<uint8_t>(low_ >> 24)); });
  }
  void put(uint8_t b) {
    if (pos_ < capacity_)
      out_[pos_++] = b;
    else
      failed_ = true;
  }

  uint8_t* out_;
  std::size_t capacity_;
  std::size_t pos_ = 0;
  uint32_t low_ = 0;
  uint32_t range_ = 0xFFFFFFFF;
  bool failed_ = false;
};

// The decoder's state is plain data: the block loop keeps it in registers and hands it back
// here only for the rare steps.
struct RangeDecoder {
  void start(const uint8_t* data, std::size_t size) {
    in = data;
    end = data + size;
    for (int i = 0; i < 4; ++i) code = (code << 8) | next();
  }
  uint32_t next() { return in != end ? *in++ : 0xFF; }

  const uint8_t* in = nullptr;
  const uint8_t* end = nullptr;
  uint32_t low = 0;
  uint32_t code = 0;
  uint32_t range = 0xFFFFFFFF;
};

// The encoder's side of one coding step. The model offers each interval in turn with its
// symbol; the side says whether it is the one coded and codes it. (The decoder has its own
// loop, Model::decode_block.)
class EncodeSide {
 public:
  EncodeSide(RangeEncoder& rc, int symbol) : rc_(rc), symbol_(symbol) {}
  void open(uint32_t total) { total_ = total; }
  void open_shift(int shift) { shift_ = shift; }
  bool takes(int symbol, uint32_t, uint32_t) const { return symbol == symbol_; }
  void code(uint32_t low, uint32_t count) {
    if (shift_)
      rc_.encode_shift(low, count, shift_);
    else
      rc_.encode(low, count, total_);
    shift_ = 0;
  }
  bool failed() const { return rc_.failed(); }
  void fail() { rc_.fail(); }

 private:
  RangeEncoder& rc_;
  int symbol_;
  uint32_t total_ = 1;
  int shift_ = 0;
};

// What one coded step ended in, when not a symbol (0-255).
constexpr int kEnd = -1;
constexpr int kFailed = -2;

// Contexts (12 bytes): symbol count - 1, placeholder flag, total frequency (2), symbol list (4),
// suffix (4). A one-symbol context keeps its state where the total and the list would be.
// States (6 bytes): symbol, frequency, successor (4). A placeholder context stands for a
// context not built yet: its state holds the symbol that followed and the next placeholder.
// The model takes this view of the pool into a local at the top of each step, so that the
// base stays in a register across the many byte stores into the pool.
struct Mem {
  uint8_t* base;

  uint8_t* at(Ref off) const { return base + off; }
  uint32_t u16(Ref off) const { return load16(at(off)); }
  uint32_t u32(Ref off) const { return load32(at(off)); }
  void set16(Ref off, uint32_t v) const { store16(at(off), v); }
  void set32(Ref off, uint32_t v) const { store32(at(off), v); }

  int last(Ref c) const { return at(c)[0]; }
  void set_last(Ref c, int v) const { at(c)[0] = static_cast<uint8_t>(v); }
  int flags(Ref c) const { return at(c)[1]; }
  void set_flags(Ref c, int v) const { at(c)[1] = static_cast<uint8_t>(v); }
  uint32_t total(Ref c) const { return u16(c + 2); }
  void set_total(Ref c, uint32_t v) const { set16(c + 2, v); }
  Ref stats(Ref c) const { return u32(c + 4); }
  void set_stats(Ref c, uint32_t v) const { set32(c + 4, v); }
  Ref suffix(Ref c) const { return u32(c + 8); }
  void set_suffix(Ref c, uint32_t v) const { set32(c + 8, v); }
  static Ref one_state(Ref c) { return c + 2; }
  int num_states(Ref c) const { return flags(c) ? 0 : last(c) + 1; }

  int sym(Ref s) const { return at(s)[0]; }
  void set_sym(Ref s, int v) const { at(s)[0] = static_cast<uint8_t>(v); }
  int freq(Ref s) const { return at(s)[1]; }
  void set_freq(Ref s, int v) const { at(s)[1] = static_cast<uint8_t>(v); }
  Ref successor(Ref s) const { return u32(s + 2); }
  void set_successor(Ref s, uint32_t v) const { set32(s + 2, v); }
  static Ref state_at(Ref list, int i) { return list + 6 * static_cast<Ref>(i); }
  // A state's six bytes, taken whole.
  struct StateBytes {
    uint32_t head, tail;
  };
  StateBytes state(Ref s) const { return {u32(s), u16(s + 4)}; }
  void set_state(Ref s, StateBytes v) const {
    set32(s, v.head);
    set16(s + 4, v.tail);
  }
  void copy_state(Ref to, Ref from) const { set_state(to, state(from)); }
  void swap_states(Ref a, Ref b) const {
    const StateBytes was = state(a);
    copy_state(a, b);
    set_state(b, was);
  }

  // The state of symbol in a context, 0 when it has none.
  Ref find_state(Ref c, int symbol) const {
    if (num_states(c) == 1) return sym(one_state(c)) == symbol ? one_state(c) : 0;
    const Ref list = stats(c);
    return find_in_list(list, list + 6 * static_cast<Ref>(last(c) + 1), symbol);
  }
  Ref find_in_list(Ref s, Ref end, int symbol) const {
    for (; s != end; s += 6)
      if (sym(s) == symbol) return s;
    return 0;
  }
};

class Model {
 public:
  bool start(int memory_mb, int order) {
    order_ = order;
    if (!pool_.allocate(static_cast<std::size_t>(memory_mb) << 20)) return false;
    return restart();
  }

  // The symbol coded, or kEnd when the end symbol (symbol -1) has escaped past the root.
  template <class Side>
  int code(Side& side) {
    const Mem m = mem();
    if (m.u16(min_) != 0)  // not a single symbol (count - 1 and flags both 0)
      code_first(side);
    else
      code_binary(side);
    while (!found_) {
      if (side.failed()) return kFailed;
      if (!escape_to_suffix()) return kEnd;
      code_masked(side);
    }
    if (side.failed()) return kFailed;
    const int symbol = mem().sym(found_);
    return advance() ? symbol : kFailed;
  }

  // The decoder's own loop over the same model: the range decoder, the current context and
  // the output stay in registers for the whole block. Hits in the first context coded, and
  // moves straight to a built successor, are handled here; escapes and model updates go out
  // of line with the state written back. Returns the number of bytes written.
  std::size_t decode_block(const uint8_t* in, std::size_t size, uint8_t* const out,
                           const std::size_t capacity) {
    RangeDecoder& rc = rc_;
    rc.start(in, size);
    const Mem m = mem();
    uint32_t low = rc.low;
    uint32_t code = rc.code;
    uint32_t range = rc.range;
    Ref ctx = min_;
    // The output position is touched once a step; in memory it leaves a register free.
    uint8_t*& o = out_;
    o = out;
    uint8_t* const o_end = out + capacity;
    // Bytes come in only every few symbols: the input pointer can live in memory.
    const auto shift_in = [&] { code = (code << 8) | rc.next(); };
    const auto narrow_to = [&](uint32_t low_count, uint32_t count) {
      narrow(low, range, low_count, count, shift_in);
    };
    const auto save = [&] {
      rc.low = low;
      rc.code = code;
      rc.range = range;
      min_ = med_ = ctx;
    };
    const auto load = [&] {
      low = rc.low;
      code = rc.code;
      range = rc.range;
      ctx = min_;
    };
    const auto written = [&] { return static_cast<std::size_t>(o - out); };

    while (o != o_end) {
      Ref s;
      if (m.u16(ctx) == 0) {  // one symbol: count - 1 and flags both 0
        s = Mem::one_state(ctx);
        uint16_t& p = binary_probability(m, ctx);
        // Between steps the range is at least 2^15, so the shift never empties it, and p stays
        // inside (0, 2^14), so neither interval is empty. count < p is tested without the
        // division: the shifted range times p stays below 2^32.
        range >>= kTotalBits;
        const uint32_t bound = p * range;
        if (code - low < bound) {
          range = bound;
          renormalize(low, range, shift_in);
          binary_hit(m, s, p);
        } else {
          low += bound;
          range *= kBinScale - p;
          renormalize(low, range, shift_in);
          binary_miss(m, s, p);
          goto escaped;
        }
      } else {
        const Ref list = m.stats(ctx);
        const uint32_t scale = m.total(ctx);
        range /= scale;
        if (range == 0) return written();  // damaged data: the range fell below the total
        const uint32_t count = (code - low) / range;
        uint32_t f = m.freq(list);
        if (count < f) {
          narrow_to(0, f);
          s = first_hit(m, ctx, list);
        } else {
          // rem: how far the count lies past the states already passed.
          uint32_t rem = count - f;
          const Ref last = list + 6 * static_cast<Ref>(m.last(ctx));
          for (s = list + 6;; s += 6) {
            if (s > last) {
              const uint32_t sum = count - rem;
              if (scale <= sum) return written();  // a damaged model: no room to escape
              narrow_to(sum, scale - sum);
              escaped_from(ctx);
              goto escaped;
            }
            f = m.freq(s);
            if (rem < f) break;
            rem -= f;
          }
          narrow_to(count - rem, f);
          s = later_hit(m, ctx, s);
        }
      }
      {
        const int symbol = m.sym(s);
        const Ref next = m.successor(s);
        if (order_fall_ == 0 && m.flags(next) == 0) {  // a null next reads as a placeholder
          ctx = next;
        } else {
          // The update leaves the range decoder alone.
          min_ = med_ = ctx;
          found_ = s;
          if (!update_step()) return written();
          ctx = min_;
        }
        *o++ = static_cast<uint8_t>(symbol);
        continue;
      }
    escaped:
      // The model update then always follows: an escape leaves the top order.
      save();
      const int symbol = escape_and_update();
      if (symbol < 0) return written();
      load();
      *o++ = static_cast<uint8_t>(symbol);
    }
    return written();
  }

 private:
  Mem mem() const { return Mem{pool_.at(0)}; }
  bool masked(int symbol) const { return char_mask_[symbol] == esc_count_; }
  void clear_mask() {
    esc_count_ = 1;
    char_mask_.fill(0);
  }

  Ref new_context(Ref suffix_context, Ref suffix_state) {
    const Mem m = mem();
    Ref c = pool_.alloc_context();
    if (!c) return 0;
    m.set16(c, 0);  // last and flags
    m.set_suffix(c, suffix_context);
    if (suffix_state) m.set_successor(suffix_state, c);
    return c;
  }

  bool restart() {
    const Mem m = mem();
    pool_.reset();
    char_mask_.fill(0);
    prev_success_ = 0;
    order_fall_ = 1;
    Ref root = new_context(0, 0);
    if (!root) return false;
    m.set_last(root, 255);
    m.set_total(root, 257);
    Ref list = pool_.alloc_units(128);
    if (!list) return false;
    m.set_stats(root, list);
    for (int i = 0; i < 256; ++i) {
      Ref s = m.state_at(list, i);
      m.set_sym(s, i);
      m.set_freq(s, 1);
      m.set_successor(s, 0);
    }
    // A chain of contexts of symbol 0 up to the top order, the last one a placeholder.
    Ref c = root;
    Ref s = list;
    for (int i = 1;; ++i) {
      c = new_context(c, s);
      if (!c) return false;
      if (i == order_) break;
      s = m.one_state(c);
      m.set_sym(s, 0);
      m.set_freq(s, 1);
    }
    m.set_flags(c, 1);
    max_ = c;
    min_ = med_ = m.suffix(c);
    for (int i = 0; i < 128; ++i)
      for (int k = 0; k < 16; ++k)
        bin_summ_[i][k] = static_cast<uint16_t>(kBinScale - kEscapeInit[k] / (i + 2));
    for (int i = 0; i < 43; ++i)
      for (int k = 0; k < 8; ++k) see_[i][k] = See{static_cast<uint16_t>((4 * i + 10) << 3), 3, 3};
    dummy_see_ = See{0, kPeriodBits, 0};
    return true;
  }

  // The helpers the decoder's loop calls take the pool view from it, so that the base stays
  // in a register there. The index is unsigned throughout, so it needs no widening.
  uint16_t& binary_probability(const Mem m, Ref c) {
    const uint32_t column = prev_success_ + kTables.binary_column[m.last(m.suffix(c))];
    const uint32_t row = (static_cast<uint32_t>(m.freq(Mem::one_state(c))) - 1) & 127;
    return bin_summ_[row][column];
  }

  void binary_hit(const Mem m, Ref s, uint16_t& p) {
    prev_success_ = 1;
    if (m.freq(s) < 128) m.set_freq(s, m.freq(s) + 1);
    p = static_cast<uint16_t>(p + kInterval - ((p + 32) >> kPeriodBits));
  }

  void binary_miss(const Mem m, Ref s, uint16_t& p) {
    found_ = 0;
    prev_success_ = 0;
    last_mask_ = 0;
    char_mask_[m.sym(s)] = esc_count_;
    p = static_cast<uint16_t>(p - ((p + 32) >> kPeriodBits));
    init_esc_ = kEscapeExponent[p >> 10];
  }

  template <class Side>
  void code_binary(Side& side) {
    const Mem m = mem();
    const Ref s = Mem::one_state(min_);
    uint16_t& p = binary_probability(m, min_);
    side.open_shift(kTotalBits);
    if (side.takes(m.sym(s), 0, p)) {
      side.code(0, p);
      binary_hit(m, s, p);
      found_ = s;
    } else {
      side.code(p, kBinScale - p);
      binary_miss(m, s, p);
    }
  }

  // The hits below return the found state, which a rescale may have moved.
  Ref rescaled(Ref c, Ref s) {
    found_ = s;
    rescale(c);
    return found_;
  }

  Ref first_hit(const Mem m, Ref c, Ref s) {
    prev_success_ = 2 * static_cast<uint32_t>(m.freq(s)) > m.total(c);
    m.set_freq(s, m.freq(s) + 4);
    m.set_total(c, m.total(c) + 4);
    return m.freq(s) > kMaxFreq ? rescaled(c, s) : s;
  }

  // A symbol after the first: it climbs one place when it overtakes its neighbour.
  Ref later_hit(const Mem m, Ref c, Ref s) {
    prev_success_ = 0;
    m.set_freq(s, m.freq(s) + 4);
    m.set_total(c, m.total(c) + 4);
    Ref before = s - 6;
    if (m.freq(s) <= m.freq(before)) return s;
    m.swap_states(s, before);
    return m.freq(before) > kMaxFreq ? rescaled(c, before) : before;
  }

  // The decoder's escape from a context of several symbols: kept out of its loop.
  [[gnu::noinline]] void escaped_from(Ref c) { first_escape(mem(), c); }

  void first_escape(const Mem m, Ref c) {
    Ref list = m.stats(c);
    prev_success_ = 0;
    last_mask_ = m.last(c);
    found_ = 0;
    for (int i = 0; i <= m.last(c); ++i) char_mask_[m.sym(m.state_at(list, i))] = esc_count_;
  }

  template <class Side>
  void code_first(Side& side) {
    const Mem m = mem();
    Ref list = m.stats(min_);
    uint32_t scale = m.total(min_);
    side.open(scale);
    if (side.takes(m.sym(list), 0, m.freq(list))) {
      side.code(0, m.freq(list));
      found_ = first_hit(m, min_, list);
      return;
    }
    uint32_t low = m.freq(list);
    for (int i = 1; i <= m.last(min_); ++i) {
      Ref s = m.state_at(list, i);
      if (side.takes(m.sym(s), low, m.freq(s))) {
        side.code(low, m.freq(s));
        found_ = later_hit(m, min_, s);
        return;
      }
      low += m.freq(s);
    }
    side.code(low, scale > low ? scale - low : 0);
    first_escape(m, min_);
  }

  // Moves to the next suffix that holds a symbol not yet masked; false past the root.
  bool escape_to_suffix() {
    const Mem m = mem();
    do {
      ++order_fall_;
      min_ = m.suffix(min_);
      if (!min_) return false;
    } while (m.last(min_) == last_mask_);
    return true;
  }

  // The escape estimate of context c, entered after an escape; null for a damaged model.
  See* masked_see(const Mem m, Ref c, uint32_t* escape) {
    int n = m.last(c);
    int diff = n - last_mask_;
    Ref up = m.suffix(c);
    if (n == 255 || !up) {
      *escape = 1;
      return &dummy_see_;
    }
    if (diff <= 0) return nullptr;
    int column = (diff < m.last(up) - n ? 1 : 0) +
                 (m.total(c) < 11u * static_cast<uint32_t>(m.num_states(c)) ? 2 : 0) +
                 (last_mask_ + 1 > diff ? 4 : 0);
    See* see = &see_[kTables.escape_class[diff - 1]][column];
    *escape = see->mean();
    return see;
  }

  void masked_hit(See* see, Ref s) {
    const Mem m = mem();
    see->hit();
    found_ = s;
    m.set_freq(s, m.freq(s) + 4);
    m.set_total(min_, m.total(min_) + 4);
    if (m.freq(s) > kMaxFreq) rescale(min_);
    ++esc_count_;
  }

  // Two passes over the states, skipping the masked ones: the first sums the frequencies, the
  // second looks for the symbol. An escape masks the whole context (the states already masked
  // keep their mark).
  template <class Side>
  void code_masked(Side& side) {
    const Mem m = mem();
    uint32_t escape = 0;
    See* see = masked_see(m, min_, &escape);
    if (!see) {  // the step fails through the side, so the loop tests one flag
      side.fail();
      escape = 1;
      see = &dummy_see_;
    }
    const Ref list = m.stats(min_);
    const Ref end = list + 6 * static_cast<Ref>(m.last(min_) + 1);
    const uint8_t mark = esc_count_;
    uint32_t sum = 0;
    for (Ref s = list; s != end; s += 6)
      if (char_mask_[m.sym(s)] != mark) sum += m.freq(s);
    const uint32_t scale = sum + escape;
    side.open(scale);
    uint32_t low = 0;
    for (Ref s = list; s != end; s += 6) {
      const int symbol = m.sym(s);
      if (char_mask_[symbol] == mark) continue;
      const uint32_t f = m.freq(s);
      if (side.takes(symbol, low, f)) {
        side.code(low, f);
        masked_hit(see, s);
        return;
      }
      low += f;
    }
    side.code(sum, escape);
    see->sum = static_cast<uint16_t>(see->sum + scale);
    last_mask_ = m.last(min_);
    for (Ref s = list; s != end; s += 6) char_mask_[m.sym(s)] = mark;
  }

  // Halves the frequencies (the found state first gains 4), keeps the list sorted, drops the
  // states that reach 0 and folds the lost mass into the escape share.
  [[gnu::noinline]] void rescale(Ref c) {
    const Mem m = mem();
    int n = m.last(c) + 1;
    Ref list = m.stats(c);
    m.set_freq(found_, m.freq(found_) + 4);
    int escape = static_cast<int>(m.total(c)) + 4;
    int adder = order_fall_ != 0 ? 1 : 0;
    int sum = 0;
    for (int i = 0; i < n; ++i) {
      Ref s = m.state_at(list, i);
      escape -= m.freq(s);
      int f = (m.freq(s) + adder) >> 1;
      m.set_freq(s, f);
      sum += f;
      if (i > 0 && f > m.freq(s - 6)) {
        uint8_t moving[6];
        std::memcpy(moving, m.at(s), 6);
        int j = i - 1;
        while (j > 0 && f > m.freq(m.state_at(list, j - 1))) --j;
        std::memmove(m.at(m.state_at(list, j + 1)), m.at(m.state_at(list, j)), 6 * (i - j));
        std::memcpy(m.at(m.state_at(list, j)), moving, 6);
      }
    }
    if (m.freq(m.state_at(list, n - 1)) == 0) {
      int zeros = 1;
      while (zeros < n && m.freq(m.state_at(list, n - 1 - zeros)) == 0) ++zeros;
      escape += zeros;
      int remaining = n - zeros;
      m.set_last(c, remaining - 1);
      if (remaining == 1) {
        uint8_t first[6];
        std::memcpy(first, m.at(list), 6);
        int f = first[1];
        do {
          f = (f + 1) >> 1;
          escape >>= 1;
        } while (escape > 1);
        first[1] = static_cast<uint8_t>(f);
        pool_.free_units(list, (n + 1) >> 1);
        found_ = m.one_state(c);
        std::memcpy(m.at(found_), first, 6);
        return;
      }
      int old_units = (n + 1) >> 1;
      int new_units = (remaining + 1) >> 1;
      if (old_units != new_units) m.set_stats(c, pool_.shrink_units(list, old_units, new_units));
    }
    m.set_total(c, static_cast<uint32_t>(sum + ((escape + 1) >> 1)));
    found_ = m.stats(c);
  }

  // The decoder's step after an escape from the first context: on through the suffixes, each
  // coded with the symbols already seen masked. The found state; 0 past the root (the end
  // symbol) or on damaged data, which both end the block.
  Ref escape_step() {
    const Mem m = mem();
    RangeDecoder& rc = rc_;
    uint32_t low = rc.low;
    uint32_t code = rc.code;
    uint32_t range = rc.range;
    const auto shift_in = [&] { code = (code << 8) | rc.next(); };
    Ref c = min_;
    int fall = order_fall_;
    for (;;) {
      do {
        ++fall;
        c = m.suffix(c);
        if (!c) return 0;
      } while (m.last(c) == last_mask_);
      uint32_t escape = 0;
      See* const see = masked_see(m, c, &escape);
      if (!see) return 0;
      const Ref list = m.stats(c);
      const Ref end = list + 6 * static_cast<Ref>(m.last(c) + 1);
      const uint8_t mark = esc_count_;
      // The unmasked total, two states a turn.
      uint32_t sum = 0;
      Ref t = list;
      if ((end - list) % 12 != 0) {
        if (char_mask_[m.sym(t)] != mark) sum += m.freq(t);
        t += 6;
      }
      for (; t != end; t += 12) {
        if (char_mask_[m.sym(t)] != mark) sum += m.freq(t);
        if (char_mask_[m.sym(t + 6)] != mark) sum += m.freq(t + 6);
      }
      const uint32_t scale = sum + escape;
      range /= scale;
      if (range == 0) return 0;
      const uint32_t count = (code - low) / range;
      if (count < sum) {  // the unmasked states add up to sum, so one of them holds it
        // How far the count lies past the states passed.
        uint32_t rem = count;
        Ref s = list;
        uint32_t f;
        for (;; s += 6) {
          if (char_mask_[m.sym(s)] == mark) continue;
          f = static_cast<uint32_t>(m.freq(s));
          if (rem < f) break;
          rem -= f;
        }
        narrow(low, range, count - rem, f, shift_in);
        rc.low = low;
        rc.code = code;
        rc.range = range;
        min_ = c;
        order_fall_ = fall;
        masked_hit(see, s);
        return found_;
      }
      narrow(low, range, sum, escape, shift_in);
      see->sum = static_cast<uint16_t>(see->sum + scale);
      last_mask_ = m.last(c);
      for (Ref s = list; s != end; s += 6) char_mask_[m.sym(s)] = mark;
    }
  }

  // One call for both: an escape is always followed by the model update.
  [[gnu::noinline, gnu::flatten]] int escape_and_update() {
    const Ref s = escape_step();
    if (!s) return -1;
    const int symbol = mem().sym(s);
    if (!update_model()) return -1;
    if (esc_count_ == 0) clear_mask();
    return symbol;
  }

  [[gnu::noinline, gnu::flatten]] bool update_step() {
    if (!update_model()) return false;
    if (esc_count_ == 0) clear_mask();
    return true;
  }

  // After a symbol: move up to its successor directly, or update the model first.
  bool advance() {
    const Mem m = mem();
    Ref next = m.successor(found_);
    if (order_fall_ == 0 && next && m.flags(next) == 0) {
      min_ = med_ = next;
      return true;
    }
    if (!update_model()) return false;
    if (esc_count_ == 0) clear_mask();
    return true;
  }

  // Builds the contexts a placeholder successor stands for, from the deepest one that already
  // exists up to the current order. Inlined into update_model, which calls it on most steps
  // at high orders.
  [[gnu::always_inline]] bool create_successors(int skip, Ref suffix_state, bool* overflow) {
    const Mem m = mem();
    Ref c = min_;
    Ref up = m.successor(found_);
    std::array<Ref, kMaxChain> chain;
    int n = 0;
    bool walk = true;
    if (skip == 0) {
      chain[static_cast<std::size_t>(n++)] = found_;
      if (!m.suffix(c)) walk = false;
    } else if (skip == 2) {
      c = m.suffix(c);
    }
    if (walk && suffix_state) {
      c = m.suffix(c);
      if (m.successor(suffix_state) != up) {
        c = m.successor(suffix_state);
        walk = false;
      } else {
        chain[static_cast<std::size_t>(n++)] = suffix_state;
        if (!m.suffix(c)) walk = false;
      }
    }
    const int symbol = m.sym(found_);
    while (walk) {
      c = m.suffix(c);
      if (!c) return false;
      Ref s = m.find_state(c, symbol);
      if (!s) return false;
      if (m.successor(s) != up) {
        c = m.successor(s);
        break;
      }
      if (n == kMaxChain) return false;
      chain[static_cast<std::size_t>(n++)] = s;
      if (!m.suffix(c)) break;
    }
    if (!c) return false;
    Ref up_state = m.one_state(up);
    if (m.num_states(c) != 1) {
      Ref s = m.find_state(c, m.sym(up_state));
      if (!s) return false;
      int cf = m.freq(s) - 1;
      int s0 = static_cast<int>(m.total(c)) - m.last(c) - 1 - cf;
      int f;
      if (2 * cf <= s0)
        f = 5 * cf > s0 ? 2 : 1;
      else if (s0 != 0)
        f = 1 + (2 * cf + 3 * s0 - 1) / (2 * s0);
      else
        return false;
      m.set_freq(up_state, f);
    } else {
      m.set_freq(up_state, m.freq(m.one_state(c)));
    }
    // Every new context gets the same state; none of the stores below can reach it.
    const Mem::StateBytes first = m.state(up_state);
    int i = n - 1;
    int taken = 0;
    // All twelve bytes are written, so the clearing alloc_context does is not needed.
    for (Ref next = pool_.take_contexts(n, &taken); taken > 0; --taken, --i, next -= kUnitSize) {
      m.set16(next, 0);  // last and flags
      m.set_state(Mem::one_state(next), first);
      m.set_suffix(next, c);
      m.set_successor(chain[static_cast<std::size_t>(i)], next);
      c = next;
    }
    for (; i >= 0; --i) {
      c = new_context(c, chain[static_cast<std::size_t>(i)]);
      if (!c) {
        *overflow = true;
        return false;
      }
      m.set_state(m.one_state(c), first);
    }
    if (order_fall_ == 0) {
      m.set_last(up, 0);
      m.set_flags(up, 0);
      m.set_suffix(up, c);
    }
    return true;
  }

  // A full pool starts the model afresh; false only when the model is past repair. Kept out
  // of update_model, where the rebuild would only crowd the common path.
  [[gnu::cold, gnu::noinline]] bool start_over() {
    if (!restart()) return false;
    esc_count_ = 0;
    return true;
  }

  bool update_model() {
    const Mem m = mem();
    const int fs_symbol = m.sym(found_);
    const int fs_freq = m.freq(found_);
    const Ref fs_successor = m.successor(found_);
    Ref suffix_state = 0;
    Ref below = m.suffix(min_);
    if (fs_freq < kMaxFreq / 4 && below) {
      if (m.num_states(below) != 1) {
        Ref list = m.stats(below);
        Ref s = list;
        if (m.sym(s) != fs_symbol) {
          s = m.find_in_list(list + 6, list + 6 * static_cast<Ref>(m.last(below) + 1), fs_symbol);
          if (!s) return false;
          if (m.freq(s) >= m.freq(s - 6)) {
            m.swap_states(s, s - 6);
            s -= 6;
          }
        }
        if (m.freq(s) < 7 * kMaxFreq / 8) {
          m.set_freq(s, m.freq(s) + 2);
          m.set_total(below, m.total(below) + 2);
        }
        suffix_state = s;
      } else {
        Ref s = m.one_state(below);
        if (m.freq(s) < 32) m.set_freq(s, m.freq(s) + 1);
        suffix_state = s;
      }
    }

    bool overflow = false;
    if (order_fall_ == 0) {
      if (!create_successors(2, 0, &overflow)) return overflow && start_over();
      min_ = med_ = fs_successor;
      return true;
    }

    Ref next;
    int skip = 0;
    if (--order_fall_ == 0) {
      next = fs_successor;
      skip = 1;
    } else {
      next = new_context(0, 0);
      if (!next) return start_over();
      m.set_flags(next, 1);
    }
    if (m.flags(max_) == 1) {
      m.set_sym(m.one_state(max_), fs_symbol);
      m.set_successor(m.one_state(max_), next);
    }

    const int min_states = m.num_states(min_);
    const uint32_t s0 =
        m.total(min_) - static_cast<uint32_t>(min_states) - static_cast<uint32_t>(fs_freq - 1);
    // The total and the list are held in locals: no store below reaches the context.
    for (Ref c = med_; c != min_; c = m.suffix(c)) {
      if (!c) return false;
      int n = m.num_states(c);
      Ref list;
      uint16_t total;  // wraps as the stored field does
      if (n != 1) {
        list = m.stats(c);
        if ((n & 1) == 0) {
          list = pool_.expand_units(list, n >> 1);
          if (!list) return start_over();
          m.set_stats(c, list);
        }
        total = static_cast<uint16_t>(m.total(c));
        if (4 * n <= min_states && total <= 8u * static_cast<uint32_t>(n)) total += 2;
        if (2 * n < min_states) total += 1;
      } else {
        list = pool_.alloc_units(1);
        if (!list) return start_over();
        m.copy_state(list, m.one_state(c));
        m.set_stats(c, list);
        int f = m.freq(list);
        f = f < kMaxFreq / 4 - 1 ? f * 2 : kMaxFreq - 4;
        m.set_freq(list, f);
        total = static_cast<uint16_t>(f + init_esc_ + (min_states > 3 ? 1 : 0));
      }
      // The new symbol's frequency, from how its share in the lower context compares.
      uint32_t cf = 2u * static_cast<uint32_t>(fs_freq) * (total + 6);
      uint32_t sf = s0 + total;
      int f;
      if (cf < 6 * sf) {
        f = cf >= 4 * sf ? 3 : cf > sf ? 2 : 1;
        total += 3;
      } else {
        f = cf >= 15 * sf ? 7 : cf >= 12 * sf ? 6 : cf >= 9 * sf ? 5 : 4;
        total = static_cast<uint16_t>(total + f);
      }
      m.set_total(c, total);
      Ref s = m.state_at(list, n);
      m.set_successor(s, next);
      m.set_sym(s, fs_symbol);
      m.set_freq(s, f);
      m.set_last(c, n);
    }

    if (fs_successor) {
      if (m.flags(fs_successor) == 1 && !create_successors(skip, suffix_state, &overflow))
        return overflow && start_over();
      min_ = m.successor(found_);
    } else {
      m.set_successor(found_, next);
      ++order_fall_;
    }
    med_ = min_;
    if (!next || !min_) return false;
    max_ = next;
    return true;
  }

  UnitPool pool_;
  RangeDecoder rc_;
  uint8_t* out_ = nullptr;
  int order_ = 0;
  Ref min_ = 0;
  Ref med_ = 0;
  Ref max_ = 0;
  Ref found_ = 0;
  int order_fall_ = 0;
  int init_esc_ = 0;
  int last_mask_ = 0;
  uint8_t esc_count_ = 1;
  uint32_t prev_success_ = 0;
  std::array<uint8_t, 256> char_mask_{};
  uint16_t bin_summ_[128][16]{};
  See see_[43][8]{};
  See dummy_see_{};
};

bool valid_parameters(int memory_mb, int order) {
  return memory_mb >= 1 && memory_mb <= kMaxMemoryMb && order >= 2 && order <= kMaxOrder;
}

}  // namespace

uint32_t PPMParameterWord(int memory_mb, int order) {
  return (static_cast<uint32_t>(memory_mb - 1) << 4) | static_cast<uint32_t>(order - 1) |
         (static_cast<uint32_t>(kVariantCode) << 12);
}

std::size_t PPMCompressBuffer(const uint8_t* in, std::size_t size, uint8_t* out,
                              std::size_t capacity, int memory_mb, int order) {
  if (!valid_parameters(memory_mb, order) || capacity < 4) return 0;
  auto model = std::make_unique<Model>();
  if (!model->start(memory_mb, order)) return 0;
  uint32_t word = PPMParameterWord(memory_mb, order);
  for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(word >> (8 * i));
  RangeEncoder rc(out + 4, capacity - 4);
  for (std::size_t i = 0; i < size; ++i) {
    EncodeSide side(rc, in[i]);
    if (model->code(side) < 0) return 0;
  }
  EncodeSide end(rc, -1);
  if (model->code(end) != kEnd) return 0;
  rc.flush();
  if (rc.failed()) return 0;
  return 4 + rc.size();
}

std::size_t PPMDecompressBuffer(const uint8_t* in, std::size_t size, uint8_t* out,
                                std::size_t capacity) {
  if (size < 4) return 0;
  uint32_t word = in[0] | (in[1] << 8) | (in[2] << 16) | (static_cast<uint32_t>(in[3]) << 24);
  int order = static_cast<int>(word & 0xF) + 1;
  int memory_mb = static_cast<int>((word >> 4) & 0xFF) + 1;
  if (static_cast<int>((word >> 12) & 0xF) != kVariantCode || !valid_parameters(memory_mb, order))
    return 0;
  auto model = std::make_unique<Model>();
  if (!model->start(memory_mb, order)) return 0;
  return model->decode_block(in + 4, size - 4, out, capacity);
}
