// Browser discovery and the preview launch through GIO, against fake
// desktop entries in temporary XDG folders whose Exec program records the
// arguments it was started with. No display is needed.
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cerrno>

#include <chrono>
#include <sstream>

#include <boost/filesystem.hpp>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "CoreRig.h"
#include "TestTime.h"

namespace gf::test {
namespace {

namespace fs = boost::filesystem;

struct Entry {
  std::string id;
  std::string name;
  std::string mimeTypes;
  std::string categories;
};

// A browser entry handles https and text/html and is a WebBrowser.
const Entry kBrowser = {"fake-one", "Fake One", "x-scheme-handler/https;text/html;", "Network;WebBrowser;"};

struct BrowserDiscoveryTest : ::testing::Test {
  BrowserDiscoveryTest() {
    // A browser the probe started outlives the probe: it then ends as a
    // child of this test, where it can be waited for.
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    fs::create_directories(root / "data/applications");
    fs::create_directories(root / "config");
    fs::create_directories(root / "no-system-data");
    fs::create_directories(root / "records");
    // No blanks in the recorder's path: Exec would need quoting.
    CoreRig::WriteFile(Recorder(),
                       "#!/bin/sh\n"
                       "out=\"$GF_RECORD_DIR/$1\"\n"
                       "shift\n"
                       "printf '%s\\n' \"$@\" > \"$out.tmp\" && mv \"$out.tmp\" \"$out\"\n");
    ::chmod(Recorder().c_str(), 0755);
  }
  ~BrowserDiscoveryTest() override {
    boost::system::error_code ignored;
    fs::remove_all(root, ignored);
  }

  std::string Recorder() const { return (root / "record").string(); }
  std::string DesktopFile(const std::string& id) const { return (root / "data/applications" / (id + ".desktop")).string(); }
  std::string PreviewPage() const { return (root / "cache/Quillfern Software/Glintforge/preview/index.html").string(); }

  void Install(const Entry& entry) {
    CoreRig::WriteFile(DesktopFile(entry.id), "[Desktop Entry]\nType=Application\nVersion=1.5\nName=" + entry.name +
                                                  "\nIcon=" + entry.id + "\nExec=" + Recorder() + " " + entry.id +
                                                  " %f\nMimeType=" + entry.mimeTypes +
                                                  "\nCategories=" + entry.categories + "\n");
  }

  // The probe's output lines, parsed. GIO finds the applications of a type
  // through the folder's mimeinfo.cache, which the desktop's own tool
  // writes when applications are installed.
  std::vector<Json::Value> Probe(const std::vector<std::string>& args) {
    const RunResult index = runProgram({"/usr/bin/update-desktop-database", (root / "data/applications").string()});
    EXPECT_EQ(index.exitCode, 0) << index.err;
    std::vector<std::string> argv{std::string(GF_BIN_DIR) + "/browser_probe"};
    argv.insert(argv.end(), args.begin(), args.end());
    const RunResult r = runProgram(
        argv,
        {"HOME=" + root.string(), "XDG_DATA_HOME=" + (root / "data").string(),
         "XDG_DATA_DIRS=" + (root / "no-system-data").string(), "XDG_CONFIG_HOME=" + (root / "config").string(),
         "XDG_CONFIG_DIRS=" + (root / "config").string(), "XDG_CACHE_HOME=" + (root / "cache").string(),
         "XDG_CURRENT_DESKTOP=", "GF_RECORD_DIR=" + (root / "records").string(), "DISPLAY", "WAYLAND_DISPLAY",
         "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent"},
        std::chrono::seconds(20));
    EXPECT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_FALSE(hasSanitizerReport(r.err)) << r.err;
    std::vector<Json::Value> lines;
    std::istringstream out(r.out);
    for (std::string line; std::getline(out, line);) lines.push_back(Parse(line));
    return lines;
  }

  std::vector<std::string> Listed() {
    std::vector<std::string> names;
    for (const Json::Value& browser : Probe({"list"})) names.push_back(browser["name"].asString());
    return names;
  }

  // The recorder's argument lines once it has run (bounded wait).
  std::string Recorded(const std::string& id) const {
    const std::string path = (root / "records" / id).string();
    return gf::test::waitUntil([&] { return fs::exists(path); }, std::chrono::seconds(5)) ? CoreRig::ReadFile(path)
                                                                                          : "(nothing started)";
  }

  // True once every process the probes started has ended (and was reaped
  // here): whatever a browser would have recorded is on disk by then.
  static bool NothingLeftRunning() {
    return gf::test::waitUntil(
        [] {
          for (;;) {
            const pid_t ended = ::waitpid(-1, nullptr, WNOHANG);
            if (ended > 0) continue;
            return ended < 0 && errno == ECHILD;
          }
        },
        std::chrono::seconds(10));
  }

  fs::path root = fs::temp_directory_path() / fs::unique_path("gf-browsers-%%%%-%%%%");
};

TEST_F(BrowserDiscoveryTest, OnlyHttpsHandlersThatViewHtmlAndAreWebBrowsersAreListed) {
  struct Case {
    Entry entry;
    bool listed;
  };
  const Case cases[] = {
      {kBrowser, true},
      {{"no-html", "No Html", "x-scheme-handler/https;", "Network;WebBrowser;"}, false},
      {{"no-category", "No Category", "x-scheme-handler/https;text/html;", "Network;"}, false},
      {{"no-https", "No Https", "text/html;", "Network;WebBrowser;"}, false},
      {{"browserish", "Browserish", "x-scheme-handler/https;text/html;", "WebBrowserX;"}, false},
  };
  for (const Case& c : cases) Install(c.entry);
  const auto listed = Probe({"list"});
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0]["name"], "Fake One");
  EXPECT_EQ(listed[0]["path"], DesktopFile("fake-one"));
  EXPECT_EQ(listed[0]["icon"], "fake-one");
  // The entry's Version key is the format's: no browser version is known.
  EXPECT_EQ(listed[0]["version"], "0.0.0");
}

TEST_F(BrowserDiscoveryTest, NoBrowserIsNoFailureAndThePageOpensWithTheDefault) {
  CoreRig::WriteFile(PreviewPage(), "<html></html>");
  EXPECT_TRUE(Probe({"list"}).empty());
  const auto replies = Probe({"open", "Fake One"});
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_EQ(replies[0], Parse("{\"success\":true}"));
  EXPECT_EQ(replies[1], Parse("{\"success\":true}"));
}

TEST_F(BrowserDiscoveryTest, ThePreviewStartsTheChosenBrowserWithThePreviewPage) {
  Install(kBrowser);
  Install({"other", "Other", "x-scheme-handler/https;text/html;", "WebBrowser;"});
  CoreRig::WriteFile(PreviewPage(), "<html></html>");
  const auto replies = Probe({"open", "Fake One"});
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_EQ(replies[1], Parse("{\"success\":true}"));
  EXPECT_EQ(Recorded("fake-one"), PreviewPage() + "\n");
  EXPECT_FALSE(fs::exists(root / "records/other"));
}

// A distribution's browser and its twin of the same name: each keeps its
// own entry, the later one as "Name (2)".
TEST_F(BrowserDiscoveryTest, TwoBrowsersOfOneNameEachOpenThemselves) {
  Install({"twin-a", "Twin", "x-scheme-handler/https;text/html;", "WebBrowser;"});
  Install({"twin-b", "Twin", "x-scheme-handler/https;text/html;", "WebBrowser;"});
  CoreRig::WriteFile(PreviewPage(), "<html></html>");
  const auto listed = Probe({"list"});
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0]["name"], "Twin");
  EXPECT_EQ(listed[1]["name"], "Twin");
  const std::string first = fs::path(listed[0]["path"].asString()).stem().string();
  const std::string second = fs::path(listed[1]["path"].asString()).stem().string();
  ASSERT_NE(first, second);

  Probe({"open", "Twin (2)"});
  EXPECT_EQ(Recorded(second), PreviewPage() + "\n");
  EXPECT_FALSE(fs::exists(root / "records" / first));
  Probe({"open", "Twin"});
  EXPECT_EQ(Recorded(first), PreviewPage() + "\n");
}

TEST_F(BrowserDiscoveryTest, WithoutAPreviewPageNoBrowserIsStarted) {
  Install(kBrowser);
  const auto replies = Probe({"open", "Fake One"});
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_EQ(replies[1], Parse("{\"success\":false}"));
  ASSERT_TRUE(NothingLeftRunning());
  EXPECT_TRUE(fs::is_empty(root / "records"));
}

}  // namespace
}  // namespace gf::test
