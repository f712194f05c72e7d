/*
 * Presents a block-compressed container as a seekable stream over another stream. The constructor
 * finishes with LoadHeaders, which either reads the chain of block headers into headers_ or
 * switches to pass-through, where calls go straight to the underlying stream. Read finds a block
 * by dividing the position and decodes it, while Write and SetSize recompress the blocks they
 * touch and then bring headers and totals up to date. This works only if each block but the last
 * holds exactly kBlockSize unpacked bytes. TECLFileStream puts such a stream over a file.
 */
#include "container/ecl_stream.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <limits>

#include "container/ppm_coder.h"
#include "platform/file_util.h"

namespace {

constexpr uint8_t kMagic[4] = {'A', 'A', 'C', 'S'};
constexpr uint8_t kVersion[4] = {0x29, 0x5C, 0x8F, 0x3F};  // 1.12 as a 32-bit float
// Offsets are 32-bit in the file; the logical size is kept below what an int32 holds.
constexpr int64_t kMaxLogicalSize = std::numeric_limits<int32_t>::max();
// next_offset is stored in 32 bits, so Write refuses a layout that would pass this.
constexpr int64_t kMaxFileOffset = std::numeric_limits<uint32_t>::max();

// Assembles the value byte by byte, so the result does not depend on the host's byte order: 01 02
// 00 00 gives 513. The casts come before the shifts to keep the top byte out of a sign bit.
uint32_t get_u32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

void put_u32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

[[noreturn]] void fail(const char* message) {
  throw ECLError(message);
}

int zlib_level(uint8_t level) {
  return level == eclFastest ? 1 : 5;
}

struct PpmParameters {
  int memory_mb;
  int order;
};

PpmParameters ppm_parameters(uint8_t level) {
  return level == eclGood ? PpmParameters{20, 5} : PpmParameters{50, 16};
}

// Deflate's best case is 258 bytes from two bits, so a block that claims more cannot be real;
// refusing it here keeps a reader from allocating the logical size of a forged container.
constexpr uint64_t kMaxDeflateRatio = 1032;

// A plausibility check on sizes alone, made before a block is decoded. A deflate block of 100
// packed bytes may claim up to 103200 unpacked ones; stored blocks must match exactly, and the
// remaining levels are only required not to be empty.
bool packed_size_can_hold(uint8_t level, uint32_t packed, uint32_t unpacked) {
  if (packed == 0) return false;
  if (level == eclNone) return packed == unpacked;
  if (level == eclFastest || level == eclNormal)
    return static_cast<uint64_t>(packed) * kMaxDeflateRatio >= unpacked;
  return true;
}

// Inflates one complete zlib stream into exactly out_size bytes in one call (zlib then keeps
// no window copy); false when the data is damaged, *size_ok false when it holds more or fewer
// bytes than that.
bool inflate_block(const uint8_t* in, std::size_t in_size, uint8_t* out, std::size_t out_size,
                   bool* size_ok) {
  z_stream zs{};
  if (inflateInit(&zs) != Z_OK) return false;
  zs.next_in = const_cast<Bytef*>(in);
  zs.avail_in = static_cast<uInt>(in_size);
  zs.next_out = out;
  zs.avail_out = static_cast<uInt>(out_size);
  int rc = inflate(&zs, Z_FINISH);
  // Must be taken before the probe below replaces avail_out.
  std::size_t produced = out_size - zs.avail_out;
  bool more_output = false;
  if (rc == Z_BUF_ERROR && zs.avail_out == 0 && zs.avail_in > 0) {
    // Full before the end: one more byte tells a longer stream from a trailer still to read.
    uint8_t probe;
    zs.next_out = &probe;
    zs.avail_out = 1;
    int rc2 = inflate(&zs, Z_FINISH);
    more_output = zs.avail_out == 0;
    // A stream that goes on past the expected size is reported as ended, so the caller sees a
    // wrong size and not damaged data.
    rc = more_output ? Z_STREAM_END : rc2;
  }
  inflateEnd(&zs);
  if (rc != Z_STREAM_END) return false;
  *size_ok = !more_output && produced == out_size;
  return true;
}

}  // namespace

// Takes and returns the raw register, so a result can be passed back as crc to continue over the
// next piece; a size of zero returns crc unchanged.
uint32_t CRC32(const void* data, std::size_t size, uint32_t crc) {
  // zlib inverts before and after; undoing both gives the plain reflected register.
  return ~static_cast<uint32_t>(crc32_z(~crc & 0xFFFFFFFFu, static_cast<const Bytef*>(data), size));
}

TECLStream::TECLStream(TStream* underlying, TECLCompressionLevel level, const std::string& password,
                       bool create)
    : underlying_(underlying), level_(level) {
  if (!underlying_) fail("TECLStream.Create - data stream = nil.");
  if (!password.empty()) fail("TECLStream.Create - encrypted containers are not supported.");
  if (create) {
    // Bytes not set below stay zero, including the block count at 12 and the password flag at 22
    // that LoadHeaders tests.
    header_.fill(0);
    std::memcpy(header_.data(), kMagic, 4);
    put_u32(header_.data() + 4, kBlockSize);
    std::memcpy(header_.data() + 16, kVersion, 4);
    header_[20] = level;
    underlying_->SetPosition(0);
    if (underlying_->Write(header_.data(), kHeaderSize) != kHeaderSize)
      fail(
          "TECLStream.Create - error writing to data stream. May be data stream in read only "
          "mode.");
    // Drops whatever followed the header in a stream that already had content.
    underlying_->SetSize(kHeaderSize);
  }
  underlying_->SetPosition(0);
  // A new container is read back like an existing one, so both get their state from the same code.
  LoadHeaders();
}

// Resets all state and rebuilds it from the underlying stream, whose position is put back on both
// normal exits.
void TECLStream::LoadHeaders() {
  int64_t saved = underlying_->Position();
  int64_t file_size = underlying_->Size();
  size_ = file_size;
  current_block_ = 0;
  packed_total_ = 0;
  position_ = 0;
  headers_.Clear();
  underlying_->SetPosition(0);
  // Pass-through is assumed until the header has passed its checks; a stream that is too short or
  // lacks the magic stays in it and is not an error.
  pass_through_ = true;
  compression_rate_ = 100.0;
  std::array<uint8_t, kHeaderSize> h{};
  if (file_size < kHeaderSize || underlying_->Read(h.data(), kHeaderSize) != kHeaderSize ||
      std::memcmp(h.data(), kMagic, 4) != 0) {
    level_ = eclNone;
    underlying_->SetPosition(saved);
    return;
  }
  if (h[22] != 0) fail("TECLStream.LoadHeaders - no password specified.");
  if (get_u32(h.data() + 4) != kBlockSize) fail("TECLStream.LoadHeaders - invalid block size.");
  uint32_t count = get_u32(h.data() + 12);
  // Dividing the file size bounds the count without a product that could overflow, and rejects an
  // absurd count before the loop.
  if (count > (file_size - kHeaderSize) / kBlockHeaderSize)
    fail("TECLStream.LoadHeaders - invalid block count.");
  header_ = h;
  pass_through_ = false;
  level_ = h[20];
  size_ = 0;

  int64_t pos = kHeaderSize;
  for (uint32_t i = 0; i < count; ++i) {
    if (file_size - pos < kBlockHeaderSize) {
      // Cut short: keep the complete blocks. Only a writable stream is repaired in place.
      put_u32(header_.data() + 12, i);
      if (underlying_->Writable()) {
        if (pos < file_size) underlying_->SetSize(pos);
        SaveHeader();
      }
      break;
    }
    uint8_t raw[kBlockHeaderSize];
    underlying_->SetPosition(pos);
    underlying_->ReadBuffer(raw, kBlockHeaderSize);
    TECLHeader b{get_u32(raw), get_u32(raw + 4), get_u32(raw + 8), get_u32(raw + 12)};
    // next_offset may leave a gap after a block but may not point back into it, so the walk moves
    // forward and cannot loop. The last condition requires the previous block to be full, because
    // Read and Write find blocks by division.
    bool sane = b.unpacked_size > 0 && b.unpacked_size <= kBlockSize &&
                b.packed_size <= file_size - pos - kBlockHeaderSize &&
                b.next_offset >= pos + kBlockHeaderSize + b.packed_size &&
                packed_size_can_hold(level_, b.packed_size, b.unpacked_size) &&
                (i == 0 || headers_[static_cast<int>(i) - 1].unpacked_size == kBlockSize);
    if (!sane) fail("TECLStream.LoadHeaders - invalid block header.");
    headers_.Add(b, pos);
    size_ += b.unpacked_size;
    packed_total_ += b.packed_size;
    pos = b.next_offset;
  }
  // The cached header follows the number of blocks accepted, which is lower than the stored count
  // after a cut-short file.
  put_u32(header_.data() + 12, static_cast<uint32_t>(headers_.Count()));
  update_rate();
  underlying_->SetPosition(saved);
}

void TECLStream::SaveHeader() {
  put_u32(header_.data() + 12, static_cast<uint32_t>(headers_.Count()));
  underlying_->SetPosition(0);
  underlying_->WriteBuffer(header_.data(), kHeaderSize);
}

// Packed bytes as a percentage of the logical size, without block headers: 250 packed for 1000
// logical gives 25. An empty container gives 0 and avoids the division.
void TECLStream::update_rate() {
  if (pass_through_)
    compression_rate_ = 100.0;
  else
    compression_rate_ = size_ == 0 ? 0.0 : static_cast<double>(packed_total_) * 100.0 / size_;
}

// Fills in the sizes and the checksum but not next_offset, which depends on the layout and is left
// to the caller. The checksum covers the unpacked bytes, so it also catches a faulty decode.
void TECLStream::PrepareBufferForWriting(const uint8_t* bytes, uint32_t size, TECLHeader& header,
                                         std::vector<uint8_t>& packed) const {
  header.unpacked_size = size;
  header.crc = CRC32(bytes, size);
  if (level_ == eclNone) {
    packed.assign(bytes, bytes + size);
  } else if (level_ == eclFastest || level_ == eclNormal) {
    // compressBound gives the worst case for this size, so incompressible data still fits; the
    // buffer is cut to the real length afterwards.
    uLongf len = compressBound(size);
    packed.resize(len);
    if (compress2(packed.data(), &len, bytes, size, zlib_level(level_)) != Z_OK || len == 0)
      fail("TECLStream.PrepareBufferForWriting - compression error in PrepareBuffer.");
    packed.resize(len);
  } else if (level_ == eclGood || level_ == eclMax) {
    PpmParameters ppm = ppm_parameters(level_);
    // Leaves room for data that grows: 1000 bytes get a buffer of 1100.
    packed.resize(std::size_t{size} + size / 20 + 50);
    std::size_t len =
        PPMCompressBuffer(bytes, size, packed.data(), packed.size(), ppm.memory_mb, ppm.order);
    if (len == 0) fail("TECLStream.PrepareBufferForWriting - compression error in PrepareBuffer.");
    packed.resize(len);
  } else {
    fail("TECLStream.PrepareBufferForWriting - compression error in PrepareBuffer.");
  }
  header.packed_size = static_cast<uint32_t>(packed.size());
}

std::vector<uint8_t> TECLStream::LoadBlock(int index) {
  std::vector<uint8_t> out(headers_[index].unpacked_size);
  load_block_into(index, out.data());
  return out;
}

// The caller must provide unpacked_size bytes at out. They are written before the checksum is
// compared, so after an exception out may hold bad data.
void TECLStream::load_block_into(int index, uint8_t* out) {
  const TECLHeader& h = headers_[index];
  underlying_->SetPosition(headers_.Offset(index) + kBlockHeaderSize);
  uint32_t crc = 0;
  if (level_ == eclNone) {
    if (h.packed_size != h.unpacked_size)
      fail("TECLStream.LoadBlock - decompression error, invalid size.");
    if (underlying_->Read(out, h.packed_size) != h.packed_size)
      fail("TECLStream.LoadBlock - decompression error.");
    crc = CRC32(out, h.unpacked_size);
  } else if (level_ >= eclFastest && level_ <= eclMax) {
    const uint8_t* in = nullptr;
    int64_t start = headers_.Offset(index) + kBlockHeaderSize;
    // A stream that lives in memory is decoded straight from its buffer. Otherwise the packed
    // bytes are read from the position set above into a buffer reused between calls.
    if (uint8_t* memory = underlying_->Memory();
        memory && start + h.packed_size <= underlying_->Size()) {
      in = memory + start;
    } else {
      packed_buffer_.resize(h.packed_size);
      if (underlying_->Read(packed_buffer_.data(), h.packed_size) != h.packed_size)
        fail("TECLStream.LoadBlock - decompression error.");
      in = packed_buffer_.data();
    }
    bool size_ok = false;
    if (level_ == eclGood || level_ == eclMax) {
      std::size_t got = PPMDecompressBuffer(in, h.packed_size, out, h.unpacked_size);
      if (got == 0) fail("TECLStream.LoadBlock - decompression error.");
      size_ok = got == h.unpacked_size;
    } else if (!inflate_block(in, h.packed_size, out, h.unpacked_size, &size_ok)) {
      fail("TECLStream.LoadBlock - decompression error.");
    }
    if (!size_ok) fail("TECLStream.LoadBlock - decompression error, invalid size.");
    crc = CRC32(out, h.unpacked_size);
  } else {
    fail("TECLStream.LoadBlock - decompression error.");
  }
  if (crc != h.crc) fail("TECLStream.LoadBlock - decompression crc error.");
}

int64_t TECLStream::Read(void* buffer, int64_t n) {
  if (pass_through_) return underlying_->Read(buffer, n);
  if (n <= 0 || position_ >= size_) return 0;
  auto* dst = static_cast<uint8_t*>(buffer);
  int64_t done = 0;
  std::vector<uint8_t> block;
  // Each round handles the part of the request that lies in one block: with 3 bytes left in a
  // block, a read of 10 takes 3 and then 7 from the next one, if it has that many.
  while (done < n && position_ < size_) {
    current_block_ = static_cast<int>(position_ / kBlockSize);
    const TECLHeader& h = headers_[current_block_];
    int64_t offset = position_ % kBlockSize;
    int64_t take =
        std::min({n - done, static_cast<int64_t>(h.unpacked_size) - offset, size_ - position_});
    // A whole block is decoded directly into the caller's buffer. A partial one needs the scratch
    // block, as decoding always yields the full block.
    if (offset == 0 && take == h.unpacked_size) {
      load_block_into(current_block_, dst + done);
    } else {
      block.resize(h.unpacked_size);
      load_block_into(current_block_, block.data());
      std::memcpy(dst + done, block.data() + offset, static_cast<std::size_t>(take));
    }
    done += take;
    position_ += take;
  }
  return done;
}

int64_t TECLStream::Seek(int64_t offset, SeekOrigin origin) {
  if (pass_through_) return underlying_->Seek(offset, origin);
  int64_t base = origin == SeekOrigin::kBeginning ? 0
                 : origin == SeekOrigin::kCurrent ? position_
                                                  : size_;
  // Only the lower end is clamped. A position past the end is allowed: Read returns 0 there and
  // Write fills the gap with zeros.
  position_ = std::max<int64_t>(0, base + offset);
  return position_;
}

// Writes the block header and its data at the recorded offset, so headers_ must already hold the
// final sizes, next_offset and offset.
void TECLStream::write_block(int index, const std::vector<uint8_t>& packed) {
  const TECLHeader& h = headers_[index];
  uint8_t raw[kBlockHeaderSize];
  put_u32(raw, h.packed_size);
  put_u32(raw + 4, h.unpacked_size);
  put_u32(raw + 8, h.crc);
  put_u32(raw + 12, h.next_offset);
  underlying_->SetPosition(headers_.Offset(index));
  underlying_->WriteBuffer(raw, kBlockHeaderSize);
  underlying_->WriteBuffer(packed.data(), static_cast<int64_t>(packed.size()));
}

// Copies a block in its packed form, without decoding it. All of it is in memory before anything
// is written, so the old and new places may overlap.
void TECLStream::move_block(int index, int64_t new_offset) {
  TECLHeader& h = headers_[index];
  std::vector<uint8_t> packed(h.packed_size);
  underlying_->SetPosition(headers_.Offset(index) + kBlockHeaderSize);
  underlying_->ReadBuffer(packed.data(), h.packed_size);
  headers_.Offset(index) = new_offset;
  h.next_offset = static_cast<uint32_t>(new_offset + kBlockHeaderSize + h.packed_size);
  write_block(index, packed);
}

// Works in three steps: compress all touched blocks in memory, plan the layout, then write. A
// compression error or a passed limit therefore throws before the underlying stream is changed.
int64_t TECLStream::Write(const void* buffer, int64_t n) {
  if (pass_through_) return underlying_->Write(buffer, n);
  if (n < 1) return 0;
  const auto* src = static_cast<const uint8_t*>(buffer);
  int64_t start = position_;
  int64_t end = start + n;
  if (end > kMaxLogicalSize) fail("TECLStream.Write - container size limit reached.");
  int64_t new_size = std::max(size_, end);
  int old_count = headers_.Count();
  // A write past the end fills the gap with zeros, so it starts at the old end's block.
  int first = static_cast<int>(std::min(start, size_) / kBlockSize);
  // Uses the last byte written and not the end, so a write that stops exactly at a block boundary
  // leaves the next block untouched.
  int last = static_cast<int>((end - 1) / kBlockSize);
  int new_count = std::max(old_count, last + 1);

  std::vector<TECLHeader> packed_headers(static_cast<std::size_t>(last - first + 1));
  std::vector<std::vector<uint8_t>> packed(packed_headers.size());
  std::vector<uint8_t> content;
  for (int b = first; b <= last; ++b) {
    int64_t base = static_cast<int64_t>(b) * kBlockSize;
    auto unpacked = static_cast<uint32_t>(std::min<int64_t>(kBlockSize, new_size - base));
    int64_t from = std::max(start, base);
    int64_t to = std::min(end, base + unpacked);
    content.assign(unpacked, 0);
    // The old content is decoded only when the write leaves part of the block uncovered. The
    // buffer starts as zeros, so bytes beyond the old content read as zero.
    if (b < old_count && (from > base || to < base + unpacked)) {
      std::vector<uint8_t> old = LoadBlock(b);
      std::memcpy(content.data(), old.data(), std::min<std::size_t>(old.size(), unpacked));
    }
    if (to > from)
      std::memcpy(content.data() + (from - base), src + (from - start),
                  static_cast<std::size_t>(to - from));
    auto k = static_cast<std::size_t>(b - first);
    PrepareBufferForWriting(content.data(), unpacked, packed_headers[k], packed[k]);
  }

  // New layout: blocks stay where they fit; once one outgrows its room, every later block
  // follows it contiguously.
  std::vector<int64_t> offsets(static_cast<std::size_t>(new_count));
  std::vector<uint32_t> nexts(static_cast<std::size_t>(new_count));
  std::vector<bool> moved(static_cast<std::size_t>(new_count), false);
  bool shifting = false;
  // A block with room for 60 packed bytes keeps its place when repacked to 55 and leaves 5 unused.
  // At 70 it sets shifting, and the following blocks get new offsets one after another.
  for (int b = 0; b < new_count; ++b) {
    auto k = static_cast<std::size_t>(b);
    bool touched = b >= first && b <= last;
    uint32_t packed_size =
        touched ? packed_headers[k - first].packed_size : headers_[b].packed_size;
    int64_t prev_next = b == 0 ? kHeaderSize : nexts[k - 1];
    int64_t offset = (b < old_count && !shifting) ? headers_.Offset(b) : prev_next;
    moved[k] = b < old_count && offset != headers_.Offset(b);
    int64_t data_end = offset + kBlockHeaderSize + packed_size;
    int64_t next = data_end;
    // The last old block has no follower to collide with, so it may grow freely and its next
    // offset is simply its end.
    if (b < old_count && !shifting && b + 1 < old_count) {
      if (data_end > headers_[b].next_offset)
        shifting = true;
      else
        next = headers_[b].next_offset;
    }
    if (next > kMaxFileOffset) fail("TECLStream.Write - container size limit reached.");
    offsets[k] = offset;
    nexts[k] = static_cast<uint32_t>(next);
  }

  // Blocks only move towards the end, so moving from the last one back overwrites nothing
  // still to be read.
  for (int b = old_count - 1; b > last; --b)
    if (moved[static_cast<std::size_t>(b)]) move_block(b, offsets[static_cast<std::size_t>(b)]);
  // Done after the moves, which still work on the old entries; the count never shrinks here, so no
  // block is lost.
  headers_.SetCount(new_count);
  for (int b = first; b <= last; ++b) {
    auto k = static_cast<std::size_t>(b);
    headers_[b] = packed_headers[k - first];
    headers_[b].next_offset = nexts[k];
    headers_.Offset(b) = offsets[k];
    write_block(b, packed[k - first]);
  }
  size_ = new_size;
  position_ = end;
  packed_total_ = 0;
  for (int b = 0; b < new_count; ++b) packed_total_ += headers_[b].packed_size;
  // The block count goes out after the blocks, so the file header does not announce a block that
  // has not been written.
  SaveHeader();
  update_rate();
  return n;
}

// Growing appends zeros through Write; shrinking cuts at a block and repacks the part of it that
// remains.
void TECLStream::SetSize(int64_t new_size) {
  if (pass_through_) {
    underlying_->SetSize(new_size);
    return;
  }
  new_size = std::max<int64_t>(0, new_size);
  if (new_size == size_) return;
  if (new_size > size_) {
    int64_t saved = position_;
    int64_t extend = new_size - size_;
    // One block of zeros at most, reused for each piece, so a large extension needs no large
    // buffer.
    std::vector<uint8_t> zeros(static_cast<std::size_t>(std::min<int64_t>(extend, kBlockSize)));
    position_ = size_;
    try {
      while (position_ < new_size) {
        int64_t piece = std::min<int64_t>(new_size - position_, kBlockSize);
        Write(zeros.data(), piece);
      }
    } catch (const StreamError&) {
      position_ = saved;
      throw ECLError("TECLStream.SetSize - error extending file. NewSize = " +
                     std::to_string(new_size) + ", extSize = " + std::to_string(extend));
    }
    // Write advanced the position to the new end; a size change should not move it.
    position_ = saved;
    return;
  }
  // Cutting to two blocks and 10 bytes gives b 2 and r 10: block 2 is repacked from its first 10
  // bytes and three blocks remain. Cutting to exactly two blocks gives r 0, and block 2 goes
  // entirely.
  int b = static_cast<int>(new_size / kBlockSize);
  auto r = static_cast<uint32_t>(new_size % kBlockSize);
  int64_t cut = headers_.Offset(b);
  std::vector<uint8_t> packed;
  if (r > 0) {
    // Must come before the repacking, which overwrites the header entry that decoding relies on.
    std::vector<uint8_t> old = LoadBlock(b);
    PrepareBufferForWriting(old.data(), r, headers_[b], packed);
    headers_[b].next_offset = static_cast<uint32_t>(cut + kBlockHeaderSize + packed.size());
  }
  headers_.SetCount(b + (r > 0 ? 1 : 0));
  SaveHeader();
  // The stream is cut at the start of block b and the repacked block is then written there, so
  // nothing old remains behind it.
  underlying_->SetSize(cut);
  if (r > 0) write_block(b, packed);
  size_ = new_size;
  position_ = std::min(position_, size_);
  current_block_ = 0;
  packed_total_ = 0;
  for (int i = 0; i < headers_.Count(); ++i) packed_total_ += headers_[i].packed_size;
  update_rate();
}

// Replaces the whole content with that of source, read from its start whatever its position was.
// Both positions are restored afterwards, and the own one may then lie past the new end.
void TECLStream::LoadFromStream(TStream& source) {
  int64_t saved_source = source.Position();
  int64_t saved_own = Position();
  SetSize(0);
  source.SetPosition(0);
  SetPosition(0);
  std::vector<uint8_t> piece(kBlockSize);
  for (;;) {
    int64_t got = source.Read(piece.data(), kBlockSize);
    if (got <= 0) break;
    WriteBuffer(piece.data(), got);
  }
  source.SetPosition(saved_source);
  SetPosition(saved_own);
}

void TECLStream::SaveToStream(TStream& destination) {
  destination.SetSize(0);
  int64_t saved_destination = destination.Position();
  int64_t saved_own = Position();
  SetPosition(0);
  // In pass-through mode size_ is only what LoadHeaders found, and writes do not update it, so the
  // underlying stream is asked.
  int64_t total = pass_through_ ? underlying_->Size() : size_;
  if (destination.Memory() || total == 0) {
    destination.SetSize(total);
    // Memory() is called again after the resize, since a resize could make the pointer tested
    // above stale.
    if (total > 0) ReadBuffer(destination.Memory(), total);
    destination.SetPosition(saved_destination);
    SetPosition(saved_own);
    return;
  }
  std::vector<uint8_t> piece(static_cast<std::size_t>(std::min<int64_t>(total, kBlockSize)));
  for (int64_t left = total; left > 0;) {
    int64_t want = std::min<int64_t>(left, kBlockSize);
    ReadBuffer(piece.data(), want);
    destination.WriteBuffer(piece.data(), want);
    left -= want;
  }
  destination.SetPosition(saved_destination);
  SetPosition(saved_own);
}

TECLFileStream::TECLFileStream(const std::filesystem::path& file_name, uint16_t mode,
                               const std::string& password, TECLCompressionLevel level)
    : file_name_(file_name) {
  if (mode == fmCreate) {
    // Built in memory and written in one go by Commit, so a failed or abandoned save leaves
    // the previous file. A folder that is not there fails at once, as an open would.
    std::filesystem::path dir = file_name.parent_path();
    std::error_code ec;
    // A bare file name has an empty parent and is not checked. The error_code form makes a failed
    // lookup count as no directory instead of throwing its own exception.
    if (!dir.empty() && !std::filesystem::is_directory(dir, ec))
      throw StreamError("Cannot create file \"" + file_name.string() + "\".");
    created_ = std::make_unique<TMemoryStream>();
    // ecl_ keeps a plain pointer to the stream below it, so created_ or file_ has to live as long
    // as ecl_ is used.
    ecl_ = std::make_unique<TECLStream>(created_.get(), level, password, true);
  } else {
    file_ = std::make_unique<TFileStream>(file_name, mode);
    // For an existing file the level argument does not last: LoadHeaders replaces it with the
    // stored level, or with eclNone in pass-through.
    ecl_ = std::make_unique<TECLStream>(file_.get(), level, password, false);
  }
}

// Does not call Commit, so a created file that was never committed is dropped with its memory
// stream.
TECLFileStream::~TECLFileStream() = default;

// Does nothing for a file that was opened, whose writes go to it directly. The memory stream is
// kept, so a later call writes the full content again.
void TECLFileStream::Commit() {
  if (!created_) return;
  const std::vector<uint8_t>& bytes = created_->bytes();
  std::string error = write_file_replacing(file_name_, bytes.data(), bytes.size());
  if (!error.empty()) throw StreamError(error);
}
