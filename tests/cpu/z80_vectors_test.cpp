// Single-instruction vectors from another core's run with random states: every test of every
// file runs one step on a flat bus and must match registers, memory, port traffic and T-states,
// except where this core's defined behaviour departs (the list below).
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>

#include "cpu/z80/z80cpu_alu.h"
#include "cpu/z80/z80cpu_impl.h"
#include "test_support.h"
#include "z80_test_bus.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

struct State {
  uint32_t pc, sp, af, bc, de, hl, ix, iy, af_, bc_, de_, hl_, i, r, im, iff1, iff2;
  std::vector<std::pair<uint16_t, uint8_t>> ram;
};

State parse_state(const json& j) {
  State s{};
  auto u = [&](const char* k) { return j.at(k).get<uint32_t>(); };
  auto pair = [&](const char* hi, const char* lo) { return (u(hi) << 8) | u(lo); };
  s.pc = u("pc");
  s.sp = u("sp");
  s.af = pair("a", "f");
  s.bc = pair("b", "c");
  s.de = pair("d", "e");
  s.hl = pair("h", "l");
  s.ix = u("ix");
  s.iy = u("iy");
  s.af_ = u("af_");
  s.bc_ = u("bc_");
  s.de_ = u("de_");
  s.hl_ = u("hl_");
  s.i = u("i");
  s.r = u("r");
  s.im = u("im");
  s.iff1 = u("iff1");
  s.iff2 = u("iff2");
  for (const auto& e : j.at("ram")) s.ram.emplace_back(e[0].get<uint16_t>(), e[1].get<uint8_t>());
  return s;
}

// The instruction a file covers: its stem's bytes, -1 for the displacement ("dd cb __ 06").
struct Case {
  std::vector<int> op;
  State init;
  bool is(std::initializer_list<int> bytes) const {
    return std::equal(bytes.begin(), bytes.end(), op.begin(), op.end());
  }
  bool indexed() const { return op.size() == 2 && (op[0] == 0xDD || op[0] == 0xFD); }
  bool indexed_cb() const { return op.size() == 4 && (op[0] == 0xDD || op[0] == 0xFD); }
  bool ed(std::initializer_list<int> list) const {
    return op.size() == 2 && op[0] == 0xED &&
           std::find(list.begin(), list.end(), op[1]) != list.end();
  }
};

struct Expectation {
  State fin;
  int cycles = 0;
  uint8_t f_mask = 0xFF;
  std::vector<PortAccess> ports;
};

uint32_t r_plus(uint32_t r, uint32_t n) {
  return (r & 0x80) | ((r + n) & 0x7F);
}

// The whole effect of a step that only moves PC and counts refresh cycles.
void nothing_but(const Case& c, Expectation& e, uint32_t pc_step, uint32_t r_step, int cycles) {
  e.fin = c.init;
  e.fin.pc = (c.init.pc + pc_step) & 0xFFFF;
  e.fin.r = r_plus(c.init.r, r_step);
  e.cycles = cycles;
  e.ports.clear();
}

bool ixh_form(int op) {
  const int x = op >> 6, y = (op >> 3) & 7, z = op & 7;
  auto half = [](int r) { return r == 4 || r == 5; };
  if (!z80_detail::z80_index_form(op)) return false;
  if (x == 1) return y != 6 && z != 6;
  if (x == 2) return half(z);
  return op == 0x24 || op == 0x25 || op == 0x2C || op == 0x2D || op == 0x26 || op == 0x2E;
}

struct Departure {
  const char* name;
  bool (*applies)(const Case&);
  void (*adjust)(const Case&, Expectation&);
};

// Where this core is defined to differ from the generator of the data, and why.
const Departure kDepartures[] = {
    // Bits 5 and 3 of F are never derived from a result (only DAA sets them); the instructions
    // that move F as data (DAA, POP AF, EX AF,AF') are compared whole.
    {"flag bits 5 and 3",
     [](const Case& c) { return !c.is({0x27}) && !c.is({0xF1}) && !c.is({0x08}); },
     [](const Case&, Expectation& e) { e.f_mask &= static_cast<uint8_t>(~0x28); }},
    // BIT always clears P/V instead of copying Z into it.
    {"BIT clears P/V",
     [](const Case& c) {
       const int op = c.op.back();
       return (c.op.size() == 2 && c.op[0] == 0xCB && (op >> 6) == 1) ||
              (c.indexed_cb() && (op >> 6) == 1);
     },
     [](const Case&, Expectation& e) { e.fin.af &= ~uint32_t{z80cpu::kFlagPV}; }},
    // INI, IND, OUTI, OUTD and repeats: F is N plus Z from B, everything else 0.
    {"block I/O flags",
     [](const Case& c) {
       return c.ed({0xA2, 0xA3, 0xAA, 0xAB, 0xB2, 0xB3, 0xBA, 0xBB});
     },
     [](const Case&, Expectation& e) {
       e.fin.af = (e.fin.af & 0xFF00) | z80cpu::kFlagN | ((e.fin.bc & 0xFF00) ? 0 : z80cpu::kFlagZ);
     }},
    // INI and IND put the already decremented B on the high port lines, as OUTI does.
    {"INI/IND port from decremented B",
     [](const Case& c) {
       return c.ed({0xA2, 0xAA, 0xB2, 0xBA});
     },
     [](const Case&, Expectation& e) {
       for (auto& p : e.ports)
         if (!p.write) p.port = static_cast<uint16_t>(e.fin.bc);
     }},
    // DD CB d op forms that would also copy the result into a register are no-ops of 0 cycles.
    {"DD CB register-copy forms",
     [](const Case& c) { return c.indexed_cb() && !z80_detail::z80_index_cb_form(c.op[3]); },
     [](const Case& c, Expectation& e) { nothing_but(c, e, 4, 2, 0); }},
    // DD or FD before a byte with no indexed meaning is dropped: the step ends with PC on that
    // byte (0 cycles, 19 before HALT), and the byte runs as the next step.
    {"prefix with no indexed meaning",
     [](const Case& c) { return c.indexed() && !z80_detail::z80_index_form(c.op[1]); },
     [](const Case& c, Expectation& e) { nothing_but(c, e, 1, 2, c.op[1] == 0x76 ? 19 : 0); }},
    // EI with IFF1 clear runs the next instruction in the same step; in every such test it is
    // the NOP of zeroed memory (checked by the runner).
    {"EI runs the next instruction", [](const Case& c) { return c.is({0xFB}) && c.init.iff1 == 0; },
     [](const Case&, Expectation& e) {
       e.fin.pc = (e.fin.pc + 1) & 0xFFFF;
       e.fin.r = r_plus(e.fin.r, 1);
       e.cycles += 4;
     }},
    // RETI leaves the interrupt flip-flops alone.
    {"RETI keeps IFF1",
     [](const Case& c) {
       return c.ed({0x4D, 0x5D, 0x6D, 0x7D});
     },
     [](const Case& c, Expectation& e) { e.fin.iff1 = c.init.iff1; }},
    // HALT keeps PC on its opcode and uses up the cycle budget (the runner starts each step with
    // a full budget of 20000).
    {"HALT", [](const Case& c) { return c.is({0x76}); },
     [](const Case& c, Expectation& e) {
       e.fin.pc = c.init.pc;
       e.cycles = 20000;
     }},
    // The IXH/IXL/IYH/IYL forms cost 9 T-states (LD IXH,n included).
    {"index-half cycles", [](const Case& c) { return c.indexed() && ixh_form(c.op[1]); },
     [](const Case&, Expectation& e) { e.cycles = 9; }},
    // Undefined ED opcodes are no-ops of 0 cycles.
    {"undefined ED cycles",
     [](const Case& c) {
       return c.ed({0x77, 0x7F});
     },
     [](const Case&, Expectation& e) { e.cycles = 0; }},
};

std::string read_gz(const fs::path& p) {
  gzFile f = gzopen(p.c_str(), "rb");
  if (!f) return {};
  std::string out;
  char buf[1 << 16];
  int n;
  while ((n = gzread(f, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
  gzclose(f);
  return out;
}

std::vector<int> parse_stem(const std::string& stem) {
  std::vector<int> op;
  std::istringstream in(stem);
  std::string tok;
  while (in >> tok) op.push_back(tok == "__" ? -1 : std::stoi(tok, nullptr, 16));
  return op;
}

std::string hex(uint32_t v) {
  char b[16];
  std::snprintf(b, sizeof b, "%04x", v);
  return b;
}

// Runs one test; returns an empty string on a match, else what differed.
std::string run_one(Z80TestBus& cpu, const Case& c, const Expectation& e,
                    const std::vector<PortAccess>& port_script) {
  const State& s = c.init;
  cpu.PC = s.pc;
  cpu.SP = s.sp;
  cpu.AF = s.af;
  cpu.BC = s.bc;
  cpu.DE = s.de;
  cpu.HL = s.hl;
  cpu.IX = s.ix;
  cpu.IY = s.iy;
  cpu.AF_ = s.af_;
  cpu.BC_ = s.bc_;
  cpu.DE_ = s.de_;
  cpu.HL_ = s.hl_;
  cpu.I = s.i;
  cpu.R = s.r;
  cpu.r_written = s.r & 0x80;
  cpu.IM = s.im;
  cpu.IFF1 = s.iff1;
  cpu.IFF2 = s.iff2;
  cpu.halted = 0;
  cpu.cycle_period = cpu.cycle_budget = 20000;
  for (auto [a, v] : s.ram) cpu.mem[a] = v;
  cpu.ports.clear();
  cpu.writes.clear();
  cpu.port_inputs.clear();
  for (const auto& p : port_script)
    if (!p.write) cpu.port_inputs.push_back(p.value);

  const int cycles = cpu.step();

  std::ostringstream diff;
  auto reg = [&](const char* name, uint32_t got, uint32_t want) {
    if (got != want) diff << ' ' << name << '=' << hex(got) << " want " << hex(want);
  };
  reg("pc", cpu.PC, e.fin.pc);
  reg("sp", cpu.SP, e.fin.sp);
  reg("a", cpu.AF >> 8, e.fin.af >> 8);
  reg("f", cpu.AF & e.f_mask, e.fin.af & e.f_mask);
  reg("bc", cpu.BC, e.fin.bc);
  reg("de", cpu.DE, e.fin.de);
  reg("hl", cpu.HL, e.fin.hl);
  reg("ix", cpu.IX, e.fin.ix);
  reg("iy", cpu.IY, e.fin.iy);
  reg("af'", cpu.AF_, e.fin.af_);
  reg("bc'", cpu.BC_, e.fin.bc_);
  reg("de'", cpu.DE_, e.fin.de_);
  reg("hl'", cpu.HL_, e.fin.hl_);
  reg("i", cpu.I, e.fin.i);
  reg("r", cpu.r_visible(), e.fin.r);
  reg("im", cpu.IM, e.fin.im);
  reg("iff1", cpu.IFF1, e.fin.iff1);
  reg("iff2", cpu.IFF2, e.fin.iff2);
  reg("cycles", static_cast<uint32_t>(cycles), static_cast<uint32_t>(e.cycles));
  std::set<uint16_t> listed;
  for (auto [a, v] : e.fin.ram) {
    listed.insert(a);
    if (cpu.mem[a] != v) diff << " mem[" << hex(a) << "]=" << hex(cpu.mem[a]) << " want " << hex(v);
  }
  for (uint16_t a : cpu.writes)
    if (!listed.count(a)) diff << " stray write " << hex(a);
  if (cpu.ports != e.ports) diff << " port traffic differs";

  for (auto [a, v] : s.ram) cpu.mem[a] = 0;
  for (uint16_t a : cpu.writes) cpu.mem[a] = 0;
  return diff.str();
}

TEST(Z80Vectors, EveryFileMatchesApartFromTheListedDepartures) {
  const auto dir = testing_support::testdata_dir("z80");
  if (!dir) GTEST_SKIP() << "no z80 test data";
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(*dir))
    if (entry.path().string().ends_with(".json.gz")) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  ASSERT_FALSE(files.empty());

  Z80TestBus cpu;
  std::map<std::string, int> departures_used;
  int tests = 0, failed = 0;
  for (const auto& file : files) {
    std::string stem = file.filename().string();
    stem.resize(stem.size() - std::string(".json.gz").size());
    const json doc = json::parse(read_gz(file), nullptr, false);
    ASSERT_FALSE(doc.is_discarded()) << stem << ": unreadable JSON";
    int file_failures = 0;
    for (const auto& t : doc) {
      Case c{parse_stem(stem), parse_state(t.at("initial"))};
      Expectation e;
      e.fin = parse_state(t.at("final"));
      e.cycles = static_cast<int>(t.at("cycles").size());
      if (t.contains("ports"))
        for (const auto& p : t["ports"])
          e.ports.push_back(
              {p[0].get<uint16_t>(), p[1].get<uint8_t>(), p[2].get<std::string>() == "w"});
      const std::vector<PortAccess> script = e.ports;
      for (const auto& d : kDepartures)
        if (d.applies(c)) {
          d.adjust(c, e);
          ++departures_used[d.name];
        }
      if (c.is({0xFB}) && c.init.iff1 == 0) {
        const auto next = (c.init.pc + 1) & 0xFFFF;
        for (auto [a, v] : c.init.ram)
          ASSERT_FALSE(a == next && v != 0) << t["name"] << ": EI is not followed by a NOP";
      }
      ++tests;
      const std::string diff = run_one(cpu, c, e, script);
      if (!diff.empty()) {
        ++failed;
        if (++file_failures <= 2) ADD_FAILURE() << stem << " test " << t["name"] << ':' << diff;
      }
    }
  }
  std::ostringstream summary;
  for (const auto& [name, n] : departures_used) summary << "\n  " << name << ": " << n;
  std::printf("%d tests, %d failed; departures applied:%s\n", tests, failed, summary.str().c_str());
  EXPECT_EQ(failed, 0);
}

}  // namespace
