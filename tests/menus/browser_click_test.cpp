#include <gtest/gtest.h>

#include <json/value.h>

#include <string>

#include "Delegates/AppDelegate.h"
#include "JsonHelper.h"
#include "Platform/scripted/ScriptedToolkit.h"
#include "ScopedEnv.h"
#include "TempFolder.h"

namespace {

// An item of a "Preview in" list: the page previews first (14211), then the
// preview receiver hears the item's title with an empty "allready".
TEST(BrowserMenuClick, ThePagePreviewsThenThePreviewReceiverHearsTheTitle) {
  gf::test::TempFolder home("gf-browser-click");
  gf::test::ScopedEnv env;
  env.Set("HOME", home.path());
  env.Unset("XDG_CACHE_HOME");
  env.Unset("XDG_DATA_HOME");
  gf::platform::ScriptedToolkit toolkit;
  {
    AppDelegate app(toolkit);
    app.Start();
    toolkit.Drain();
    const std::string log = home.path() + "/.local/share/Quillfern Software/Glintforge/gflog.txt";
    const size_t before = gf::test::ReadFileBytes(log).size();
    app.BrowserMenuClick("Web Browser é");
    toolkit.Drain();
    const std::string after = gf::test::ReadFileBytes(log).substr(before);
    const auto page = after.find(
        R"(eTypeMessage 14100 to Controller 14000 with message {"method":14211,"params":"{\"type\":\"Preview\"}\n"})");
    const auto preview = after.find(
        R"(eTypeMessage 15101 to Controller 15000 with message {"allready":"","title":"Web Browser \u00e9"})");
    ASSERT_NE(std::string::npos, page) << after;
    ASSERT_NE(std::string::npos, preview) << after;
    EXPECT_LT(page, preview);
    app.Terminate();
  }
}

}  // namespace
