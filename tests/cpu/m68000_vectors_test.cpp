// Single-instruction vectors of the plain 68000, run on one reused core.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "m68000_test_bus.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using testing_support::M68000TestBus;

// Replays recorded single-instruction tests on the core and reports each difference in registers,
// status, cycles or memory. Compressed files are unpacked and decoded into vectors with a state
// before and a state after the instruction. A single Runner per file loads the first state,
// executes one instruction and compares with the second. A table of known departures, matched by
// file name and operands, then removes single aspects from the comparison. As the core is reused,
// each run first has to undo the memory changes of the one before.
std::vector<uint8_t> gunzip(const fs::path& p) {
  gzFile f = gzopen(p.string().c_str(), "rb");
  if (!f) throw std::runtime_error("cannot open " + p.string());
  std::vector<uint8_t> out;
  uint8_t buf[1 << 16];
  int n;
  while ((n = gzread(f, buf, sizeof buf)) > 0) out.insert(out.end(), buf, buf + n);
  // Closing comes before the error test, so that a damaged file does not leave the handle open
  // when the exception is thrown. gzread returns 0 at the end and a negative value on failure,
  // which is why n is still needed here.
  gzclose(f);
  if (n < 0) throw std::runtime_error("bad gzip data in " + p.string());
  return out;
}

// Bounds-checked cursor over little-endian data. It does not own the buffer, which must outlive
// it. Reading past the end throws, and pos_ never goes beyond n_.
class Reader {
 public:
  Reader(const uint8_t* p, size_t n) : p_(p), n_(n) {}
  uint32_t u32() {
    need(4);
    // The top byte is widened to uint32_t first; as a plain int, a value of 0x80 or more would be
    // shifted into the sign bit.
    uint32_t v = p_[pos_] | p_[pos_ + 1] << 8 | p_[pos_ + 2] << 16 | uint32_t{p_[pos_ + 3]} << 24;
    pos_ += 4;
    return v;
  }
  uint16_t u16() {
    need(2);
    uint16_t v = static_cast<uint16_t>(p_[pos_] | p_[pos_ + 1] << 8);
    pos_ += 2;
    return v;
  }
  uint8_t u8() {
    need(1);
    return p_[pos_++];
  }
  std::string text(size_t n) {
    need(n);
    std::string s(reinterpret_cast<const char*>(p_ + pos_), n);
    pos_ += n;
    return s;
  }
  void expect(uint32_t magic) {
    if (u32() != magic) throw std::runtime_error("bad magic");
  }
  size_t pos() const { return pos_; }
  void seek(size_t p) {
    // A position equal to the size is allowed, since the last block of a file ends there.
    if (p > n_) throw std::runtime_error("seek past end");
    pos_ = p;
  }

 private:
  void need(size_t k) const {
    // Subtracting instead of adding k to pos_ avoids wrap-around for a huge k, and relies on pos_
    // never exceeding n_.
    if (k > n_ - pos_) throw std::runtime_error("truncated vector file");
  }
  const uint8_t* p_;
  size_t n_;
  size_t pos_ = 0;
};

struct State {
  uint32_t r[19];  // d0-d7, a0-a6, usp, ssp, sr, pc
  uint32_t prefetch[2];
  // Pairs of address and 16-bit word.
  std::vector<std::pair<uint32_t, uint16_t>> ram;
};
// Indexes into State::r. They must follow the order in which read_state fills the array.
enum { kUsp = 15, kSsp = 16, kSr = 17, kPc = 18 };

struct Vector {
  std::string name;
  State init, fina;
  uint32_t cycles = 0;
  bool address_error = false;
};

// The block length counts from its own first byte, so start is taken before reading it. The final
// seek goes to the declared end, whatever has been read of the block by then.
State read_state(Reader& r) {
  const size_t start = r.pos();
  const uint32_t len = r.u32();
  r.expect(0x01234567);
  State s;
  for (auto& v : s.r) v = r.u32();
  s.prefetch[0] = r.u32();
  s.prefetch[1] = r.u32();
  const uint32_t n = r.u32();
  // Each entry takes 6 bytes, so a count above the block length can only come from damaged data;
  // it is refused before the loop starts to allocate.
  if (n > len) throw std::runtime_error("RAM count beyond its block");
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t a = r.u32();
    s.ram.emplace_back(a, r.u16());
  }
  r.seek(start + len);
  return s;
}

// Each vector is a block holding a name block, two states and a list of bus transactions, each
// with its own length. Seeking to the end of each block keeps the reader in step even if a block
// has more data than is used here.
std::vector<Vector> read_vectors(const fs::path& p) {
  const auto data = gunzip(p);
  Reader r(data.data(), data.size());
  r.expect(0x1A3F5D71);
  const uint32_t count = r.u32();
  std::vector<Vector> out;
  for (uint32_t i = 0; i < count; ++i) {
    const size_t start = r.pos();
    const uint32_t len = r.u32();
    r.expect(0xABC12367);
    Vector v;
    const size_t name_start = r.pos();
    // This is the length of the whole name block; the length of the text itself follows the magic.
    const uint32_t name_len = r.u32();
    r.expect(0x89ABCDEF);
    v.name = r.text(r.u32());
    r.seek(name_start + name_len);
    v.init = read_state(r);
    v.fina = read_state(r);
    const size_t tr_start = r.pos();
    const uint32_t tr_len = r.u32();
    r.expect(0x456789AB);
    v.cycles = r.u32();
    const uint32_t entries = r.u32();
    for (uint32_t e = 0; e < entries; ++e) {
      const uint8_t kind = r.u8();
      r.u32();
      // Entries of kind 0 are shorter than the others. The unused fields must still be read, or
      // the next kind byte would be taken from the wrong place.
      if (kind != 0)
        for (int k = 0; k < 5; ++k) r.u32();
      // One such transaction marks the whole vector as an address error, and the test then leaves
      // it out.
      if (kind == 4 || kind == 5) v.address_error = true;
    }
    r.seek(tr_start + tr_len);
    r.seek(start + len);
    out.push_back(std::move(v));
  }
  return out;
}

// Where this core departs, by design, from the silicon the vectors were recorded from. Each
// entry names the file, the tests it covers (all when `applies` is null), what is not compared
// for them and why. Everything else of those tests is still compared.
enum Aspect : unsigned {
  kCycles = 1,    // the cycle count
  kFlags = 2,     // the SR bits in `sr_ignore`, also in a stacked exception frame
  kMemory = 4,    // memory contents
  kWhole = 8,     // nothing
  kResumePc = 16  // the recorded pc is the resume address itself (no prefetch refill)
};
struct Operands {
  uint16_t opcode;
  uint16_t extension;           // the word after the opcode
  // Points into the vector's initial state, so an Operands must not outlive that vector.
  const uint32_t* d;            // data registers before the instruction
  std::vector<uint32_t> bytes;  // byte data reads of the instruction
  std::vector<uint32_t> words;  // word data reads of the instruction
};
struct Departure {
  const char* file;
  bool (*applies)(const Operands&);
  unsigned aspects;
  // Has an effect only together with kFlags.
  uint32_t sr_ignore;
  const char* reason;
};

// Checks both decimal digits of a byte: 0x9A fails on the low one, 0xA0 on the high one, and 0x99
// passes.
bool bcd_digit_invalid(uint32_t b) {
  return (b & 0x0F) > 9 || (b & 0xF0) > 0x90;
}
bool bcd_operands_invalid(const Operands& o) {
  // Opcodes starting with 4 are NBCD, where any nonzero addressing mode means memory. In ABCD and
  // SBCD, bit 3 alone chooses between the register and the memory form.
  const bool memory = (o.opcode & 0xF000) != 0x4000 ? (o.opcode & 8) != 0 : (o.opcode & 0x38) != 0;
  if (!memory) {
    const bool nbcd = (o.opcode & 0xF000) == 0x4000;
    // NBCD has a single operand, so the register in bits 9 to 11 is examined only for ABCD and
    // SBCD.
    return bcd_digit_invalid(o.d[o.opcode & 7] & 0xFF) ||
           (!nbcd && bcd_digit_invalid(o.d[(o.opcode >> 9) & 7] & 0xFF));
  }
  for (uint32_t b : o.bytes)
    if (bcd_digit_invalid(b)) return true;
  return false;
}

// The source word of DIVS.W or DIVU.W: the last word read is the operand (a PC-relative form
// reads its displacement first).
uint32_t divisor(const Operands& o) {
  const int mode = (o.opcode >> 3) & 7, reg = o.opcode & 7;
  if (mode == 0) return o.d[reg] & 0xFFFF;
  // An immediate divisor is the word after the opcode, taken from the recorded prefetch and not
  // from the log of data reads.
  if (mode == 7 && reg == 4) return o.extension;
  return o.words.empty() ? 0 : o.words.back();
}
bool divides_by_zero(const Operands& o) {
  return divisor(o) == 0;
}
bool divide_overflows(const Operands& o) {
  const uint32_t s = divisor(o);
  // A zero divisor belongs to divides_by_zero. Leaving here also keeps the divisions below from
  // dividing by zero.
  if (s == 0) return false;
  const uint32_t d = o.d[(o.opcode >> 9) & 7];
  if (o.opcode & 0x0100) {
    // Opcode bit 8 marks DIVS. The division is done in 64 bits because 0x80000000 / -1 gives
    // 2147483648, which does not fit in 32 bits signed.
    const int64_t q = int64_t{static_cast<int32_t>(d)} / static_cast<int16_t>(s);
    return q < -32768 || q > 32767;
  }
  // The unsigned quotient must fit in 16 bits: 0x10000 / 1 overflows, 0xFFFF / 1 does not.
  return d / s > 0xFFFF;
}

// A row's name must equal the vector file's name without its suffix. Several rows can hold for one
// test and then add up: a DIVS by zero ignores cycles through one row and status bits 0x000E
// through another.
const Departure kDepartures[] = {
    {"AND.l", [](const Operands& o) { return (o.opcode & 0xFFF8) == 0x0280; }, kCycles, 0,
     "ANDI.L #,Dn charges the published 14 cycles; the silicon takes 16"},
    {"BCHG", [](const Operands& o) { return (o.opcode & 0x38) == 0; }, kCycles, 0,
     "bit operations on Dn charge the table's maximum whatever the bit number"},
    {"BCLR", [](const Operands& o) { return (o.opcode & 0x38) == 0; }, kCycles, 0,
     "bit operations on Dn charge the table's maximum whatever the bit number"},
    {"BSET", [](const Operands& o) { return (o.opcode & 0x38) == 0; }, kCycles, 0,
     "bit operations on Dn charge the table's maximum whatever the bit number"},
    {"BTST", [](const Operands& o) { return (o.opcode & 0xF1FF) == 0x013C; }, kCycles, 0,
     "BTST Dn,#imm charges 4 + the immediate's EA time (8); the silicon takes 10"},
    {"Bcc", [](const Operands& o) { return (o.opcode & 0xFF) == 0xFF; }, kWhole, 0,
     "displacement byte 0xFF is the 68020 long form, ILLEGAL on the 68000 type; the silicon "
     "branches to an odd address and takes an address error"},
    {"LINK", [](const Operands& o) { return o.opcode == 0x4E57; }, kMemory, 0,
     "LINK A7 stores the decremented A7; the silicon stores A7's value before the push"},
    {"STOP", nullptr, kCycles | kResumePc, 0,
     "STOP adds no cycles of its own; the recorded pc of a stopped processor is not refilled"},
    {"TAS", [](const Operands& o) { return (o.opcode & 0x38) != 0; }, kCycles, 0,
     "TAS to memory charges 14 + EA; the silicon takes 10 + EA"},
    {"ABCD", nullptr, kFlags, 0x0002, "V is left unchanged (undefined on the silicon)"},
    {"SBCD", nullptr, kFlags, 0x0002, "V is left unchanged (undefined on the silicon)"},
    {"NBCD", nullptr, kFlags, 0x000A, "N and V are left unchanged (undefined on the silicon)"},
    {"ABCD", bcd_operands_invalid, kWhole, 0,
     "non-decimal digits get this core's own correction, which differs from the silicon's"},
    {"SBCD", bcd_operands_invalid, kWhole, 0,
     "non-decimal digits get this core's own correction, which differs from the silicon's"},
    {"NBCD", bcd_operands_invalid, kWhole, 0,
     "non-decimal digits get this core's own correction, which differs from the silicon's"},
    {"CHK", nullptr, kCycles | kFlags, 0x000F,
     "CHK charges only the vector's fixed entry cycles and leaves Z, V and C unchanged; N is "
     "left alone without a trap and set for any negative register (the silicon clears N "
     "without a trap and tests the upper bound first)"},
    {"DIVS", nullptr, kCycles, 0, "fixed divide cycles, overflow or not"},
    {"DIVU", nullptr, kCycles, 0, "fixed divide cycles, overflow or not"},
    {"DIVS", divide_overflows, kFlags, 0x000C,
     "overflow leaves N and Z (undefined on the silicon)"},
    {"DIVU", divide_overflows, kFlags, 0x000C,
     "overflow leaves N and Z (undefined on the silicon)"},
    {"DIVS", divides_by_zero, kFlags, 0x000E,
     "a zero divisor leaves N, Z and V (undefined on the silicon)"},
    {"DIVU", divides_by_zero, kFlags, 0x000E,
     "a zero divisor leaves N, Z and V (undefined on the silicon)"},
    {"MULS", nullptr, kCycles, 0, "fixed multiply cycles (54 + EA), not operand dependent"},
    {"MULU", nullptr, kCycles, 0, "fixed multiply cycles (54 + EA), not operand dependent"},
    {"ILLEGAL_LINEA", nullptr, kCycles, 0, "line A entry charges 4 cycles"},
    {"ILLEGAL_LINEF", nullptr, kCycles, 0, "line F entry charges 4 cycles"},
};

struct Applied {
  unsigned aspects = 0;
  uint32_t sr_ignore = 0;
};
// Combines all matching rows by OR, so their order in the table does not matter. With no match
// both fields stay zero and everything is compared.
Applied departures_for(const std::string& file, const Operands& o) {
  Applied a;
  for (const auto& d : kDepartures)
    if (file == d.file && (!d.applies || d.applies(o))) {
      a.aspects |= d.aspects;
      a.sr_ignore |= d.sr_ignore;
    }
  return a;
}

// Feeds the test instantiation, so missing data gives an empty list here and not an error.
std::vector<std::string> vector_files() {
  std::vector<std::string> out;
  auto dir = testing_support::testdata_dir("m68000");
  if (!dir) return out;
  for (const auto& e : fs::directory_iterator(*dir)) {
    const std::string n = e.path().filename().string();
    const std::string suffix = ".json.bin.gz";
    // The size test comes first: it keeps the subtraction from wrapping and rejects a file named
    // by the suffix alone.
    if (n.size() > suffix.size() && n.compare(n.size() - suffix.size(), suffix.size(), suffix) == 0)
      out.push_back(n.substr(0, n.size() - suffix.size()));
  }
  // Directory order is unspecified; sorting gives the tests a stable order.
  std::sort(out.begin(), out.end());
  return out;
}

// Runs vectors one after another on a single core. It clears only the addresses that the previous
// vector set or wrote, so memory a vector does not mention reads as zero.
class Runner {
 public:
  Runner() {
    cpu.boot(1);
    // The longwords at 0 and 4, the reset vector, are zeroed after boot to match the zero that
    // clear leaves at the addresses of earlier vectors.
    cpu.poke32(0, 0);
    cpu.poke32(4, 0);
    cpu.track_writes = true;
  }

  // Empty when the test passes; otherwise what differed.
  std::string run(const Vector& v, const std::string& file) {
    clear();
    const State& s = v.init;
    for (int i = 0; i < 8; ++i) cpu.D[i] = s.r[i];
    for (int i = 0; i < 7; ++i) cpu.A[i] = s.r[8 + i];
    const uint32_t sr = s.r[kSr];
    // The status fields are set one at a time, because set_sr would also swap stacks using the A7
    // left by the previous vector. Both banks are then filled from the vector, and A7 takes the
    // one that S selects.
    cpu.T1 = (sr >> 15) & 1;
    cpu.T0 = 0;
    cpu.S = (sr >> 13) & 1;
    cpu.M = 0;
    cpu.interrupt_mask = (sr >> 8) & 7;
    cpu.set_ccr(sr & 0xFF);
    cpu.stack_bank[mc68000::kUSP] = s.r[kUsp];
    cpu.stack_bank[mc68000::kISP] = s.r[kSsp];
    cpu.A[7] = cpu.S ? s.r[kSsp] : s.r[kUsp];
    cpu.VBR = 0;
    cpu.stopped = 0;
    cpu.carried_cycles = 0;
    for (const auto& [a, w] : s.ram) set(a, w);
    set(s.r[kPc] - 4, static_cast<uint16_t>(s.prefetch[0]));
    set(s.r[kPc] - 2, static_cast<uint16_t>(s.prefetch[1]));
    // The recorded pc is 4 beyond the instruction, as two words have already been prefetched. With
    // a recorded pc of 0x1004 the opcode goes to 0x1000, the next word to 0x1002, and execution
    // starts at 0x1000.
    cpu.PC = s.r[kPc] - 4;
    // Emptied after the set-up, so that only what the instruction itself does is left for the
    // checks below.
    cpu.written.clear();
    cpu.accesses.clear();
    cpu.logging = true;
    Operands ops{
        static_cast<uint16_t>(s.prefetch[0]), static_cast<uint16_t>(s.prefetch[1]), s.r, {}, {}};

    const int cycles = cpu.execute();

    cpu.logging = false;
    for (const auto& a : cpu.accesses) {
      if (a.kind == 'r' && a.size == 1) ops.bytes.push_back(a.value);
      if (a.kind == 'r' && a.size == 2) ops.words.push_back(a.value);
    }
    // This has to wait until after execution, because some rows judge operands that are known only
    // from the logged reads.
    const Applied dep = departures_for(file, ops);
    if (dep.aspects & kWhole) return {};

    std::string diff;
    const State& f = v.fina;
    // Appends to diff and does not stop, so one failing vector lists all its differences at once.
    auto check = [&](const char* what, uint32_t got, uint32_t want) {
      if (got != want) {
        char b[96];
        std::snprintf(b, sizeof b, " %s=%08X(want %08X)", what, got, want);
        diff += b;
      }
    };
    static const char* names[] = {"D0", "D1", "D2", "D3", "D4", "D5", "D6", "D7",
                                  "A0", "A1", "A2", "A3", "A4", "A5", "A6"};
    for (int i = 0; i < 8; ++i) check(names[i], cpu.D[i], f.r[i]);
    for (int i = 0; i < 7; ++i) check(names[8 + i], cpu.A[i], f.r[8 + i]);
    // The active stack pointer lives in A7 and its bank slot may be out of date, so S decides
    // which of the two is read from the bank.
    const uint32_t usp = cpu.S ? cpu.stack_bank[mc68000::kUSP] : cpu.A[7];
    const uint32_t ssp = cpu.S ? cpu.A[7] : cpu.stack_bank[mc68000::kISP];
    check("USP", usp, f.r[kUsp]);
    check("SSP", ssp, f.r[kSsp]);
    // For NBCD, sr_ignore 0x000A gives the mask 0xFFF5, and N and V drop out on both sides.
    const uint32_t sr_mask = (dep.aspects & kFlags) ? 0xFFFF & ~dep.sr_ignore : 0xFFFF;
    check("SR", cpu.get_sr() & sr_mask, f.r[kSr] & sr_mask);
    // A STOP that did not stop the core, such as one refused in user mode, went through an
    // exception and is compared with the usual 4-byte prefetch offset.
    const bool resume = (dep.aspects & kResumePc) && cpu.stopped;
    check("PC", resume ? cpu.PC : cpu.PC + 4, f.r[kPc]);
    if (!(dep.aspects & kCycles)) check("cycles", static_cast<uint32_t>(cycles), v.cycles);
    if (dep.aspects & kMemory) return diff;

    std::map<uint32_t, uint16_t> want;
    // Addresses are cut to the 68000's 24 bits and made even, so that they compare with the
    // written addresses treated the same way below.
    for (const auto& [a, w] : f.ram) want[a & 0xFFFFFE] = w;
    for (const auto& [a, w] : want) {
      // A stacked exception frame holds the status register at the new SSP.
      const uint32_t m = a == (f.r[kSsp] & 0xFFFFFE) && cpu.S ? sr_mask : 0xFFFF;
      // Puts the low 16 address bits and the word into one number for the message: 0xABCD at
      // 0x001234 prints as 1234ABCD. The address part is equal on both sides, so only the word
      // decides.
      check("mem", a << 16 | (cpu.peek16(a) & m), a << 16 | (w & m));
    }
    for (uint32_t a : cpu.written)
      if (!want.count(a & 0xFFFFFE)) check("stray write", a, 0xFFFFFFFF);
    return diff;
  }

 private:
  // Remembers the address so that clear can zero it before the next vector.
  void set(uint32_t a, uint16_t w) {
    cpu.poke16(a, w);
    touched.push_back(a);
  }
  void clear() {
    // Tracking is off during the clean-up so that these pokes cannot add to the list being walked.
    // It must be on again before the next instruction runs.
    cpu.track_writes = false;
    for (uint32_t a : touched) cpu.poke16(a, 0);
    for (uint32_t a : cpu.written) cpu.poke8(a, 0);
    cpu.track_writes = true;
    touched.clear();
    cpu.written.clear();
  }

  M68000TestBus cpu;
  std::vector<uint32_t> touched;
};

class M68000Vectors : public testing::TestWithParam<std::string> {};

TEST_P(M68000Vectors, MatchesRecordedState) {
  auto dir = testing_support::testdata_dir("m68000");
  if (!dir) GTEST_SKIP() << "no m68000 test data";
  const std::string file = GetParam();
  const auto vectors = read_vectors(*dir / (file + ".json.bin.gz"));
  ASSERT_FALSE(vectors.empty());
  Runner runner;
  int failures = 0, address_errors = 0;
  for (const auto& v : vectors) {
    // Address errors are not modelled: odd word and long accesses go to the bus unchanged.
    if (v.address_error) {
      ++address_errors;
      continue;
    }
    const std::string diff = runner.run(v, file);
    // The counter rises only for a real difference. The first five are printed in full, and later
    // ones only add to the total below.
    if (!diff.empty() && ++failures <= 5) ADD_FAILURE() << file << " '" << v.name << "':" << diff;
  }
  EXPECT_EQ(failures, 0) << file << ": " << failures << " of " << vectors.size() << " differ ("
                         << address_errors << " address-error tests not compared)";
}

INSTANTIATE_TEST_SUITE_P(Files, M68000Vectors, testing::ValuesIn(vector_files()),
                         [](const testing::TestParamInfo<std::string>& i) {
                           std::string n = i.param;
                           // GoogleTest allows only letters, digits and underscores in these
                           // names, so a file such as AND.l becomes AND_l.
                           std::replace(n.begin(), n.end(), '.', '_');
                           return n;
                         });
// Without test data the list of files is empty, and GoogleTest would otherwise report the suite
// without instances as a failure.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(M68000Vectors);

}  // namespace
