/*
 * Builds the Pascal converter with fpc in the test's own directory, then runs it through the shell
 * and returns the file it wrote. SetUp must succeed before run has a tool to call.
 */
#include "free_pascal.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace testing_support {

void FreePascalTest::SetUp() {
  // The skip returns from SetUp at once, so no compile is tried.
  if (std::system("command -v fpc >/dev/null 2>&1") != 0) GTEST_SKIP() << "fpc not installed";
  std::string src = std::string(TAVO_SOURCE_DIR) + "/tests/platform/fixtures/stream_convert.pas";
  std::string cmd = "fpc -v0 -FE" + dir_.path().string() + " -o" + tool() + " " + src + " >" +
                    (dir_ / "fpc.log").string() + " 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << "fpc failed; see " << (dir_ / "fpc.log");
}

std::string FreePascalTest::run(const std::string& mode, const std::string& in,
                                const std::string& out) {
  std::string cmd = tool() + " " + mode + " " + in + " " + out;
  // EXPECT, since ASSERT cannot be used in a function that returns a value; after a failure the
  // output is still read, and is empty if no file exists.
  EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
  std::ifstream f(out, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

}  // namespace testing_support
