#include "cpu/m68340/dma_module.h"

#include "cpu/m68340/mc68340.h"

namespace {
// Bytes per unit by size code; code 3 names no size and leaves the channel idle.
constexpr uint32_t kUnit[4] = {4, 1, 2, 0};
constexpr uint32_t kBlockUnits = 0x10000;
constexpr uint8_t kTxRequest = 0x40;  // serial OP bit 6: clear while the transmitter wants data
}  // namespace

void dma_module::write(uint32_t offset, uint32_t value, int size) {
  offset %= kSize;
  const uint32_t base = offset & ~(kChannelSize - 1);
  const uint32_t r = offset - base;
  regs.set(offset, value, size);
  if (size == 1 && r == kCsr && value == 0x7C) regs.set8(base + kCsr, 0);
  const uint32_t end = r + static_cast<uint32_t>(size);
  if (r < kSar + 4 && end > kSar)
    out_.printf("DMA sar %d\n", static_cast<int>(regs.get32(base + kSar)));
  if (r < kBtc + 4 && end > kBtc)
    out_.printf("DMA btc %d\n", static_cast<int>(regs.get32(base + kBtc)));
}

void dma_module::reset() {
  for (int ch = 0; ch < 2; ++ch) {
    const uint32_t b = ch * kChannelSize;
    regs.set8(b + kCsr, 0);
    regs.set16(b + kCcr, regs.get16(b + kCcr) & ~kCcrStart);
    regs.set16(b + kIntr, 0x000F);
    regs.set16(b + kMcr, 0x0080);
  }
}

void dma_module::clock(int cycles) {
  for (int i = 0; i < cycles; ++i) {
    if (!active()) return;
    for (int ch : {1, 0})
      if (running(ch) && !run_channel(ch, i == 0)) return;
  }
}

bool dma_module::run_channel(int ch, bool first_cycle) {
  const uint32_t b = ch * kChannelSize;
  const uint32_t ccr = reg16(ch, kCcr);
  if (kUnit[(ccr >> 8) & 3] == 0 || kUnit[(ccr >> 6) & 3] == 0) return true;
  switch ((ccr >> 4) & 3) {
    case 0:
      // A block is bounded per clock, however many cycles the step took, so that a huge count,
      // or a transfer that rewrites its own counter, spreads over later steps instead of
      // holding this one.
      if (!first_cycle) return true;
      for (uint32_t n = 0; n < kBlockUnits && running(ch); ++n) transfer_unit(ch);
      break;
    case 3:
      if (owner_.serial.op & kTxRequest) return false;
      transfer_unit(ch);
      break;
    default:
      return false;
  }
  const uint8_t csr = regs.get8(b + kCsr);
  regs.set8(b + kCsr, (csr & 0x7C) ? csr | 0x80 : csr & 0x7F);
  return true;
}

void dma_module::transfer_unit(int ch) {
  const uint32_t b = ch * kChannelSize;
  const uint32_t ccr = reg16(ch, kCcr);
  const uint32_t src_size = kUnit[(ccr >> 8) & 3];
  const uint32_t dst_size = kUnit[(ccr >> 6) & 3];
  const uint32_t sar = regs.get32(b + kSar);
  const uint32_t dar = regs.get32(b + kDar);
  const uint32_t v = src_size == 1   ? owner_.data_read8(sar)
                     : src_size == 2 ? owner_.data_read16(sar)
                                     : owner_.data_read32(sar);
  if (dst_size == 1)
    owner_.data_write8(dar, v & 0xFF);
  else if (dst_size == 2)
    owner_.data_write16(dar, v & 0xFFFF);
  else
    owner_.data_write32(dar, v);
  if (ccr & 0x0800) regs.set32(b + kSar, sar + src_size);
  if (ccr & 0x0400) regs.set32(b + kDar, dar + dst_size);
  const uint32_t btc = regs.get32(b + kBtc);
  // A count that is not a whole number of units ends with its last unit.
  const uint32_t left = btc > src_size ? btc - src_size : 0;
  regs.set32(b + kBtc, left);
  if (left == 0) {
    regs.set8(b + kCsr, regs.get8(b + kCsr) | kCsrDone);
    regs.set16(b + kCcr, regs.get16(b + kCcr) & ~kCcrStart);
  }
}

void dma_module::save_state(SnapshotWriter& out) const {
  regs.save(out);
}

void dma_module::load_state(SnapshotReader& in) {
  regs.load(in);
}
