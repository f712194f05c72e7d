// Runs the independent single-instruction 6809 vectors: every test of every file, one
// instruction on flat RAM, comparing registers, memory and the cycle count.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "m6809_test_board.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;

// Every field is 32 bits wide, even the 8-bit registers, so the reader and the comparison can loop
// over them uniformly. dp holds the bare page number, while the core keeps it shifted left by 8 in
// dp_base.
struct Regs {
  uint32_t pc = 0, s = 0, u = 0, x = 0, y = 0, dp = 0, a = 0, b = 0, cc = 0;
};
struct State {
  Regs regs;
  std::vector<std::pair<uint16_t, uint8_t>> ram;
};
// The instruction that runs comes from init.ram. The bytes member serves to choose departures,
// work out their outcomes and print failures, so changing it alone doesn't change what the CPU
// executes.
struct Case {
  std::string name;
  std::vector<uint8_t> bytes;
  State init, fina;
  uint32_t cycles = 0;
};

// A file that can't be opened yields an empty vector. read_cases then finds no header and returns
// false, which is how the failure reaches the test.
std::vector<uint8_t> gunzip(const fs::path& p) {
  std::vector<uint8_t> out;
  gzFile f = gzopen(p.string().c_str(), "rb");
  if (!f) return out;
  uint8_t buf[65536];
  int n;
  while ((n = gzread(f, buf, sizeof buf)) > 0) out.insert(out.end(), buf, buf + n);
  gzclose(f);
  return out;
}

// Bounded little-endian reads over one chunk payload.
class Cursor {
 public:
  // Holds a bare pointer and owns nothing, so the buffer must outlive the cursor and every cursor
  // cut from it. read_cases copies names, bytes and RAM into each Case, so nothing in the cases
  // points back into the buffer.
  Cursor(const uint8_t* p, size_t n) : p_(p), n_(n) {}
  bool ok() const { return ok_; }
  size_t left() const { return n_ - pos_; }
  // After one failed read ok_ stays false, so every later read on this cursor returns 0 without
  // moving. Callers can read several fields in a row and check ok() once at the end.
  uint32_t u8() { return need(1) ? p_[pos_++] : 0; }
  uint32_t u16() {
    // The low byte is read in its own statement because the operands of | have no fixed evaluation
    // order. The bytes 34 12 give 0x34 | 0x12 << 8 = 0x1234.
    uint32_t lo = u8();
    return lo | u8() << 8;
  }
  uint32_t u32() {
    uint32_t lo = u16();
    return lo | u16() << 16;
  }
  Cursor sub(size_t n) {
    // The failure is recorded in this cursor, not in the empty one returned, which still reports
    // ok() until something is read from it. The parent is the one to check.
    if (!need(n)) return Cursor(p_, 0);
    Cursor c(p_ + pos_, n);
    pos_ += n;
    return c;
  }
  std::string tag() {
    if (!need(4)) return {};
    std::string t(reinterpret_cast<const char*>(p_ + pos_), 4);
    pos_ += 4;
    return t;
  }
  // Walks the chunks of this payload: fn(type, payload).
  template <class F>
  void chunks(F fn) {
    // A chunk header takes 8 bytes, a 4-character tag and a 32-bit length, so fewer bytes than
    // that end the walk.
    while (ok_ && left() >= 8) {
      std::string t = tag();
      uint32_t len = u32();
      Cursor c = sub(len);
      if (!ok_) return;
      // The whole payload was stepped over before this call, so the walk continues at the right
      // place even if fn reads part of it or ignores the tag. A read error inside fn marks c, not
      // this cursor, and fn has to report it itself.
      fn(t, c);
    }
  }

 private:
  bool need(size_t n) {
    // pos_ never exceeds n_, so the subtraction can't wrap. Testing pos_ + n > n_ instead could
    // overflow for a huge n.
    if (n > n_ - pos_) ok_ = false;
    return ok_;
  }
  const uint8_t* p_;
  size_t n_;
  size_t pos_ = 0;
  bool ok_ = true;
};

// The cursor is taken by value, so the caller's copy neither advances nor sees errors found here.
// They travel through ok, which is only ever cleared, so one bad chunk is enough to reject the
// file.
State read_state(Cursor c, bool& ok) {
  State st;
  c.chunks([&](const std::string& t, Cursor& p) {
    if (t == "REGS") {
      p.u16();  // mask
      Regs& r = st.regs;
      // The order of this list is the order of the values in the file. Each takes 16 bits, the
      // 8-bit registers included.
      for (uint32_t* f : {&r.pc, &r.s, &r.u, &r.x, &r.y, &r.dp, &r.a, &r.b, &r.cc}) *f = p.u16();
    } else if (t == "RAM ") {
      uint32_t n = p.u32();
      // Checking p.ok() stops a count larger than the payload from growing the list on and on with
      // zeros.
      for (uint32_t i = 0; i < n && p.ok(); ++i) {
        uint32_t addr = p.u32();
        uint8_t v = static_cast<uint8_t>(p.u8());
        st.ram.emplace_back(static_cast<uint16_t>(addr), v);
      }
    }
    ok = ok && p.ok();
  });
  ok = ok && c.ok();
  return st;
}

// Parses a whole file; false when it is not a complete 6809 vector file.
bool read_cases(const std::vector<uint8_t>& data, std::vector<Case>& cases) {
  Cursor top(data.data(), data.size());
  bool ok = true, header = false;
  top.chunks([&](const std::string& t, Cursor& p) {
    if (t == "MOO ") {
      p.u32();
      p.u32();
      header = p.tag() == "6809";
    } else if (t == "TEST") {
      Case c;
      p.u32();  // index
      p.chunks([&](const std::string& st, Cursor& q) {
        if (st == "NAME") {
          uint32_t n = q.u32();
          Cursor s = q.sub(n);
          for (uint32_t i = 0; i < n && s.ok(); ++i) c.name.push_back(static_cast<char>(s.u8()));
        } else if (st == "BYTS") {
          uint32_t n = q.u32();
          for (uint32_t i = 0; i < n && q.ok(); ++i)
            c.bytes.push_back(static_cast<uint8_t>(q.u8()));
        } else if (st == "INIT") {
          c.init = read_state(q, ok);
        } else if (st == "FINA") {
          c.fina = read_state(q, ok);
        } else if (st == "CYCL") {
          c.cycles = q.u32();
        }
        ok = ok && q.ok();
      });
      ok = ok && p.ok();
      cases.push_back(std::move(c));
    }
  });
  // Three separate failures are joined here: a bad read inside a chunk, a chunk that claims more
  // bytes than the file has, and a missing or different CPU tag. Cases may already have been added
  // when this is false, so the caller must not use them.
  return ok && top.ok() && header;
}

// What the runner compares, in this order; the first difference is reported.
enum Field { kPC, kS, kU, kX, kY, kDP, kA, kB, kCC, kMemory, kCycles, kFieldCount };
// Indexed by Field, so the names must stay in the order of the enum.
constexpr const char* kFieldNames[kFieldCount] = {"pc", "s", "u",  "x",      "y",     "dp",
                                                  "a",  "b", "cc", "memory", "cycles"};

// ram is built from the case's expected list and matches it index for index; compare relies on
// that instead of looking addresses up.
struct Result {
  Regs regs;
  std::vector<std::pair<uint16_t, uint8_t>> ram;  // the final value of every expected byte
  std::set<uint16_t> written;
  uint32_t cycles;
};

// ---------------------------------------------------------------------------------------
// Departures: where this core's defined behaviour differs from the data set. Each entry
// names the cases (by stem and, where it matters, by the instruction bytes or the initial
// state) and either the fields that are not compared or a rewrite of the expected state to
// what this core defines. Everything not listed is compared in full.
// ---------------------------------------------------------------------------------------
struct Departure {
  const char* reason;
  std::function<bool(const std::string& stem, const Case&)> applies;
  std::vector<Field> skip;                      // fields not compared
  std::function<void(const Case&, Case&)> fix;  // or: the defined outcome
};

// The opcode bytes of a stem ("10 8e" -> {0x10, 0x8E}).
std::vector<uint8_t> stem_bytes(const std::string& stem) {
  std::vector<uint8_t> v;
  std::istringstream in(stem);
  std::string part;
  while (in >> part) v.push_back(static_cast<uint8_t>(std::stoul(part, nullptr, 16)));
  return v;
}

// Stems this core runs as "undefined: nothing happens" while the data set gives them an
// undocumented meaning.
const std::set<std::string> kUndefinedPage1 = {"01", "02", "05", "0b", "18", "1b", "38", "3e", "41",
                                               "42", "45", "4b", "4e", "51", "52", "55", "5b", "5e",
                                               "61", "62", "65", "6b", "71", "72", "75", "7b"};
const std::set<std::string> kUndefinedPrefixed = {
    "10 20", "10 3e", "10 87", "10 c3", "10 c7", "10 d3", "10 e3", "10 f3", "11 3e",
    "11 87", "11 8f", "11 c3", "11 c7", "11 cf", "11 d3", "11 e3", "11 f3"};

// Tells by opcode column whether a postbyte follows: high digit 6, A or E of the last opcode byte,
// plus unprefixed 30 to 33. "10 ae" qualifies through its AE. The undefined stems are ruled out
// first because some, such as "61", fall in those columns although this core reads no postbyte for
// them.
bool indexed_stem(const std::string& stem) {
  if (kUndefinedPage1.count(stem) || kUndefinedPrefixed.count(stem)) return false;
  const auto op = stem_bytes(stem);
  const int hi = op.back() >> 4;
  return hi == 0x6 || hi == 0xA || hi == 0xE || (op.size() == 1 && op[0] >= 0x30 && op[0] <= 0x33);
}

// The postbyte of an indexed instruction, when the stem is one.
std::optional<uint8_t> postbyte(const std::string& stem, const Case& c) {
  // The postbyte follows the opcode, so it is bytes[1] for "a6" and bytes[2] for "10 ae".
  const size_t at = stem_bytes(stem).size();
  if (!indexed_stem(stem) || c.bytes.size() <= at) return std::nullopt;
  return c.bytes[at];
}

bool undefined_indexed_form(const std::string& stem, const Case& c, bool indirect) {
  auto p = postbyte(stem, c);
  // With bit 7 clear the low bits belong to a 5-bit offset, not a form number, so 0x07 is no
  // match. 0x87 matches as form 7 without indirection and 0x97 as form 7 with it.
  if (!p || !(*p & 0x80) || bool(*p & 0x10) != indirect) return false;
  const int form = *p & 0x0F;
  return form == 7 || form == 10 || form == 14;
}

// The expected outcome of an instruction that does nothing but move pc.
void nothing_but_pc(const Case& raw, Case& c, uint32_t length, uint32_t cycles) {
  // Everything is rebuilt from the initial state, flags and memory included, so a stray store or
  // register change still shows up. pc wraps at 64 KB: length 1 from 0xFFFF gives 0.
  c.fina.regs = raw.init.regs;
  c.fina.regs.pc = (raw.init.regs.pc + length) & 0xFFFF;
  c.fina.ram = raw.init.ram;
  c.cycles = cycles;
}

constexpr std::initializer_list<Field> kAllButDp = {kPC, kS, kU,  kX,      kY,
                                                    kA,  kB, kCC, kMemory, kCycles};
constexpr std::initializer_list<Field> kRegisters = {kPC, kS, kU, kX, kY, kDP, kA, kB, kCC};

// Several entries may match one case: their skipped fields add up, and their fixes run in this
// order on the same working copy. An entry that matches no test in the data fails the run, so a
// departure must be removed when the core stops needing it.
std::vector<Departure> departures() {
  return {
      {"undefined page-1 opcodes do nothing for 2 cycles; the data runs undocumented "
       "variants of their neighbours",
       [](const std::string& stem, const Case&) { return kUndefinedPage1.count(stem) > 0; },
       {},
       [](const Case& raw, Case& c) { nothing_but_pc(raw, c, 1, 2); }},
      {"undefined second bytes after 0x10/0x11 consume both bytes and cost 0 cycles; the data "
       "runs undocumented variants",
       [](const std::string& stem, const Case&) { return kUndefinedPrefixed.count(stem) > 0; },
       {},
       [](const Case& raw, Case& c) { nothing_but_pc(raw, c, 2, 0); }},
      {"undefined store-immediate opcodes write the register into their own operand bytes; "
       "the data leaves memory unchanged (and charges 3 cycles for 8F, here 2)",
       [](const std::string& stem, const Case&) {
         return stem == "87" || stem == "c7" || stem == "8f" || stem == "cf" || stem == "10 8f" ||
                stem == "10 cf";
       },
       {},
       [](const Case& raw, Case& c) {
         const Regs& r = raw.init.regs;
         const bool prefix = raw.bytes[0] == 0x10;
         const uint8_t op = raw.bytes[prefix ? 1 : 0];
         // The operand starts right after the opcode. For 10 8F at pc 0x1000 with y = 0x1234, at
         // is 0x1002, so 0x12 is expected there and 0x34 at 0x1003.
         const uint32_t at = (r.pc + (prefix ? 2 : 1)) & 0xFFFF;
         std::vector<uint8_t> value;
         if (op == 0x87) value = {static_cast<uint8_t>(r.a)};
         if (op == 0xC7) value = {static_cast<uint8_t>(r.b)};
         const uint32_t word = op == 0x8F ? (prefix ? r.y : r.x) : (prefix ? r.s : r.u);
         if (op == 0x8F || op == 0xCF)
           value = {static_cast<uint8_t>(word >> 8), static_cast<uint8_t>(word)};
         if (op == 0x8F && !prefix) c.cycles = 2;
         // Only bytes already in the expected list are changed. A store to an address missing from
         // the list would still be reported by compare as an unexpected write.
         for (size_t i = 0; i < value.size(); ++i)
           for (auto& [addr, v] : c.fina.ram)
             if (addr == ((at + i) & 0xFFFF)) v = value[i];
       }},
      {"undefined indexed forms 7, A and E give ea 0 with no extra cycles; the data charges "
       "cycles for them",
       [](const std::string& stem, const Case& c) {
         return undefined_indexed_form(stem, c, false);
       },
       {kCycles},
       {}},
      {"undefined indexed forms 7, A and E with bit 4 set are not indirect here (ea 0); the "
       "data reads a pointer, so every result that depends on the operand differs",
       [](const std::string& stem, const Case& c) { return undefined_indexed_form(stem, c, true); },
       kAllButDp,
       {}},
      {"postbyte form 15 without indirection is taken as extended with 5 extra cycles; the "
       "data charges 2",
       [](const std::string& stem, const Case& c) {
         auto p = postbyte(stem, c);
         // The mask drops bits 5 and 6, which select the index register, and keeps bit 4 so that
         // indirect forms don't match: 0xAF passes, 0x9F doesn't.
         return p && (*p & 0x9F) == 0x8F;
       },
       {kCycles},
       {}},
      {"TFR and EXG with registers of different widths or codes that name no register: "
       "this core moves 0xFF by its own rules (checked in m6809_test)",
       [](const std::string& stem, const Case& c) {
         if ((stem != "1e" && stem != "1f") || c.bytes.size() < 2) return false;
         const int r1 = c.bytes[1] >> 4, r2 = c.bytes[1] & 0x0F;
         auto none = [](int r) { return r == 6 || r == 7 || r >= 12; };
         // Codes below 8 are 16-bit registers and the rest 8-bit, so differing bit 3 means mixed
         // widths. 0x18 gives 1 ^ 8 = 9 and departs; 0x8B gives 3, names two real registers and is
         // compared in full.
         return ((r1 ^ r2) & 8) || none(r1) || none(r2);
       },
       kRegisters,
       {}},
      {"SEX clears V; the data leaves it unchanged",
       [](const std::string& stem, const Case&) { return stem == "1d"; },
       {},
       [](const Case&, Case& c) { c.fina.regs.cc &= ~0x02u; }},
  };
}

std::string hex(uint32_t v, int w = 4) {
  char b[16];
  std::snprintf(b, sizeof b, "%0*X", w, v);
  return b;
}

// The first differing field, or nothing.
std::optional<std::string> compare(const Case& c, const Result& r, const std::set<Field>& skip) {
  const Regs& e = c.fina.regs;
  // Both arrays follow the Field enum from kPC to kCC, since one index serves them, the skip set
  // and the names.
  const uint32_t got[] = {r.regs.pc, r.regs.s, r.regs.u, r.regs.x, r.regs.y,
                          r.regs.dp, r.regs.a, r.regs.b, r.regs.cc};
  const uint32_t want[] = {e.pc, e.s, e.u, e.x, e.y, e.dp, e.a, e.b, e.cc};
  for (int f = kPC; f <= kCC; ++f) {
    if (skip.count(static_cast<Field>(f)) || got[f] == want[f]) continue;
    return std::string(kFieldNames[f]) + " is " + hex(got[f]) + ", expected " + hex(want[f]);
  }
  if (!skip.count(kMemory)) {
    std::set<uint16_t> listed;
    for (size_t i = 0; i < c.fina.ram.size(); ++i) {
      listed.insert(c.fina.ram[i].first);
      if (r.ram[i].second != c.fina.ram[i].second)
        return "memory " + hex(c.fina.ram[i].first) + " is " + hex(r.ram[i].second, 2) +
               ", expected " + hex(c.fina.ram[i].second, 2);
    }
    // Any store outside the expected list fails, even one that puts back the value already there,
    // which comparing memory contents alone would miss.
    for (uint16_t a : r.written)
      if (!listed.count(a)) return "memory " + hex(a) + " written, expected untouched";
  }
  if (!skip.count(kCycles) && r.cycles != c.cycles)
    return "cycles " + std::to_string(r.cycles) + ", expected " + std::to_string(c.cycles);
  return std::nullopt;
}

Result run(const Case& c) {
  // One CPU object serves every case, so whatever an instruction can leave behind has to be set
  // again below: memory, registers, wait flags, interrupt lines and the write log.
  static FlatRam6809 cpu;
  cpu.mem.fill(0);
  for (auto [a, v] : c.init.ram) cpu.mem[a] = v;
  const Regs& i = c.init.regs;
  cpu.pc = i.pc;
  cpu.s = i.s;
  cpu.u = i.u;
  cpu.x = i.x;
  cpu.y = i.y;
  cpu.dp_base = i.dp << 8;
  cpu.a = static_cast<uint8_t>(i.a);
  cpu.b = static_cast<uint8_t>(i.b);
  cpu.cc = static_cast<uint8_t>(i.cc);
  cpu.wait_flags = 0;
  cpu.irq_line = cpu.firq_line = cpu.nmi_line = 0;
  cpu.writes.clear();
  cpu.record = true;
  Result r;
  r.cycles = static_cast<uint32_t>(cpu.execute());
  cpu.record = false;
  // The values must stand in the order Regs declares its members. The shift undoes the one made on
  // loading: dp 0x12 becomes dp_base 0x1200 and comes back as 0x12.
  r.regs = {cpu.pc, cpu.s, cpu.u, cpu.x, cpu.y, cpu.dp_base >> 8, cpu.a, cpu.b, cpu.cc};
  for (auto [a, v] : c.fina.ram) r.ram.emplace_back(a, cpu.mem[a]);
  r.written.insert(cpu.writes.begin(), cpu.writes.end());
  return r;
}

TEST(M6809Vectors, EveryTestOfEveryFileMatches) {
  auto dir = testing_support::testdata_dir("m6809");
  if (!dir) GTEST_SKIP() << "no m6809 test data";
  std::vector<fs::path> files;
  for (auto& e : fs::directory_iterator(*dir)) {
    const std::string n = e.path().filename().string();
    // Requiring more than the 7 characters of the suffix leaves a stem of at least one character
    // for stem_bytes to parse.
    if (n.size() > 7 && n.ends_with(".moo.gz")) files.push_back(e.path());
  }
  // Directory order is unspecified; sorting keeps the output the same from run to run.
  std::sort(files.begin(), files.end());
  ASSERT_FALSE(files.empty()) << "no .moo.gz files in " << *dir;

  const auto deps = departures();
  std::map<std::string, int> failures_by_stem;
  std::vector<int> departure_uses(deps.size());
  size_t total = 0, failed = 0;
  for (const auto& file : files) {
    const std::string stem =
        file.filename().string().substr(0, file.filename().string().size() - 7);
    std::vector<Case> cases;
    ASSERT_TRUE(read_cases(gunzip(file), cases)) << file << " is not a complete vector file";
    ASSERT_FALSE(cases.empty()) << file;
    int shown = 0;
    for (const Case& raw : cases) {
      // Fixes change this copy while raw stays as read, so a departure's test and its fix don't
      // see what an earlier entry altered.
      Case c = raw;
      std::set<Field> skip;
      for (size_t k = 0; k < deps.size(); ++k) {
        if (!deps[k].applies(stem, raw)) continue;
        departure_uses[k] += 1;
        skip.insert(deps[k].skip.begin(), deps[k].skip.end());
        if (deps[k].fix) deps[k].fix(raw, c);
      }
      ++total;
      const Result r = run(c);
      if (auto diff = compare(c, r, skip)) {
        ++failed;
        ++failures_by_stem[stem];
        // Setting this environment variable prints every failure. Otherwise three per file are
        // shown, and the totals below still count them all.
        if (std::getenv("M6809_VECTORS_ALL")) {
          std::string bytes;
          for (uint8_t v : c.bytes) bytes += hex(v, 2) + " ";
          std::printf("FAIL %s | %s| %s\n", stem.c_str(), bytes.c_str(), diff->c_str());
        }
        if (shown++ < 3) ADD_FAILURE() << stem << " test \"" << c.name << "\": " << *diff;
      }
    }
  }
  for (auto& [stem, n] : failures_by_stem) std::printf("stem %s: %d failures\n", stem.c_str(), n);
  for (size_t k = 0; k < deps.size(); ++k) {
    std::printf("departure applied to %d tests: %s\n", departure_uses[k], deps[k].reason);
    EXPECT_GT(departure_uses[k], 0) << "departure never used: " << deps[k].reason;
  }
  std::printf("%zu tests in %zu files, %zu failed\n", total, files.size(), failed);
  EXPECT_EQ(failed, 0u);
}

}  // namespace
