#include <signal.h>

#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "ChildProcess.h"

namespace {

using namespace std::chrono_literals;

bool windowListed(const std::string& title) {
  const auto tree = gf::test::runProgram({"/usr/bin/xwininfo", "-root", "-tree"}, {}, 10s);
  return tree.out.find("\"" + title + "\"") != std::string::npos;
}

bool waitForWindow(const std::string& title, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (windowListed(title)) return true;
    std::this_thread::sleep_for(200ms);
  }
  return false;
}

TEST(AppStarts, ShowsItsWindowAndEndsOnSigterm) {
  ASSERT_FALSE(windowListed("Glintforge"));
  gf::test::ChildProcess app({std::string(GF_BIN_DIR) + "/glintforge"});
  ASSERT_TRUE(waitForWindow("Glintforge", 20s)) << app.err();
  ASSERT_TRUE(app.running());

  app.sendSignal(SIGTERM);
  ASSERT_TRUE(app.waitFor(5s)) << "still running 5 s after SIGTERM";
  EXPECT_EQ(0, app.termSignal());
  EXPECT_EQ(0, app.exitCode()) << app.err();
  EXPECT_FALSE(gf::test::hasSanitizerReport(app.err())) << app.err();
}

}  // namespace
