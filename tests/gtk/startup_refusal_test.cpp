#include <set>
#include <string>

#include "AppRun.h"
#include "AtspiTree.h"

namespace {

using namespace gf::test::app;
using namespace gf::test::atspi;
using namespace std::chrono_literals;

class StartupRefusal : public AppRun {
 protected:
  // Every path below the test's folder, relative to it, as bytes; the
  // session's runtime folder, where GTK's accessibility bridge puts its
  // socket, not included.
  std::set<std::string> Tree() const {
    std::set<std::string> paths;
    for (fs::recursive_directory_iterator it(root_), end; it != end; ++it) {
      const std::string path = it->path().string().substr(root_.string().size());
      if (path.rfind("/runtime/", 0) != 0) paths.insert(path);
    }
    return paths;
  }
};

// A home whose path is not UTF-8 (a Latin-1 "café") would be read as
// Latin-1 and made again under its UTF-8 spelling: the application says
// so in a window of its own and on standard error, makes nothing, and ends
// with a failure once the window is closed.
TEST_F(StartupRefusal, AHomeThatIsNotUtf8IsToldInAWindowAndNothingIsMade) {
  ASSERT_EQ(0, atspi_init() < 0 ? 1 : 0);
  const fs::path home = root_ / "caf\xe9";
  ASSERT_TRUE(fs::create_directory(home));
  // As a desktop session has it; without one GLib takes the cache folder.
  ASSERT_TRUE(fs::create_directory(root_ / "runtime"));
  env_ = {"HOME=" + home.string(), "XDG_CACHE_HOME", "XDG_DATA_HOME",
          "XDG_CONFIG_HOME=" + (root_ / "config").string(),
          "XDG_STATE_HOME=" + (root_ / "state").string(),
          "XDG_RUNTIME_DIR=" + (root_ / "runtime").string()};
  const std::set<std::string> before = Tree();
  const std::string message = "The folder \"" + root_.string() +
                              "/caf\xc3\xa9\" (from $HOME) is not a UTF-8 path; Glintforge cannot use it.";

  Launch();
  const Node text = waitForNode("glintforge", "Glintforge", "label", message);
  ASSERT_FALSE(text.role.empty()) << app_->err();
  const std::string window = VisibleWindow("^Glintforge$");
  ASSERT_FALSE(window.empty());
  PressKeys(window, "Return");

  ASSERT_TRUE(app_->waitFor(gf::test::scaled(15s))) << "still running";
  EXPECT_EQ(0, app_->termSignal());
  EXPECT_EQ(1, app_->exitCode());
  EXPECT_NE(std::string::npos, app_->err().find("Glintforge: " + message)) << app_->err();
  EXPECT_FALSE(gf::test::hasSanitizerReport(app_->err())) << app_->err();
  EXPECT_EQ(before, Tree());
}

}  // namespace
