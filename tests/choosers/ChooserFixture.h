/*
 * Gives the chooser tests a small application to act on. A test fills the resources folder, sends
 * messages with route() or plays user events with user(), and then reads the outcome from the
 * shared log, the logger's errors and the toolkit's journal. The constructor attaches the
 * receivers, so routing works from the first line of a test.
 */
#pragma once

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include "ChooserRig.h"
#include "Dispatcher/MessageTypes.h"
#include "Interfaces/LayoutChooser.h"
#include "Interfaces/WireframeChooser.h"
#include "JsonHelper.h"

namespace gf::test {

// Both choosers on the scripted toolkit over the real file-system receiver,
// in a fresh home whose resources folder the test fills; the other
// receivers they talk to are stand-ins that log into `sent`.
struct ChooserFixture : ::testing::Test {
  // The order of these members matters: the paths are computed from home, and the receivers below
  // are given the router, the toolkit and the shared log, so those must be built earlier and
  // destroyed later.
  TempHome home;
  const std::string resources = home.Root() + "/resources";
  const std::string work = home.Root() + "/cache/Quillfern Software/Glintforge";
  const std::string data = home.DataFolder();
  const std::string staging = home.Root() + "/staging";
  platform::ScriptedToolkit toolkit;
  DispatcherManager router;
  std::vector<std::string> sent;
  RecordingLogger logger{&router};
  TestFileSystem files{&router, resources};
  FakeProject project{&router, sent};
  StandIn app{&router, sent,
              {eMsgAppApplyProject, eMsgAppGetCurrentAction, eMsgAppDoContinueProjectAction}};
  StandIn mainWindow{&router, sent, {eMsgMainWindowUpdateWindowTitle}};
  StandIn alerts{&router, sent, {eMsgAlertsDisplayEditorAlertDialog}};
  StandIn page{&router, sent, {eMsgWebBrowserSendMessage}};
  LayoutChooser layouts{toolkit, &router};
  WireframeChooser wireframes{toolkit, &router};

  ChooserFixture() {
    router.AttachReceiver(eControllerLogger, &logger);
    router.AttachReceiver(eInterfaceFileSystem, &files);
    router.AttachReceiver(eControllerProject, &project);
    router.AttachReceiver(eControllerApp, &app);
    router.AttachReceiver(eInterfaceMainWindow, &mainWindow);
    router.AttachReceiver(eInterfaceAlerts, &alerts);
    router.AttachReceiver(eInterfaceWebBrowser, &page);
    router.AttachReceiver(eInterfaceLayoutChooser, &layouts);
    router.AttachReceiver(eInterfaceWireframeChooser, &wireframes);
    logger.wantsDebug = false;
  }

  // The text goes both ways: the router gets this function's own copy as the request, and whatever
  // the receiver leaves in it is returned as the reply.
  std::string route(int receiver, int message, std::string text = "") {
    router.RouteMessage(receiver, message, text);
    return text;
  }
  // A package file made with Info-ZIP from the given files.
  std::string package(const std::string& folder, const std::string& fileName,
                      const std::map<std::string, std::string>& content) {
    // A new numbered folder for each package, 1, 2 and so on: the whole folder is zipped, so a
    // reused one would carry over files of the package before.
    const std::string stage = staging + "/" + std::to_string(++packages_);
    boost::filesystem::create_directories(stage);
    for (const auto& [name, text] : content) writeFile(stage + "/" + name, text);
    boost::filesystem::create_directories(folder);
    const std::string archive = folder + "/" + fileName;
    // Info-ZIP adds to an archive that already exists, so a repeated folder and file name would
    // keep the older entries.
    zipFolder(archive, stage);
    return archive;
  }
  static std::string addRequest(const std::string& path, const std::string& needsCopy = "false") {
    // The path is written as a JSON string with its escapes, but needsCopy goes in raw and must
    // itself be valid JSON, such as true or false.
    return "{\"path\":" + JsonHelper::WriteJsonToString(path) + ",\"needs_copy\":" + needsCopy + "}";
  }
  std::vector<std::string> errors() const { return logger.LinesOf(eMsgLoggerError); }
  // Journal lines of one toolkit call.
  std::vector<Json::Value> journal(const std::string& call) const {
    std::vector<Json::Value> lines;
    for (const auto& line : toolkit.Journal()) {
      const Json::Value value = JsonHelper::ReadStringToJson(line);
      if (value["call"].asString() == call) lines.push_back(value);
    }
    return lines;
  }
  void user(const std::string& events) {
    // AddScript answers an empty string when it accepts the script. A failed ASSERT leaves only
    // this helper, skipping Drain, while the calling test goes on.
    ASSERT_EQ(toolkit.AddScript(JsonHelper::ReadStringToJson("{\"events\":" + events + "}")), "");
    toolkit.Drain();
  }

 private:
  int packages_ = 0;
};

}  // namespace gf::test
