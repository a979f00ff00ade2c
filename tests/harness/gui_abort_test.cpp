// A gui test runs below tests/support/with-display, whose exit is what
// ctest sees: an abort there still shows what the test printed, the errors
// of the programs it ran and where it aborted, and says it was an abort.
#include <signal.h>

#include <chrono>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ChildProcess.h"

namespace {

using ::testing::HasSubstr;

TEST(GuiHarness, AnAbortedTestShowsItsOutputAndSaysItAborted) {
  const gf::test::RunResult r = gf::test::runProgram(
      {std::string(GF_SOURCE_DIR) + "/tests/support/with-display",
       std::string(GF_BIN_DIR) + "/harness_abort_probe"},
      {}, std::chrono::seconds(60));
  ASSERT_TRUE(r.finished);
  EXPECT_EQ(128 + SIGABRT, r.exitCode) << r.err;
  EXPECT_THAT(r.out, HasSubstr("printed before the abort")) << r.out;
  EXPECT_THAT(r.err, HasSubstr("--- stderr of /usr/bin/ls")) << r.err;
#if defined(__SANITIZE_ADDRESS__)
  EXPECT_THAT(r.err, HasSubstr("printThenAbort")) << r.err;
#endif
  EXPECT_THAT(r.err, HasSubstr("harness_abort_probe ended by signal SIGABRT")) << r.err;
}

}  // namespace
