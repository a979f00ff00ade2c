/*
 * Drives the developer window through a scripted toolkit and checks the requests that reach two
 * fake receivers. An event from the fixture runs through the toolkit to the window, whose requests
 * the router hands to the fake logger or the fake file receiver. The fakes keep each request's
 * text and answer with replies the test can set beforehand. Since they outlive a single step, the
 * table tests clear the recorded requests before each case.
 */
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "Delegates/DevelopDelegate.h"
#include "Dispatcher/DispatcherManager.h"
#include "Dispatcher/MessageReceiver.h"
#include "Dispatcher/MessageTypes.h"
#include "JsonHelper.h"
#include "Platform/scripted/ScriptedToolkit.h"

namespace {

using JsonHelper::ReadStringToJson;
using Request = std::pair<int, std::string>;

// Receiver 19000 as the developer window uses it: a running level to
// report and every request kept.
class FakeLogger final : public MessageReceiver {
 public:
  explicit FakeLogger(DispatcherManager* router) : MessageReceiver(router) {
    // Counts through the ids from the first to the last, so it relies on the logger's ids having
    // consecutive numbers.
    for (int id = eMsgLoggerSetLogLevel; id <= eMsgLoggerFatalError; ++id)
      RegisterHandler(id, &FakeLogger::Record);
  }
  void TreatMessage(int messageId, std::string& text) override {
    // The handler receives just the text, so the id is noted here before the base class calls it.
    current_ = messageId;
    MessageReceiver::TreatMessage(messageId, text);
  }
  // The dispatcher's own lines about each dispatch.
  void TreatLogMessage(int, const std::string&) override {}
  std::string levelReply = "{\"level\":19205}\n";
  std::vector<Request> requests;

 private:
  std::string Record(const std::string& text) {
    requests.emplace_back(current_, text);
    // The level query gets the prepared reply; other requests get their own text back.
    return current_ == eMsgLoggerGetLogLevel ? levelReply : text;
  }
  int current_ = 0;
};

// Receiver 13000 for the folder listing: the resources path and a listing.
class FakeFiles final : public MessageReceiver {
 public:
  explicit FakeFiles(DispatcherManager* router) : MessageReceiver(router) {
    RegisterHandler(eMsgFileSystemPathTo, &FakeFiles::PathTo);
    RegisterHandler(eMsgFileSystemGetDirListing, &FakeFiles::Listing);
  }
  std::string listingReply;
  std::vector<std::string> pathRequests;
  std::vector<std::string> listed;

 private:
  std::string PathTo(const std::string& text) {
    pathRequests.push_back(text);
    return "{\"path\":\"/opt/gf/share/glintforge\"}\n";
  }
  std::string Listing(const std::string& text) {
    listed.push_back(text);
    return listingReply;
  }
};

std::string message(const std::string& text) { return JsonHelper::WriteMember("message", text); }

// Members are destroyed in reverse order, so the window goes before the toolkit and router it was
// given.
struct DevelopWindowTest : ::testing::Test {
  gf::platform::ScriptedToolkit toolkit;
  DispatcherManager router;
  FakeLogger logger{&router};
  FakeFiles files{&router};
  DevelopDelegate window{toolkit, &router};

  DevelopWindowTest() {
    router.AttachReceiver(eControllerLogger, &logger);
    router.AttachReceiver(eInterfaceFileSystem, &files);
  }
  // Plays one user action on a control and drains the toolkit before returning, so callers can
  // check the requests at once. An empty value is left out of the event.
  void user(const std::string& control, const std::string& value = "") {
    Json::Value event(Json::objectValue);
    event["window"] = DevelopDelegate::kWindow;
    event["event"] = "action";
    event["control"] = control;
    if (!value.empty()) event["value"] = value;
    Json::Value script(Json::objectValue);
    script["events"].append(event);
    ASSERT_EQ(toolkit.AddScript(script), "");
    toolkit.Drain();
  }
  std::string popUp() { return toolkit.ControlValue(DevelopDelegate::kWindow, "level"); }
};

// The pop-up's index is the running level less off; the level is asked
// once, when the window is first shown.
TEST_F(DevelopWindowTest, FirstShowSelectsTheRunningLevel) {
  struct Case {
    const char* reply;
    const char* index;  // "" leaves the pop-up as it was
  };
  // 19205 less 19200 selects item 5. The numbers just outside 19200 to 19205, a level given as
  // text and an empty reply all leave the pop-up unset.
  const Case cases[] = {
      {"{\"level\":19205}\n", "5"}, {"{\"level\":19200}\n", "0"}, {"{\"level\":19203}\n", "3"},
      {"{\"level\":19206}\n", ""},  {"{\"level\":19199}\n", ""},  {"{\"level\":\"19204\"}", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply);
    // Each case needs a new toolkit and window, because a window that was already shown would not
    // ask for the level again.
    gf::platform::ScriptedToolkit fresh;
    DevelopDelegate develop{fresh, &router};
    logger.levelReply = c.reply;
    logger.requests.clear();
    develop.ShowWindow();
    // The second showing must add no request, which the size check below confirms.
    develop.ShowWindow();
    EXPECT_EQ(fresh.ControlValue(DevelopDelegate::kWindow, "level"), c.index);
    ASSERT_EQ(logger.requests.size(), 1u);
    EXPECT_EQ(logger.requests[0].first, eMsgLoggerGetLogLevel);
    EXPECT_TRUE(fresh.IsWindowVisible(DevelopDelegate::kWindow));
  }
}

// A choice sets the running level only; a value that is no item sends
// nothing.
TEST_F(DevelopWindowTest, AChoiceSetsTheRunningLevel) {
  struct Case {
    const char* value;
    const char* sent;  // "" nothing
  };
  // Item 2 becomes 19200 + 2 = 19202. The whole value must be a number from 0 to 5: "1x" is
  // refused, while "05" counts as 5.
  const Case cases[] = {{"0", "{\"level\":19200}\n"}, {"5", "{\"level\":19205}\n"},
                        {"2", "{\"level\":19202}\n"}, {"6", ""},
                        {"-1", ""},                   {"x", ""},
                        {"1x", ""},                   {"05", "{\"level\":19205}\n"}};
  // The first showing sends the level query here, and the loop clears it before the first choice.
  window.ShowWindow();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    logger.requests.clear();
    user("level", c.value);
    if (*c.sent == '\0') {
      EXPECT_TRUE(logger.requests.empty());
    } else {
      EXPECT_EQ(logger.requests, (std::vector<Request>{{eMsgLoggerSetLogLevel, c.sent}}));
    }
  }
}

TEST_F(DevelopWindowTest, TestMessagesGoOutOnceAtEachLevelMostSevereFirst) {
  user("battery");
  const std::vector<Request> expected = {
      {eMsgLoggerFatalError, message("Test Fatal Error Level Message")},
      {eMsgLoggerError, message("Test Error Level Message")},
      {eMsgLoggerWarn, message("Test Warning Level Message")},
      {eMsgLoggerInfo, message("Test Info Level Message")},
      {eMsgLoggerDebug, message("Test Debug Level Message")},
  };
  // Comparing whole lists checks order and count as well as the texts, so a repeated message would
  // fail.
  EXPECT_EQ(logger.requests, expected);
}

// The listing of the resources' snippet folder reaches the debug log one
// path a line; entries that are no text and replies without "paths" give
// nothing.
TEST_F(DevelopWindowTest, FolderListingLogsEachPath) {
  struct Case {
    const char* listing;
    std::vector<std::string> logged;
  };
  // In the third case 7 and null are skipped, yet the path after them is still logged.
  const Case cases[] = {
      {R"({"paths":["/r/a.html","/r/b é.html"]})", {"/r/a.html", "/r/b é.html"}},
      {R"({"paths":[]})", {}},
      {R"({"paths":["/r/a.html",7,null,"/r/c.html"]})", {"/r/a.html", "/r/c.html"}},
      {R"({"files":["/r/a.html"]})", {}},
      {R"({"paths":"/r/a.html"})", {}},
      {"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.listing);
    files.listingReply = c.listing;
    files.listed.clear();
    logger.requests.clear();
    user("dir_list");
    // Path requests are not cleared between cases, so the latest one is checked.
    EXPECT_EQ(files.pathRequests.back(), "{\"path_id\":13200}\n");
    // The listed folder is the path from the fake's reply with the snippet folder's name added.
    EXPECT_EQ(files.listed,
              std::vector<std::string>{"{\"path\":\"/opt/gf/share/glintforge/draggable_snippets\"}\n"});
    std::vector<Request> expected;
    // One debug request is expected for each path, in the listing's order; with no paths the list
    // stays empty.
    for (const auto& path : c.logged) expected.emplace_back(eMsgLoggerDebug, message(path));
    EXPECT_EQ(logger.requests, expected);
  }
}

}  // namespace
