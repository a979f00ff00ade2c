#include <gtest/gtest.h>

#include <json/value.h>

#include <string>
#include <vector>

#include "Delegates/AppDelegate.h"
#include "JsonHelper.h"
#include "Platform/scripted/ScriptedToolkit.h"
#include "TempHome.h"

namespace {

// The toolbar's and menus' window commands open each window through its
// controller: the settings window loads its General view, the developer
// window its level, the preferences window only shows.
TEST(WindowCommands, EachCommandShowsItsWindowThroughItsController) {
  gf::test::TempHome home;
  gf::platform::ScriptedToolkit toolkit;
  AppDelegate app(toolkit);
  app.Start();
  toolkit.Drain();
  struct Case {
    const char* command;
    const char* window;
    const char* control;  // set as the window is loaded; "" none checked
    const char* value;
  };
  const Case cases[] = {
      {"settings", "settings", "view", "general"},
      {"preferences", "preferences", "", ""},
      {"develop", "develop", "level", "5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    const size_t before = toolkit.Journal().size();
    app.Command(c.command);
    toolkit.Drain();
    const std::vector<std::string> journal = toolkit.Journal();
    bool shown = false;
    std::string value = "(never set)";
    for (size_t i = before; i < journal.size(); ++i) {
      const Json::Value call = JsonHelper::ReadStringToJson(journal[i]);
      if (call["call"] == "ShowWindow" && call["window"] == c.window) shown = true;
      if (call["call"] == "SetControlValue" && call["window"] == c.window && call["control"] == c.control)
        value = call["value"].asString();
    }
    EXPECT_TRUE(shown);
    if (*c.control != '\0') {
      EXPECT_EQ(value, c.value);
    }
  }
  app.Terminate();
}

// The About item shows the splash to stay until it is closed: no timer
// (0 s), unlike the launch's. The splash's rules test holds that 0 s starts
// none, so nothing has to wait to see a timer that does not run.
TEST(WindowCommands, TheAboutItemShowsTheSplashWithoutATimer) {
  gf::test::TempHome home;
  gf::platform::ScriptedToolkit toolkit;
  AppDelegate app(toolkit);
  std::vector<double> asked;
  app.SetSplashShower([&asked](double seconds) { asked.push_back(seconds); });
  app.Start();
  toolkit.Drain();
  asked.clear();
  app.Command("showSplashWindow");
  toolkit.Drain();
  EXPECT_EQ(asked, std::vector<double>{0});
  app.Terminate();
}

// A project file handed over by the desktop, at start-up or later, whose
// path is not UTF-8 would reach the core as another path: it is refused
// with the alert that names it, as the open panel refuses it.
TEST(WindowCommands, AHandedOverPathThatIsNotUtf8IsRefusedWithAnAlert) {
  gf::test::TempHome home;
  gf::platform::ScriptedToolkit toolkit;
  AppDelegate app(toolkit);
  app.OpenFiles({home.Root() + "/Men\xFC.gf"});
  app.Start();
  toolkit.Drain();
  app.OpenFiles({home.Root() + "/Caf\xE9.gf"});
  toolkit.Drain();
  std::vector<std::string> alerts;
  for (const std::string& line : toolkit.Journal()) {
    const Json::Value call = JsonHelper::ReadStringToJson(line);
    if (call["call"] == "ShowDialog") alerts.push_back(call["message"].asString() + " | " + call["informative"].asString());
  }
  const std::string informative = "\" is not written in UTF-8. Rename it, or choose another file or folder.";
  EXPECT_EQ(alerts, (std::vector<std::string>{
                        "This file name cannot be used | \"" + home.Root() + "/Men\xC3\xBC.gf" + informative,
                        "This file name cannot be used | \"" + home.Root() + "/Caf\xC3\xA9.gf" + informative}));
  app.Terminate();
}

}  // namespace
