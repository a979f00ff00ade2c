// The preview folder that 13118 writes, served by a plain web server on
// 127.0.0.1 and loaded by a headless browser: every file the page needs
// must be found.
#include <signal.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "Utils/StringUtils.h"
#include "style_receiver_fixture.h"

namespace {

using gf::test::object;
using ::testing::Contains;

struct Request {
  std::string path;
  std::string status;
};

// "127.0.0.1 - - [date] "GET /path HTTP/1.1" 200 -" lines of the server's log.
std::vector<Request> accessLog(const std::string& log) {
  // Searches for the opening quote together with "GET ", so other lines of the log are passed
  // over.
  std::vector<Request> requests;
  for (size_t at = log.find("\"GET "); at != std::string::npos; at = log.find("\"GET ", at + 1)) {
    const size_t path = at + 5;
    const size_t pathEnd = log.find(' ', path);
    const size_t quote = log.find('"', path);
    // Ends at a line that is cut off: the status takes the three characters from quote + 2, so the
    // text must reach at least to quote + 5.
    if (pathEnd == std::string::npos || quote == std::string::npos || quote + 5 > log.size()) break;
    requests.push_back({log.substr(path, pathEnd - path), log.substr(quote + 2, 3)});
  }
  return requests;
}

// The port the server printed, or 0 when it did not start in time.
int serverPort(gf::test::ChildProcess& server) {
  const std::string announced = "port ";
  // Waits about ten seconds at most, 100 rounds of 100 ms, and gives up at once when the server
  // has exited.
  for (int i = 0; i < 100 && server.running(); ++i) {
    const std::string out = server.out();
    const size_t at = out.find(announced);
    if (at != std::string::npos) return StringUtils::convertStringToInt(out.substr(at + announced.size()));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return 0;
}

TEST(PreviewInBrowser, EveryStylesheetAndImageIsFound) {
  gf::test::StyleFixture<> f;
  // The blanks are written as "%20", one of the folder spellings that the stylesheet rewriting
  // recognises.
  const std::string images = "file://" + StringUtils::ReplaceExistStringByString(f.working, " ", "%20") +
                             "/editor/users/templates/images/";
  Json::Value request(Json::objectValue);
  request["content_mainmenu"] =
      "<nav class=\"nav\"><a class=\"button\" href=\"#\">Home</a><span class=\"star\">*</span></nav>";
  request["list_breakpoint"] = "default$$480$$";
  // The elements get a block display and a size so that they are really drawn; a browser need not
  // load the background of something it does not show.
  request["list_css"] = ".nav a.button{display:block;width:60px;height:20px;background-image:url(" + images +
                        "bg.png);}.nav .star{display:block;width:8px;height:8px;background-image:url(" + images +
                        "uploads/icons/star.png);}$$.nav a.button{width:30px;}$$";
  // This has to come before the server starts, since it writes the folder that is served.
  f.route(eMsgFileSystemGetPathToFileHtml, request);

  // Port 0 lets the system choose a free one, and "-u" turns off buffering so that the line naming
  // the port arrives at once.
  gf::test::ChildProcess server({"/usr/bin/python3", "-u", "-m", "http.server", "--bind", "127.0.0.1",
                                 "--directory", f.preview(), "0"});
  const int port = serverPort(server);
  ASSERT_NE(port, 0) << server.err();

  // Profile and HOME lie in the test's own folder, so the browser neither reads nor changes the
  // user's settings.
  const gf::test::RunResult browser = gf::test::runProgram(
      {"/usr/bin/chromium", "--headless", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
       "--user-data-dir=" + (f.dir / "browser"), "--virtual-time-budget=5000", "--dump-dom",
       "http://127.0.0.1:" + std::to_string(port) + "/index.html"},
      {"HOME=" + f.dir.path()}, std::chrono::seconds(90));
  ASSERT_TRUE(browser.finished) << browser.err;
  EXPECT_THAT(browser.out, ::testing::HasSubstr("<a class=\"button\" href=\"#\">Home</a>"));

  // The log is read only after the server has been stopped and waited for, so that its last lines
  // are included. Python's http.server logs requests to stderr.
  server.sendSignal(SIGTERM);
  server.waitFor(std::chrono::seconds(5));
  const std::vector<Request> requests = accessLog(server.err());
  std::vector<std::string> found;
  for (const Request& r : requests) {
    // The browser asks for a site icon of its own accord; the page has none.
    if (r.path == "/favicon.ico") continue;
    EXPECT_EQ(r.status, "200") << r.path;
    found.push_back(r.path);
  }
  // The log shows paths as requested, so the blank in the layout folder appears as "%20". The
  // images are found below that folder because the stylesheet's "../images/" is resolved from
  // "stylesheets".
  EXPECT_THAT(found, Contains("/My%20Menu/stylesheets/button-style.css"));
  EXPECT_THAT(found, Contains("/My%20Menu/images/bg.png"));
  EXPECT_THAT(found, Contains("/My%20Menu/images/uploads/icons/star.png"));
}

}  // namespace
