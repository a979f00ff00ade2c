/*
 * Starts the application without the two display variables and expects it to end by itself with
 * exit code 1, a message on stderr and no sanitizer report.
 */
#include <string>

#include <gtest/gtest.h>

#include "ChildProcess.h"

namespace {

TEST(AppNoDisplay, ExitsWithMessage) {
  const auto result = gf::test::runProgram({std::string(GF_BIN_DIR) + "/glintforge"},
                                           {"DISPLAY", "WAYLAND_DISPLAY"});
  ASSERT_TRUE(result.finished);
  EXPECT_EQ(1, result.exitCode) << result.err;
  EXPECT_NE(std::string::npos,
            result.err.find("Glintforge needs a graphical display (DISPLAY or WAYLAND_DISPLAY)"))
      << result.err;
  EXPECT_FALSE(gf::test::hasSanitizerReport(result.err)) << result.err;
}

}  // namespace
