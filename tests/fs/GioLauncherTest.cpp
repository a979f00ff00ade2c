// The GIO launcher against a fake desktop: .desktop entries and a
// mimeapps.list in temporary XDG folders, whose Exec program records the
// argument vector it was started with.
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "FsTestSupport.h"

namespace gf::test {
namespace {

// Holds what a shell would act on: a command separator, a command substitution, spaces, quotes and
// a two-byte UTF-8 letter. If a shell ever read it, touch would leave a file named pwned.
const std::string kTrickyName = "a;$(touch pwned) 'q' \xC3\xA9.txt";

class GioLauncherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Spaces in the folder name would need Exec quoting; keep the program
    // somewhere plain.
    recorder_ = plain_.file("record");
    // The first argument names the record and the others are written one per line. Moving the
    // finished .tmp file into place means recorded() can't read a half-written record.
    writeFile(recorder_,
              "#!/bin/sh\n"
              "out=\"$GF_RECORD_DIR/$1\"\n"
              "shift\n"
              "printf '%s\\n' \"$@\" > \"$out.tmp\" && mv \"$out.tmp\" \"$out\"\n");
    ::chmod(recorder_.c_str(), 0755);
    writeDesktop("gf-fake-files.desktop", "files %f", "text/plain;");
    writeDesktop("gf-fake-web.desktop", "web %u", "x-scheme-handler/http;x-scheme-handler/https;");
    // With no MIME type of its own this entry is no candidate for a default, so it starts when a
    // test names it.
    writeDesktop("gf-other.desktop", "other %f", "");
    writeFile(dir / "config/mimeapps.list",
              "[Default Applications]\n"
              "text/plain=gf-fake-files.desktop\n"
              "x-scheme-handler/http=gf-fake-web.desktop\n"
              "x-scheme-handler/https=gf-fake-web.desktop\n");
    makeFolder(dir / "records");
    makeFolder(dir / "sysdata");
    makeFolder(dir / "sysconfig");
  }

  // The first word of exec becomes the record's name and the field code after it is filled by GIO:
  // "files %f" leaves the path in records/files. recorder_ has to be set before the call.
  void writeDesktop(const std::string& name, const std::string& exec,
                    const std::string& mimeTypes) {
    writeFile(dir / ("data/applications/" + name),
              "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=" + recorder_ +
                  " " + exec + "\nMimeType=" + mimeTypes + "\nNoDisplay=true\n");
  }

  // Runs the launcher in a process of its own, because the XDG folders are passed through the
  // environment. Returns the exit code and keeps the output in reason_, which the next probe
  // overwrites.
  int probe(const std::vector<std::string>& args) {
    std::vector<std::string> argv{std::string(GF_BIN_DIR) + "/gio_launch_probe"};
    argv.insert(argv.end(), args.begin(), args.end());
    const RunResult r = runProgram(
        argv, {"HOME=" + dir.path(), "XDG_DATA_HOME=" + dir / "data",
               "XDG_CONFIG_HOME=" + dir / "config",
               "XDG_DATA_DIRS=" + dir / "sysdata" + ":/usr/share",
               "XDG_CONFIG_DIRS=" + dir / "sysconfig", "XDG_CURRENT_DESKTOP=",
               "GF_RECORD_DIR=" + dir / "records", "DISPLAY", "WAYLAND_DISPLAY",
               "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent"},
        std::chrono::seconds(20));
    EXPECT_TRUE(r.finished);
    EXPECT_FALSE(hasSanitizerReport(r.err)) << r.err;
    reason_ = r.out;
    return r.exitCode;
  }

  // The recorder's argument lines once it has run (bounded wait).
  std::string recorded(const std::string& name) {
    const std::string path = dir / ("records/" + name);
    // The started program runs apart from the probe and may finish after it, hence the polling:
    // 200 rounds of 25 ms, about 5 seconds at most.
    for (int i = 0; i < 200 && !exists(path); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    return exists(path) ? readFile(path) : "(nothing started)";
  }

  TempDir dir;
  const TempFolder plain_{"gf-gio"};
  std::string recorder_;
  std::string reason_;  // the last probe's, with its line end
};

TEST_F(GioLauncherTest, DefaultApplicationGetsThePathAsOneArgument) {
  const std::string file = dir / kTrickyName;
  writeFile(file, "text");
  ASSERT_EQ(0, probe({"file", file}));
  // One line means one argument. Split at its spaces, the name would fill several lines.
  EXPECT_EQ(file + "\n", recorded("files"));
  // A substitution that ran would leave its file in the folder it ran in, so both the temporary
  // and the current folder are looked at.
  EXPECT_FALSE(exists(dir / "pwned"));
  EXPECT_FALSE(exists("pwned"));
}

TEST_F(GioLauncherTest, NamedApplicationByPathOrId) {
  const std::string file = dir / kTrickyName;
  writeFile(file, "text");
  ASSERT_EQ(0, probe({"file", file, dir / "data/applications/gf-other.desktop"}));
  EXPECT_EQ(file + "\n", recorded("other"));
  ::unlink((dir / "records/other").c_str());
  // The first record had to be removed: recorded() returns as soon as the file exists and would
  // take the old one for this run's. Here the id comes without its .desktop ending.
  ASSERT_EQ(0, probe({"file", file, "gf-other"}));
  EXPECT_EQ(file + "\n", recorded("other"));
}

TEST_F(GioLauncherTest, WebAddressGoesToTheSchemeHandler) {
  // The characters a shell would act on and the %20 have to arrive unchanged, neither decoded nor
  // escaped again.
  const std::string url = "https://127.0.0.1:9/a;$(touch%20pwned)?q=1&r='2'";
  ASSERT_EQ(0, probe({"url", url}));
  EXPECT_EQ(url + "\n", recorded("web"));
}

// Each failure gives the caller a reason it can show: GIO's own message
// where GIO was asked.
TEST_F(GioLauncherTest, NothingToStartIsAFailureWithItsReason) {
  // A text file has a default application here, so the first two cases fail because of the
  // application they name, not for want of a handler.
  const std::string file = dir / "plain.txt";
  writeFile(file, "text");
  // An entry whose program is not there: GIO takes it for no application.
  const std::string broken = dir / "data/applications/gf-broken.desktop";
  writeFile(broken, "[Desktop Entry]\nType=Application\nName=broken\nExec=" +
                        plain_.file("no-such-program") + " %f\nNoDisplay=true\n");
  const struct {
    std::vector<std::string> args;
    std::vector<std::string> reasonHas;
  } cases[] = {
      {{"file", file, "gf-no-such-application"},
       {"The application \u201cgf-no-such-application\u201d is not installed."}},
      {{"file", file, broken},
       {"The application \u201c" + broken + "\u201d is not installed."}},
      {{"file", dir / "missing.txt"}, {"missing.txt"}},
      {{"url", ""}, {"No address was named."}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(1, probe(c.args)) << c.args.back();
    for (const auto& part : c.reasonHas) EXPECT_NE(reason_.find(part), std::string::npos) << reason_;
  }
  // Falling back to the default for text files would have left a record here.
  EXPECT_TRUE(namesBelow(dir / "records").empty());
}

}  // namespace
}  // namespace gf::test
