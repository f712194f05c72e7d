/*
 * Checks the block container from both sides: through the stream interface, and by reading or
 * altering the raw bytes of the file. Small helpers write and read whole containers and follow the
 * chain of block headers, in which each header holds the offset of the next. The tests first pin
 * the layout on disk, then cover input that is foreign, refused or damaged, and last the changes
 * made in place, where blocks grow, move or disappear. Content comes from generators with fixed
 * seeds, so a failure repeats exactly.
 */
#include "container/ecl_stream.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <random>

#include "test_support.h"

namespace {

using testing_support::read_bytes;
using testing_support::TempDir;
using testing_support::write_bytes;

// 524288 bytes, kept as a signed 64-bit value to match the sizes and positions the streams take.
constexpr int64_t kBlock = TECLStream::kBlockSize;

// Text records between runs of lamp-picture-like bytes: compressible, but not trivially.
std::vector<uint8_t> layout_like(std::size_t n, uint32_t seed = 1) {
  std::vector<uint8_t> v(n);
  std::mt19937 rng(seed);
  for (std::size_t i = 0; i < n; ++i) {
    // Runs are 64 bytes long and one in five is letters. The others vary only in their two lowest
    // bits: run 1 has the base value 37, so its bytes lie between 36 and 39.
    std::size_t run = i / 64;
    v[i] = (run % 5 == 0) ? static_cast<uint8_t>('A' + (i % 26))
                          : static_cast<uint8_t>((run * 37) ^ (rng() & 3));
  }
  return v;
}

// Little-endian. The top byte is widened before its shift, because a value of 0x80 or more shifted
// by 24 would not fit a signed int. The caller must make sure that off + 3 lies inside f.
uint32_t u32_at(const std::vector<uint8_t>& f, std::size_t off) {
  return f[off] | (f[off + 1] << 8) | (f[off + 2] << 16) |
         (static_cast<uint32_t>(f[off + 3]) << 24);
}
// Overwrites four bytes in place, low byte first, and never lengthens f.
void put_u32_at(std::vector<uint8_t>& f, std::size_t off, uint32_t v) {
  for (int i = 0; i < 4; ++i) f[off + i] = static_cast<uint8_t>(v >> (8 * i));
}

void write_container(const std::filesystem::path& p, const std::vector<uint8_t>& content,
                     TECLCompressionLevel level) {
  TECLFileStream out(p, fmCreate, "", level);
  TMemoryStream src(content);
  out.LoadFromStream(src);
  // Without Commit the file at p would be left as it was, and the tests would read an old
  // container or none.
  out.Commit();
}

// Lets exceptions from opening and from decoding through; the damage tests rely on this to collect
// the error text of either stage.
std::vector<uint8_t> read_container(const std::filesystem::path& p) {
  TECLFileStream in(p, fmOpenRead, "", eclNone);
  TMemoryStream dst;
  in.SaveToStream(dst);
  return dst.bytes();
}

// The content of a container's bytes, read by a fresh container object.
std::vector<uint8_t> reopened_content(const std::vector<uint8_t>& file) {
  TMemoryStream reopened(file);
  TECLStream again(&reopened, eclNone, "", false);
  TMemoryStream out;
  again.SaveToStream(out);
  return out.bytes();
}

// The offset of block i's header in a container laid out contiguously.
std::size_t block_offset(const std::vector<uint8_t>& f, int i) {
  std::size_t off = 128;
  // The file header takes 128 bytes, and the next offset is the fourth word of a block header.
  // Block 1 thus starts at 128 + 16 + the packed size of block 0.
  for (int k = 0; k < i; ++k) off = u32_at(f, off + 12);
  return off;
}

// The register starts at 0 and is not inverted at the end, unlike zlib's crc32. That is why empty
// input gives 0 and why a result can be passed straight back in as the start value for the next
// piece.
TEST(ECLStream, CrcIsTheUninvertedReflectedCrc) {
  EXPECT_EQ(CRC32("abc", 3), 0xCA6598D0u);
  EXPECT_EQ(CRC32("", 0), 0u);
  // Continuing from a previous value equals one pass over the whole.
  EXPECT_EQ(CRC32("c", 1, CRC32("ab", 2)), 0xCA6598D0u);
}

TEST(ECLStream, RoundTripsAtEveryWrittenLevelWithTheSystemsLayout) {
  // The sizes give 0, 1, 1, 2 and 4 blocks: no block at all, a partial one, exactly one full, a
  // second block of a single byte, and a longer chain with a partial end.
  const std::size_t sizes[] = {0, 300, kBlock, kBlock + 1, 3 * kBlock + 12345};
  const TECLCompressionLevel levels[] = {eclNone, eclFastest, eclNormal};
  TempDir dir;
  for (auto level : levels) {
    for (std::size_t size : sizes) {
      SCOPED_TRACE("level " + std::to_string(level) + " size " + std::to_string(size));
      auto content = layout_like(size, static_cast<uint32_t>(size));
      auto path = dir / "c.dat";
      write_container(path, content, level);
      EXPECT_EQ(read_container(path), content);

      // From here the file is read as raw bytes, since a mistake shared by writer and reader would
      // still pass the round trip above.
      auto f = read_bytes(path);
      ASSERT_GE(f.size(), 128u);
      EXPECT_EQ(std::memcmp(f.data(), "AACS", 4), 0);
      EXPECT_EQ(u32_at(f, 4), kBlock);
      EXPECT_EQ(u32_at(f, 8), 0u);
      const uint8_t version[4] = {0x29, 0x5C, 0x8F, 0x3F};
      EXPECT_EQ(std::memcmp(f.data() + 16, version, 4), 0);
      EXPECT_EQ(f[20], level);
      EXPECT_EQ(f[22], 0);
      uint32_t blocks = u32_at(f, 12);
      // Rounds up: 524289 bytes give (524289 + 524287) / 524288 = 2 blocks, and empty content
      // gives 0.
      EXPECT_EQ(blocks, (size + kBlock - 1) / kBlock);
      std::size_t off = 128;
      std::size_t total = 0;
      for (uint32_t b = 0; b < blocks; ++b) {
        uint32_t packed = u32_at(f, off), unpacked = u32_at(f, off + 4);
        // Only the last block may be short. With 3 * kBlock + 12345 bytes, blocks 0 to 2 are full
        // and block 3 holds 12345.
        EXPECT_EQ(unpacked, b + 1 < blocks ? kBlock : size - b * kBlock) << "block " << b;
        // The CRC covers the unpacked bytes, so it does not depend on the level.
        EXPECT_EQ(u32_at(f, off + 8), CRC32(content.data() + b * kBlock, unpacked));
        // This holds for the last block too: its next offset is the end of the file, not 0.
        EXPECT_EQ(u32_at(f, off + 12), off + 16 + packed) << "contiguous";
        if (level == eclNone) {
          EXPECT_EQ(packed, unpacked);
        } else {
          // zlib at 1 for the fastest level and 5 for the normal one, byte for byte.
          const uint8_t* block = content.data() + b * kBlock;
          // compress2 takes the room available in len and leaves the packed length there, hence
          // the resize before comparing.
          uLongf len = compressBound(unpacked);
          std::vector<uint8_t> want(len);
          ASSERT_EQ(compress2(want.data(), &len, block, unpacked, level == eclFastest ? 1 : 5),
                    Z_OK);
          want.resize(len);
          EXPECT_EQ(
              std::vector<uint8_t>(f.begin() + static_cast<std::ptrdiff_t>(off + 16),
                                   f.begin() + static_cast<std::ptrdiff_t>(off + 16 + packed)),
              want)
              << "block " << b;
        }
        total += unpacked;
        off = u32_at(f, off + 12);
      }
      EXPECT_EQ(total, size);
      EXPECT_EQ(off, f.size()) << "the file ends where the last block does";
    }
  }
}

TEST(ECLStream, BlocksOfOneByteValueStillRead) {
  // The most compressible block must pass the packed-size check at both zlib levels.
  TempDir dir;
  for (auto level : {eclFastest, eclNormal}) {
    // Deflate cannot do better than about 1032 to 1, so a full block needs at least some 508
    // packed bytes. Zeros come close to that limit, and a stricter check on opening would reject
    // valid files.
    const std::vector<uint8_t> zeros(2 * kBlock, 0);
    write_container(dir / "z.dat", zeros, level);
    EXPECT_EQ(read_container(dir / "z.dat"), zeros) << "level " << int{level};
  }
}

TEST(ECLStream, ReadStopsAtTheLogicalEndAndSeekClampsAtZero) {
  TempDir dir;
  auto content = layout_like(300);
  write_container(dir / "c.dat", content, eclNormal);
  TECLFileStream in(dir / "c.dat", fmOpenRead, "", eclNone);
  std::vector<uint8_t> buf(1000);
  // Asking for more than is left gives a short count, not an error, and a read at the end gives 0.
  EXPECT_EQ(in.Read(buf.data(), 1000), 300);
  EXPECT_EQ(std::memcmp(buf.data(), content.data(), 300), 0);
  EXPECT_EQ(in.Read(buf.data(), 1000), 0);
  EXPECT_EQ(in.Seek(-10, SeekOrigin::kEnd), 290);
  EXPECT_EQ(in.Read(buf.data(), 1000), 10);
  EXPECT_EQ(buf[0], content[290]);
  // The position is 300 after the last read, so the target would be -700; it becomes 0.
  EXPECT_EQ(in.Seek(-1000, SeekOrigin::kCurrent), 0);
}

TEST(ECLStream, FilesThatAreNotContainersPassThroughUnchanged) {
  TempDir dir;
  std::vector<uint8_t> long_text(5000);
  for (std::size_t i = 0; i < long_text.size(); ++i) long_text[i] = static_cast<uint8_t>(i * 7);
  // The right magic and a block size of 0x80000, but only 8 bytes: a file shorter than the
  // 128-byte header counts as plain data whatever it starts with. The 127-byte case sits just
  // below that limit.
  std::vector<uint8_t> short_magic = {'A', 'A', 'C', 'S', 0, 0, 8, 0};
  const std::pair<const char*, std::vector<uint8_t>> cases[] = {
      {"empty", {}},
      {"short with the magic", short_magic},
      {"127 bytes", std::vector<uint8_t>(127, 0x41)},
      {"long, other magic", long_text},
  };
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    write_bytes(dir / "plain.dat", bytes);
    TECLFileStream in(dir / "plain.dat", fmOpenRead, "", eclNone);
    EXPECT_TRUE(in.container().PassThrough());
    TMemoryStream dst;
    in.SaveToStream(dst);
    EXPECT_EQ(dst.bytes(), bytes);
    // SaveToStream has moved the position, so it is set back before plain Read calls are tried on
    // the same object.
    in.Seek(0, SeekOrigin::kBeginning);
    std::vector<uint8_t> first(1000);
    EXPECT_EQ(in.Read(first.data(), 1000),
              static_cast<int64_t>(std::min<std::size_t>(1000, bytes.size())));
  }
}

TEST(ECLStream, EncryptedAndUnbuiltLevelsAreRefused) {
  TempDir dir;
  auto content = layout_like(2000);
  auto path = dir / "c.dat";
  write_container(path, content, eclNormal);
  auto good = read_bytes(path);

  auto encrypted = good;
  // Byte 22 of the header is the encryption flag. With an empty password the constructor itself
  // must throw, before any block is read.
  encrypted[22] = 1;
  write_bytes(path, encrypted);
  try {
    TECLFileStream in(path, fmOpenRead, "", eclNone);
    FAIL() << "opened an encrypted container";
  } catch (const ECLError& e) {
    EXPECT_STREQ(e.what(), "TECLStream.LoadHeaders - no password specified.");
  }

  // Only the level byte changes; the packed bytes are still zlib's. Opening succeeds because the
  // mismatch shows up when a block is decoded, so the error is expected from Read and not from the
  // constructor.
  for (uint8_t level : {3, 4, 9}) {
    SCOPED_TRACE("level byte " + std::to_string(level));
    auto other = good;
    other[20] = level;
    write_bytes(path, other);
    TECLFileStream in(path, fmOpenRead, "", eclNone);
    std::vector<uint8_t> buf(100);
    try {
      in.Read(buf.data(), 100);
      FAIL() << "read a block at an unbuilt level";
    } catch (const ECLError& e) {
      EXPECT_STREQ(e.what(), "TECLStream.LoadBlock - decompression error.");
    }
  }

  TMemoryStream mem;
  // The constructor accepts the unknown level too. Ten bytes are enough to get the error, so Write
  // has to compress before it returns and cannot put it off until the object is closed.
  TECLStream unknown_level(&mem, static_cast<TECLCompressionLevel>(9), "", true);
  try {
    unknown_level.Write(content.data(), 10);
    FAIL() << "wrote at an unbuilt level";
  } catch (const ECLError& e) {
    EXPECT_STREQ(e.what(),
                 "TECLStream.PrepareBufferForWriting - compression error in PrepareBuffer.");
  }
  // A container needs a stream beneath it; a null one is refused at construction.
  EXPECT_THROW(TECLStream(nullptr, eclNormal, "", false), ECLError);
}

// Each damage is applied to a three-block level-2 container; opening for reading must leave
// the file exactly as it was.
TEST(ECLStream, DamagedContainersGiveTheirErrorOrTheCompleteBlocks) {
  TempDir dir;
  auto content = layout_like(2 * kBlock + 1000, 7);
  auto path = dir / "c.dat";
  write_container(path, content, eclNormal);
  const auto good = read_bytes(path);
  const std::size_t b1 = block_offset(good, 1), b2 = block_offset(good, 2);
  // What is left when the chain breaks at the third block: the first two, complete.
  const std::vector<uint8_t> two_blocks(content.begin(), content.begin() + 2 * kBlock);

  struct Case {
    const char* name;
    // Gets a fresh copy of the good file and may change bytes or cut it short.
    std::function<void(std::vector<uint8_t>&)> damage;
    const char* error;  // nullptr: reads back as `expect`
    const std::vector<uint8_t>* expect;
  };
  const char* decompression = "TECLStream.LoadBlock - decompression error.";
  const char* crc = "TECLStream.LoadBlock - decompression crc error.";
  // Two outcomes are told apart. A chain that runs out, because the next header is cut or lies
  // past the end of the file, ends the content quietly after the complete blocks. A header that is
  // present but contradicts itself or the file is an error, such as a middle block that is not
  // full, or 507 packed bytes (524288 / 1032 - 1) for a full block. Sizes that are merely wrong by
  // one pass the header check and fail when the block is inflated: 1001 or 999 against the 1000
  // bytes really there.
  const Case cases[] = {
      {"flipped byte in packed data", [&](auto& f) { f[b1 + 16 + 40] ^= 0x10; }, "either", nullptr},
      {"flipped byte in the stored CRC", [&](auto& f) { f[b1 + 8] ^= 1; }, crc, nullptr},
      {"last block header cut off", [&](auto& f) { f.resize(b2 + 7); }, nullptr, &two_blocks},
      {"file ends at the last block header", [&](auto& f) { f.resize(b2); }, nullptr, &two_blocks},
      {"next offset beyond the file",
       [&](auto& f) { put_u32_at(f, b1 + 12, static_cast<uint32_t>(f.size() + 100)); }, nullptr,
       &two_blocks},
      {"wrong block size", [&](auto& f) { put_u32_at(f, 4, 0x40000); },
       "TECLStream.LoadHeaders - invalid block size.", nullptr},
      {"unpacked size beyond the block size", [&](auto& f) { put_u32_at(f, b2 + 4, kBlock + 1); },
       "TECLStream.LoadHeaders - invalid block header.", nullptr},
      {"short middle block", [&](auto& f) { put_u32_at(f, b1 + 4, 1000); },
       "TECLStream.LoadHeaders - invalid block header.", nullptr},
      {"block count beyond the file", [&](auto& f) { put_u32_at(f, 12, 0x10000000); },
       "TECLStream.LoadHeaders - invalid block count.", nullptr},
      {"packed size beyond the file", [&](auto& f) { put_u32_at(f, b2, 0x7FFFFFF0); },
       "TECLStream.LoadHeaders - invalid block header.", nullptr},
      {"chain pointing back at itself",
       [&](auto& f) { put_u32_at(f, b1 + 12, static_cast<uint32_t>(b1)); },
       "TECLStream.LoadHeaders - invalid block header.", nullptr},
      {"last block's data cut off", [&](auto& f) { f.resize(f.size() - 5); },
       "TECLStream.LoadHeaders - invalid block header.", nullptr},
      {"packed size 0 for a full block", [&](auto& f) { put_u32_at(f, b1, 0); },
       "TECLStream.LoadHeaders - invalid block header.", nullptr},
      {"packed size too small to inflate to a full block",
       [&](auto& f) { put_u32_at(f, b1, kBlock / 1032 - 1); },
       "TECLStream.LoadHeaders - invalid block header.", nullptr},
      {"packed size shorter than the stream",
       [&](auto& f) { put_u32_at(f, b2, u32_at(f, b2) - 3); }, decompression, nullptr},
      {"unpacked size larger than the stream holds", [&](auto& f) { put_u32_at(f, b2 + 4, 1001); },
       "TECLStream.LoadBlock - decompression error, invalid size.", nullptr},
      {"unpacked size smaller than the stream holds", [&](auto& f) { put_u32_at(f, b2 + 4, 999); },
       "TECLStream.LoadBlock - decompression error, invalid size.", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto damaged = good;
    c.damage(damaged);
    write_bytes(path, damaged);
    // Stays empty when reading succeeds, which the cases without an expected error check first.
    std::string error;
    std::vector<uint8_t> got;
    try {
      got = read_container(path);
    } catch (const std::exception& e) {
      error = e.what();
    }
    if (c.error == nullptr) {
      EXPECT_EQ(error, "");
      EXPECT_TRUE(got == *c.expect) << "read " << got.size() << " bytes";
    } else if (std::string(c.error) == "either") {
      EXPECT_TRUE(error == decompression || error == crc) << error;
    } else {
      EXPECT_EQ(error, c.error);
    }
    // Also matters for the cut chains that read without an error: dropping the broken end must
    // happen in memory alone.
    EXPECT_TRUE(read_bytes(path) == damaged) << "the file was changed";
  }
}

TEST(ECLStream, CutChainIsRepairedOnlyWhenOpenedWritable) {
  TempDir dir;
  auto content = layout_like(2 * kBlock + 1000, 3);
  auto path = dir / "c.dat";
  write_container(path, content, eclNormal);
  auto f = read_bytes(path);
  std::size_t b2 = block_offset(f, 2);
  // Leaves 9 of the 16 bytes of the third block's header.
  f.resize(b2 + 9);
  write_bytes(path, f);
  {
    // Opening is all that is done; no write or Commit is needed for the repair. The file is read
    // again after the scope has closed it.
    TECLFileStream rw(path, fmOpenReadWrite, "", eclNone);
    EXPECT_EQ(rw.container().BlockCount(), 2);
  }
  auto repaired = read_bytes(path);
  // The 9 stray bytes are gone and the count went from 3 to 2. The next offset of block 1 already
  // equals b2, which is now the end of the file.
  EXPECT_EQ(repaired.size(), b2);
  EXPECT_EQ(u32_at(repaired, 12), 2u);
  EXPECT_EQ(read_container(path),
            std::vector<uint8_t>(content.begin(), content.begin() + 2 * kBlock));
}

// Writes and size changes anywhere in the content, checked against a plain byte vector and by
// reopening the container from its bytes (so the chain on disk is checked, not only memory).
TEST(ECLStream, RandomWritesAndSizeChangesMatchAPlainBuffer) {
  // Seeded once for both levels, so the second level goes through a different series of steps from
  // the first.
  std::mt19937 rng(42);
  for (auto level : {eclNone, eclNormal}) {
    SCOPED_TRACE("level " + std::to_string(level));
    // Declared outside the inner scope because the container works on it through a pointer, and
    // its bytes are examined after the container is destroyed.
    TMemoryStream file;
    std::vector<uint8_t> model;
    {
      TECLStream ecl(&file, level, "", true);
      for (int step = 0; step < 40; ++step) {
        // 0 is a write of up to one and a half blocks, 1 and 2 are writes of up to 5000 bytes, and
        // 3 sets a new size.
        int op = static_cast<int>(rng() % 4);
        if (op < 3) {
          // Mostly compressible runs, sometimes noise that makes a block grow and move the rest.
          std::size_t n = 1 + rng() % (op == 0 ? 3 * kBlock / 2 : 5000);
          // May equal the current size, which appends, but is never beyond it, so writes leave no
          // gap.
          std::size_t at = model.empty() ? 0 : rng() % (model.size() + 1);
          std::vector<uint8_t> data(n);
          bool noise = rng() % 3 == 0;
          for (auto& b : data) b = noise ? static_cast<uint8_t>(rng()) : static_cast<uint8_t>(step);
          if (at + n > model.size()) model.resize(at + n);
          std::memcpy(model.data() + at, data.data(), n);
          ecl.Seek(static_cast<int64_t>(at), SeekOrigin::kBeginning);
          ASSERT_EQ(ecl.Write(data.data(), static_cast<int64_t>(n)), static_cast<int64_t>(n));
        } else {
          std::size_t n = rng() % (3 * kBlock);
          // Growing must fill with zeros, as the model does; shrinking cuts the content, possibly
          // in the middle of a block.
          model.resize(n, 0);
          ecl.SetSize(static_cast<int64_t>(n));
        }
        ASSERT_EQ(ecl.Size(), static_cast<int64_t>(model.size())) << "step " << step;
      }
      // The position is wherever the last step left it, so SaveToStream has to start from the
      // beginning by itself.
      TMemoryStream out;
      ecl.SaveToStream(out);
      ASSERT_TRUE(out.bytes() == model);
    }
    EXPECT_TRUE(reopened_content(file.bytes()) == model);
  }
}

TEST(ECLStream, ABlockThatGrowsMovesTheBlocksAfterIt) {
  TMemoryStream file;
  std::vector<uint8_t> model(3 * kBlock, 0x55);
  TECLStream ecl(&file, eclNormal, "", true);
  ecl.Write(model.data(), static_cast<int64_t>(model.size()));
  // Taken by value before the second write, which changes the entry for block 0.
  const uint32_t small_next = ecl.Block(0).next_offset;
  std::mt19937 rng(5);
  // Random bytes barely compress. Placed at 1000 to 20999 they touch block 0 alone, whose packed
  // form grows by thousands of bytes, so blocks 1 and 2 must shift without being altered.
  std::vector<uint8_t> noise(20000);
  for (auto& b : noise) b = static_cast<uint8_t>(rng());
  std::memcpy(model.data() + 1000, noise.data(), noise.size());
  ecl.Seek(1000, SeekOrigin::kBeginning);
  ecl.Write(noise.data(), static_cast<int64_t>(noise.size()));
  ASSERT_GT(ecl.Block(0).next_offset, small_next);
  // The container is still open here, so the chain in the file has to be complete as soon as Write
  // returns. Three hops from 128 must land exactly on its end.
  const auto& f = file.bytes();
  std::size_t off = 128;
  for (int b = 0; b < 3; ++b) off = u32_at(f, off + 12);
  EXPECT_EQ(off, f.size());
  EXPECT_TRUE(reopened_content(f) == model);
}

TEST(ECLStream, ACreatedContainerReplacesTheFileOnlyWhenCommitted) {
  TempDir dir;
  auto path = dir / "layout.dat";
  std::vector<uint8_t> old_file = {1, 2, 3, 4};
  write_bytes(path, old_file);
  {
    // The scope ends without Commit, which abandons the save. The old file must be intact both
    // during the write and afterwards.
    TECLFileStream out(path, fmCreate, "", eclNormal);
    auto content = layout_like(1000);
    out.Write(content.data(), 1000);
    EXPECT_EQ(read_bytes(path), old_file);
  }
  EXPECT_EQ(read_bytes(path), old_file) << "an abandoned save keeps the old file";
  // Counts the directory's entries: layout.dat alone may remain.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1)
      << "no temporary file is left behind";

  auto content = layout_like(kBlock + 5);
  write_container(path, content, eclNormal);
  EXPECT_EQ(read_container(path), content);

  // Both failures come from the constructor, so a caller learns of a bad path before handing over
  // any content.
  EXPECT_THROW(TECLFileStream(dir / "no-such-folder" / "x.dat", fmCreate, "", eclNormal),
               StreamError);
  EXPECT_THROW(TECLFileStream(dir / "missing.dat", fmOpenRead, "", eclNone), StreamError);
}

}  // namespace
