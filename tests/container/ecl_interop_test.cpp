// Containers exchanged with an independent zlib (Python's), in both directions.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <random>

#include "container/ecl_stream.h"
#include "test_support.h"

namespace {

using testing_support::read_bytes;
using testing_support::TempDir;
using testing_support::write_bytes;

// "check CONTAINER CONTENT": inflates every block and compares; "make CONTENT CONTAINER":
// deflates the content into a container of its own.
const char* kScript = R"PY(
import struct, sys, zlib

def crc(data):
    return zlib.crc32(data, 0xFFFFFFFF) ^ 0xFFFFFFFF

def check(container, content):
    f = open(container, 'rb').read()
    want = open(content, 'rb').read()
    assert f[:4] == b'AACS', 'magic'
    size, _, count = struct.unpack_from('<III', f, 4)
    assert size == 0x80000, 'block size'
    off, got = 128, b''
    for i in range(count):
        packed, unpacked, c, nxt = struct.unpack_from('<IIII', f, off)
        block = zlib.decompress(f[off + 16:off + 16 + packed])
        assert len(block) == unpacked, 'unpacked size of block %d' % i
        assert crc(block) == c, 'crc of block %d' % i
        got += block
        off = nxt
    assert got == want, 'content'

def make(content, container):
    data = open(content, 'rb').read()
    blocks = [data[i:i + 0x80000] for i in range(0, len(data), 0x80000)]
    header = b'AACS' + struct.pack('<III', 0x80000, 0, len(blocks))
    header += bytes([0x29, 0x5C, 0x8F, 0x3F, 2]) + bytes(107)
    out, off = bytearray(header), 128
    for b in blocks:
        packed = zlib.compress(b, 9)
        nxt = off + 16 + len(packed)
        out += struct.pack('<IIII', len(packed), len(b), crc(b), nxt) + packed
        off = nxt
    open(container, 'wb').write(out)

{'check': check, 'make': make}[sys.argv[1]](sys.argv[2], sys.argv[3])
)PY";

// Puts the script and a shared content file into a temporary directory, so each test needs just
// one command line to hand a container to Python or get one back.
class ECLInterop : public ::testing::Test {
 protected:
  void SetUp() override {
    // Runs the interpreter once up front: a missing python3 or zlib module gives a nonzero status,
    // and GTEST_SKIP then leaves SetUp and keeps the test body from running.
    if (std::system("python3 -c 'import zlib' >/dev/null 2>&1") != 0)
      GTEST_SKIP() << "python3 with zlib is not available";
    std::ofstream(dir / "ecl.py") << kScript;
    std::mt19937 rng(9);
    // 1,052,897 bytes, so a container of it holds two full blocks and a last one of 4321 bytes.
    content.resize(2 * TECLStream::kBlockSize + 4321);
    // Hundred-byte stretches: bytes 0-99 are random, 100-199 all 1, 200-299 all 2, 300-399 random
    // again. Blocks therefore mix literals with long matches.
    for (std::size_t i = 0; i < content.size(); ++i)
      content[i] = (i / 100) % 3 ? static_cast<uint8_t>(i / 100) : static_cast<uint8_t>(rng());
    write_bytes(dir / "content.bin", content);
  }
  // Gives back the status of std::system; a failed assert in the script ends Python with a nonzero
  // one. File names in args must already have gone through q().
  int python(const std::string& args) {
    std::string cmd = "python3 ";
    cmd += q("ecl.py");
    cmd += ' ';
    cmd += args;
    return std::system(cmd.c_str());
  }
  std::string q(const char* name) {
    std::string s = "'";
    s += (dir / name).string();
    s += '\'';
    return s;
  }

  TempDir dir;
  std::vector<uint8_t> content;
};

TEST_F(ECLInterop, PythonInflatesEveryBlockWeWrite) {
  for (auto level : {eclFastest, eclNormal}) {
    SCOPED_TRACE("level " + std::to_string(level));
    {
      // The inner scope closes the container before Python opens the file, and Commit is what puts
      // the file under its final name.
      TECLFileStream out(dir / "ours.dat", fmCreate, "", level);
      TMemoryStream src(content);
      out.LoadFromStream(src);
      out.Commit();
    }
    EXPECT_EQ(python("check " + q("ours.dat") + " " + q("content.bin")), 0);
  }
}

TEST_F(ECLInterop, WeReadAContainerPythonDeflated) {
  ASSERT_EQ(python("make " + q("content.bin") + " " + q("theirs.dat")), 0);
  // The level passed here is eclNone although the blocks are deflated: when reading, the level
  // byte in the header (2, set by the script) has to decide. Python packs at zlib level 9, so the
  // reader may not depend on the writer's own setting.
  TECLFileStream in(dir / "theirs.dat", fmOpenRead, "", eclNone);
  TMemoryStream dst;
  in.SaveToStream(dst);
  EXPECT_TRUE(dst.bytes() == content);
}

}  // namespace
