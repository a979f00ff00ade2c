#include <signal.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "TempFolder.h"
#include "TestTime.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// A home of its own, so the run leaves the user's folders alone.
class ScratchHome {
 public:
  ScratchHome() : folder_("gf-app"), root_(folder_.path()) {}
  std::vector<std::string> environment() const {
    return {"HOME=" + root_.string(), "XDG_CACHE_HOME=" + (root_ / "cache").string(),
            "XDG_DATA_HOME=" + (root_ / "data").string(),
            "XDG_CONFIG_HOME=" + (root_ / "config").string(),
            "WEBKIT_DISABLE_COMPOSITING_MODE=1"};
  }
  fs::path logFile() const { return root_ / "data/Quillfern Software/Glintforge/gflog.txt"; }

 private:
  gf::test::TempFolder folder_;
  fs::path root_;
};

// The title is "Glintforge", then "Glintforge - <project>" once a project is open.
bool windowListed(const std::string& title) {
  const auto tree = gf::test::runProgram({"/usr/bin/xwininfo", "-root", "-tree"}, {}, 10s);
  return tree.out.find("\"" + title + "\"") != std::string::npos ||
         tree.out.find("\"" + title + " - ") != std::string::npos;
}

template <typename Predicate>
bool waitUntil(Predicate done, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + gf::test::scaled(limit);
  while (std::chrono::steady_clock::now() < deadline) {
    if (done()) return true;
    std::this_thread::sleep_for(200ms);
  }
  return false;
}

bool fileHas(const fs::path& file, const std::string& text) {
  std::ifstream in(file);
  const std::string all{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  return all.find(text) != std::string::npos;
}

TEST(AppStarts, ShowsItsWindowAndEndsOnSigterm) {
  ASSERT_FALSE(windowListed("Glintforge"));
  const ScratchHome home;
  gf::test::ChildProcess app({std::string(GF_BIN_DIR) + "/glintforge"}, home.environment());
  ASSERT_TRUE(waitUntil([] { return windowListed("Glintforge"); }, 20s)) << app.err();
  // Start-up runs once the window is up; end the program after it.
  ASSERT_TRUE(waitUntil([&] {
    return fileHas(home.logFile(), "The application has been initialized correctly.");
  }, 30s)) << app.err();
  ASSERT_TRUE(app.running());

  app.sendSignal(SIGTERM);
  // The sanitizer's leak check with WebKit loaded takes seconds of its own.
  ASSERT_TRUE(app.waitFor(10s)) << "still running 10 s after SIGTERM";
  EXPECT_EQ(0, app.termSignal());
  EXPECT_EQ(0, app.exitCode()) << app.err();
  EXPECT_FALSE(gf::test::hasSanitizerReport(app.err())) << app.err();
}

}  // namespace
