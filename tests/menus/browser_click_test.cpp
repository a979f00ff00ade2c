#include <boost/filesystem/operations.hpp>
#include <gtest/gtest.h>

#include <json/value.h>

#include <memory>
#include <string>
#include <vector>

#include "Delegates/AppDelegate.h"
#include "JsonHelper.h"
#include "Platform/scripted/ScriptedToolkit.h"
#include "ScopedEnv.h"
#include "TempFolder.h"

namespace {

// The application started on the scripted toolkit in a HOME of its own.
struct BrowserMenuClick : ::testing::Test {
  BrowserMenuClick() {
    env.Set("HOME", home.path());
    env.Unset("XDG_CACHE_HOME");
    env.Unset("XDG_DATA_HOME");
    app = std::make_unique<AppDelegate>(toolkit);
    app->Start();
    toolkit.Drain();
  }
  ~BrowserMenuClick() override { app->Terminate(); }

  gf::test::TempFolder home{"gf-browser-click"};
  gf::test::ScopedEnv env;
  gf::platform::ScriptedToolkit toolkit;
  std::unique_ptr<AppDelegate> app;
};

// An item of a "Preview in" list: the page previews first (14211), then the
// preview receiver hears the item's title with an empty "allready".
TEST_F(BrowserMenuClick, ThePagePreviewsThenThePreviewReceiverHearsTheTitle) {
  const std::string log = home.path() + "/.local/share/Quillfern Software/Glintforge/gflog.txt";
  const size_t before = gf::test::ReadFileBytes(log).size();
  app->BrowserMenuClick("Web Browser é");
  toolkit.Drain();
  const std::string after = gf::test::ReadFileBytes(log).substr(before);
  const auto page = after.find(
      R"(eTypeMessage 14100 to Controller 14000 with message {"method":14211,"params":"{\"type\":\"Preview\"}\n"})");
  const auto preview = after.find(
      R"(eTypeMessage 15101 to Controller 15000 with message {"allready":"","title":"Web Browser \u00e9"})");
  ASSERT_NE(std::string::npos, page) << after;
  ASSERT_NE(std::string::npos, preview) << after;
  EXPECT_LT(page, preview);
}

// A page that gives no answer (its web process ended, or it hangs) builds
// no preview: the earlier preview is not opened as if it were this one,
// and the user is told instead.
TEST_F(BrowserMenuClick, ASilentPageOpensNoEarlierPreview) {
  const std::string preview = home.path() + "/.cache/Quillfern Software/Glintforge/preview";
  boost::filesystem::create_directories(preview);
  gf::test::WriteFileBytes(preview + "/index.html", "<html>an earlier preview</html>");
  const size_t before = toolkit.Journal().size();
  app->BrowserMenuClick("Web");
  toolkit.Drain();
  std::vector<std::string> calls;
  const std::vector<std::string> journal = toolkit.Journal();
  for (size_t i = before; i < journal.size(); ++i) {
    const Json::Value entry = JsonHelper::ReadStringToJson(journal[i]);
    const std::string call = entry["call"].asString();
    if (call == "OpenFile") calls.push_back(call + " " + entry["path"].asString());
    if (call == "ShowDialog") calls.push_back(call + " " + entry["message"].asString());
  }
  EXPECT_EQ(calls, (std::vector<std::string>{
                       "ShowDialog The preview could not be written to " + preview +
                       ". Check that the folder exists, that you may write to it and that the disk is not full."}));
}

}  // namespace
