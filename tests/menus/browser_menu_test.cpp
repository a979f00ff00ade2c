/*
 * Exercises the browser menus that a preview receiver fills, using a scripted toolkit in place of
 * a real desktop. A test scripts the browser list as JSON, sends the init message through the
 * router, and reads the resulting menu back from the toolkit's journal. Menu choices are scripted
 * the same way, and their clicks are checked once the toolkit has been drained. The list must be
 * scripted before the message that collects it.
 */
#include <gtest/gtest.h>

#include <json/value.h>

#include <string>
#include <vector>

#include "Dispatcher/DispatcherManager.h"
#include "Dispatcher/MessageTypes.h"
#include "Interfaces/Preview.h"
#include "JsonHelper.h"
#include "Platform/scripted/ScriptedToolkit.h"

namespace {

using JsonHelper::ReadStringToJson;

// Member order matters: preview holds references to the toolkit and router and its callback writes
// to clicked, so it is declared last and destroyed first.
struct BrowserMenuTest : ::testing::Test {
  gf::platform::ScriptedToolkit toolkit;
  DispatcherManager router;
  std::vector<std::string> clicked;
  Preview preview{toolkit, [this](const std::string& title) { clicked.push_back(title); }, &router};

  BrowserMenuTest() { router.AttachReceiver(eInterfacePreview, &preview); }
  // This body runs before any member is destroyed, so the router lets go of the receiver while it
  // still exists.
  ~BrowserMenuTest() override { router.DeAttachReceiver(eInterfacePreview); }

  // The value is pasted in unquoted, so it must itself be JSON text: "browsers" and "[]" give
  // {"browsers":[]}. A failed assertion here leaves only this helper, and the calling test runs
  // on.
  void Script(const std::string& part, const std::string& value) {
    ASSERT_EQ(toolkit.AddScript(ReadStringToJson("{\"" + part + "\":" + value + "}")), "");
  }
  std::string Collect(const std::string& browsers) {
    Script("browsers", browsers);
    std::string text;
    router.RouteMessage(eInterfacePreview, eMsgPreviewInitBrowsersInfo, text);
    return text;
  }
  // The items of the last fill of the browser menus, one text each:
  // "title|tag|tooltip|icon", with "|off" after a disabled one.
  std::vector<std::string> Items() {
    std::vector<std::string> items;
    for (const std::string& line : toolkit.Journal()) {
      const Json::Value call = ReadStringToJson(line);
      if (call["call"] != "SetMenuItems" || call["menu"] != "browsers") continue;
      // The journal keeps earlier fills too, so each later one replaces what was gathered before
      // it.
      items.clear();
      for (const Json::Value& item : call["items"])
        items.push_back(item["title"].asString() + "|" + std::to_string(item["tag"].asInt()) + "|" +
                        item.get("tooltip", "").asString() + "|" + item.get("icon", "").asString() +
                        (item.get("enabled", true).asBool() ? "" : "|off"));
    }
    return items;
  }
};

// Last found first, tagged with the place in the order found, titled with
// the name the browser table knows, the version as tooltip.
TEST_F(BrowserMenuTest, MenusListTheBrowsersLastFoundFirst) {
  struct Case {
    const char* name;
    const char* browsers;
    std::vector<std::string> items;
  };
  const Case cases[] = {
      {"three",
       R"([{"name":"A","icon":"a-icon","version":"1.0","path":"/a.desktop"},
           {"name":"B","icon":"/icons/b.png","version":"2.5","path":"/b.desktop"},
           {"name":"C","icon":"","version":"","path":"/c.desktop"}])",
       {"C|2|0.0.0|", "B|1|2.5|/icons/b.png", "A|0|1.0|a-icon"}},
      {"two of one name",
       R"([{"name":"Web","icon":"","version":"0.0.0","path":"/w1.desktop"},
           {"name":"Fox","icon":"","version":"0.0.0","path":"/f.desktop"},
           {"name":"Web","icon":"","version":"0.0.0","path":"/w2.desktop"}])",
       {"Web (2)|2|0.0.0|", "Fox|1|0.0.0|", "Web|0|0.0.0|"}},
      {"none: one disabled item says so", "[]", {"No web browser was found|-1|||off"}},
  };
  // The cases share one fixture, so each also shows that a new fill replaces the previous case's
  // items.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Collect(c.browsers), "{\"success\":true}\n");
    EXPECT_EQ(Items(), c.items);
  }
}

// A choice runs the click with the item's title; the duplicate names stay
// apart. After the receiver has gone the menus are empty.
TEST_F(BrowserMenuTest, ChoosingAnItemRunsTheClickWithItsTitle) {
  Collect(R"([{"name":"Web","icon":"","version":"","path":"/w1.desktop"},
              {"name":"Fox","icon":"","version":"","path":"/f.desktop"},
              {"name":"Web","icon":"","version":"","path":"/w2.desktop"}])");
  // Three browsers give tags 0 to 2, so tag 3 matches no item and four choices yield three clicks.
  Script("menu", R"([{"menu":"browsers","tag":2},{"menu":"browsers","tag":0},
                     {"menu":"browsers","tag":1},{"menu":"browsers","tag":3}])");
  toolkit.Drain();
  EXPECT_EQ(clicked, (std::vector<std::string>{"Web (2)", "Web", "Fox"}));
}

TEST(BrowserMenuLifetime, TheMenusForgetAReceiverThatHasGone) {
  gf::platform::ScriptedToolkit toolkit;
  DispatcherManager router;
  int clicks = 0;
  {
    Preview preview{toolkit, [&clicks](const std::string&) { ++clicks; }, &router};
    ASSERT_EQ(toolkit.AddScript(ReadStringToJson(
                  R"({"browsers":[{"name":"A","icon":"","version":"","path":"/a.desktop"}]})")),
              "");
    // Called directly, since this receiver is never attached to the router. The menus are filled
    // just before the scope ends and destroys it.
    preview.InitBrowsersInfo("");
  }
  ASSERT_EQ(toolkit.AddScript(ReadStringToJson(R"({"menu":[{"menu":"browsers","tag":0}]})")), "");
  toolkit.Drain();
  EXPECT_EQ(clicks, 0);
}

}  // namespace
