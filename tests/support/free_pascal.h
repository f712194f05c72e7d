// Free Pascal's Classes unit as an independent reader and writer of the component stream:
// tests/platform/fixtures/stream_convert.pas, built with fpc for each test.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "test_support.h"

namespace testing_support {

// Skips the test when fpc is not installed.
class FreePascalTest : public ::testing::Test {
 protected:
  void SetUp() override;
  std::string tool() const { return (dir_ / "stream_convert").string(); }
  // mode "totext" (a component resource to its text form) or "tores" (back); the output
  // file's content.
  std::string run(const std::string& mode, const std::string& in, const std::string& out);
  TempDir dir_;
};

}  // namespace testing_support
