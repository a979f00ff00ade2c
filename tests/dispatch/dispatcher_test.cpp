/*
 * Exercises the routing of DispatcherManager: a message goes to the receiver attached under a
 * receiver id, then to the handler registered for the message id. The text is passed by reference,
 * so the request goes in and the handler's reply takes its place. The fixture builds the router
 * and two recording receivers but attaches none, so a test decides who takes part and whether a
 * logger listens. Where one does, the tests compare its recorded pairs of message id and text,
 * including their number and order, with what the router and the receiver should report.
 */
#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "LogRedaction.h"
#include "RecordingReceivers.h"

namespace {

using gf::test::RecordingLogger;
using gf::test::RecordingReceiver;

const int kTarget = eInterfaceAlerts;  // any receiver id will do
const int kMessage = 17100;

// A base receiver binding a virtual operation, and a platform class that
// overrides only one of its two slots.
class BaseWindow : public MessageReceiver {
 public:
  explicit BaseWindow(DispatcherManager* router) : MessageReceiver(router) {
    // The binding is made while the base constructor runs, before a derived object exists. That is
    // enough because a call through a pointer to a virtual member looks up the override when it is
    // called, not when the pointer is stored.
    RegisterHandler(100, &BaseWindow::Show);
    RegisterHandler(101, &BaseWindow::Hide);
  }
  virtual ~BaseWindow() = default;
  virtual std::string Show(const std::string&) { return "base show"; }
  virtual std::string Hide(const std::string&) { return "base hide"; }
};

// Overrides Show only, so message 100 has to reach this class while 101 still ends in
// BaseWindow::Hide.
class PlatformWindow final : public BaseWindow {
 public:
  using BaseWindow::BaseWindow;
  std::string Show(const std::string&) override { return "platform show"; }
};

// Its handler throws by way of JsonCpp: looking up a member by name on a value that is an array or
// a string raises an exception, while an object passes. The kind of request thus decides whether
// the handler fails.
class Thrower final : public MessageReceiver {
 public:
  explicit Thrower(DispatcherManager* router) : MessageReceiver(router) {
    RegisterHandler(kMessage, &Thrower::Fail);
  }
  std::string Fail(const std::string& text) {
    // What a careless handler does with a request that is not an object.
    return JsonHelper::ReadStringToJson(text)["path"].asString();
  }
};

// The router is declared first because the receivers take its address, and members are destroyed
// in reverse order, so it also outlives them.
struct DispatcherTest : ::testing::Test {
  DispatcherManager router;
  RecordingLogger logger{&router};
  RecordingReceiver target{&router, {kMessage}};
};

TEST_F(DispatcherTest, AttachKeepsTheFirstReceiverAndDetachReportsAbsence) {
  RecordingReceiver other(&router, {kMessage});
  other.reply = "other";
  target.reply = "first";
  EXPECT_TRUE(router.AttachReceiver(kTarget, &target));
  // A taken id refuses the newcomer and leaves the old receiver in place; the reply "first" below
  // tells the two apart.
  EXPECT_FALSE(router.AttachReceiver(kTarget, &other));
  std::string text = "{}";
  router.RouteMessage(kTarget, kMessage, text);
  EXPECT_EQ(text, "first");
  EXPECT_TRUE(router.DeAttachReceiver(kTarget));
  EXPECT_FALSE(router.DeAttachReceiver(kTarget));
  // The id is free again here, so the refusal comes from the null pointer and not from a taken id.
  EXPECT_FALSE(router.AttachReceiver(kTarget, nullptr));
}

TEST_F(DispatcherTest, DispatchIsLoggedBeforeAndAfterWithExactTexts) {
  router.AttachReceiver(eControllerLogger, &logger);
  router.AttachReceiver(kTarget, &target);
  target.reply = "{\"ok\":true}\n";
  std::string text = "{\"a\":1}\n";
  router.RouteMessage(kTarget, kMessage, text);
  EXPECT_EQ(text, "{\"ok\":true}\n");
  // ASSERT rather than EXPECT, because the next line indexes the vector and must not run when it
  // is empty.
  ASSERT_EQ(target.requests.size(), 1u);
  EXPECT_EQ(target.requests[0].second, "{\"a\":1}\n");
  const auto lines = logger.Lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].first, eMsgLoggerDebug);
  EXPECT_EQ(lines[0].second,
            "DispatcherManager dispatching message eTypeMessage 17100 to Controller 17000 "
            "with message {\"a\":1}\n");
  // The second line is put together after the handler has run, so it shows the reply and not the
  // request. Both texts keep their own trailing newline.
  EXPECT_EQ(lines[1].second,
            "DispatcherManager dispatched message eTypeMessage 17100 to Controller 17000 "
            "with response {\"ok\":true}\n");
}

// A dispatch line is itself a message to the logger, so logging messages sent to the logger would
// call for a further line each time.
TEST_F(DispatcherTest, MessagesToTheLoggerAreNeverLogged) {
  router.AttachReceiver(eControllerLogger, &logger);
  // The casts give the braced list a single element type; enum values beside the plain 19999 would
  // not deduce.
  for (int id : {int(eMsgLoggerInfo), int(eMsgLoggerGetLogLevel), 19999}) {
    std::string text = JsonHelper::WriteMember("message", "x");
    router.RouteMessage(eControllerLogger, id, text);
  }
  // 19103 recorded itself; 19101 and 19999 are unknown to this logger and
  // report one error each, but no dispatch line appears.
  const auto lines = logger.Lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], std::make_pair(int(eMsgLoggerInfo), std::string("x")));
  EXPECT_EQ(lines[1].second, "MessageReceiver has not the the method with code 19101 attached");
  EXPECT_EQ(lines[2].second, "MessageReceiver has not the the method with code 19999 attached");
}

// Without a receiver there is no dispatch, so the error stands alone with no debug lines around
// it.
TEST_F(DispatcherTest, UnattachedReceiverGivesOneErrorLineAndKeepsTheText) {
  router.AttachReceiver(eControllerLogger, &logger);
  std::string text = "unchanged";
  router.RouteMessage(99000, 99100, text);
  EXPECT_EQ(text, "unchanged");
  const auto lines = logger.Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].first, eMsgLoggerError);
  EXPECT_EQ(lines[0].second,
            "DispatcherManager has not the controller/interface with code 99000 attached");
}

// The receiver exists but has no handler for 17999. The text passes through untouched, so the
// closing line shows the request again as the response, and the error falls between the two debug
// lines.
TEST_F(DispatcherTest, UnknownMessageIdIsReportedBetweenTheDispatchLines) {
  router.AttachReceiver(eControllerLogger, &logger);
  router.AttachReceiver(kTarget, &target);
  std::string text = "{\"q\":1}\n";
  router.RouteMessage(kTarget, 17999, text);
  EXPECT_EQ(text, "{\"q\":1}\n");
  const auto lines = logger.Lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].first, eMsgLoggerDebug);
  EXPECT_EQ(lines[1], std::make_pair(int(eMsgLoggerError),
                                     std::string("MessageReceiver has not the the method with "
                                                 "code 17999 attached")));
  EXPECT_EQ(lines[2].second,
            "DispatcherManager dispatched message eTypeMessage 17999 to Controller 17000 "
            "with response {\"q\":1}\n");
}

// The target has no handler for this id either, yet no error follows, unlike 17999 above. The two
// dispatch lines are still written, which shows that only the report is left out.
TEST_F(DispatcherTest, MissingDebugHandlerIsDroppedSilently) {
  router.AttachReceiver(eControllerLogger, &logger);
  router.AttachReceiver(kTarget, &target);
  std::string text = "{}";
  router.RouteMessage(kTarget, eMsgLoggerDebug, text);
  EXPECT_EQ(text, "{}");
  EXPECT_TRUE(logger.LinesOf(eMsgLoggerError).empty());
  EXPECT_EQ(logger.LinesOf(eMsgLoggerDebug).size(), 2u);
}

TEST_F(DispatcherTest, WithoutLoggerNothingIsReported) {
  router.AttachReceiver(kTarget, &target);
  std::string text = "t";
  router.RouteMessage(99000, 1, text);
  router.RouteMessage(kTarget, 17999, text);
  // A report about the missing logger would have to go to that same missing logger, so this call
  // must simply return.
  router.RouteMessage(eControllerLogger, eMsgLoggerError, text);
  EXPECT_EQ(text, "t");
  EXPECT_TRUE(logger.Lines().empty());
}

// The logger's wish covers debug lines only. The first route is handled and leaves nothing; the
// second still brings its error about 17999, hence one line in all.
TEST_F(DispatcherTest, LoggerThatDropsDebugGetsNoDispatchLines) {
  logger.wantsDebug = false;
  router.AttachReceiver(eControllerLogger, &logger);
  router.AttachReceiver(kTarget, &target);
  std::string text = "{}";
  router.RouteMessage(kTarget, kMessage, text);
  router.RouteMessage(kTarget, 17999, text);
  const auto lines = logger.Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].first, eMsgLoggerError);
}

// Message 100 is bound to the base method but answers from the override; 101 has no override and
// answers from the base.
TEST_F(DispatcherTest, VirtualBindingRunsTheOverride) {
  PlatformWindow window(&router);
  router.AttachReceiver(kTarget, &window);
  std::string shown, hidden;
  router.RouteMessage(kTarget, 100, shown);
  router.RouteMessage(kTarget, 101, hidden);
  EXPECT_EQ(shown, "platform show");
  EXPECT_EQ(hidden, "base hide");
}

TEST_F(DispatcherTest, HandlerExceptionIsCaughtAndTheTextKept) {
  Thrower thrower(&router);
  router.AttachReceiver(eControllerLogger, &logger);
  router.AttachReceiver(kTarget, &thrower);
  for (const std::string request : {"\"a string\"\n", "[1,2]", "{\"path\":\"ok\"}"}) {
    std::string text = request;
    router.RouteMessage(kTarget, kMessage, text);
    // Only the object lets the handler finish and return "ok". For the string and the array the
    // handler throws before it has a reply, so the caller gets the request back.
    if (request[0] == '{') {
      EXPECT_EQ(text, "ok");
    } else {
      EXPECT_EQ(text, request);
    }
  }
  const auto errors = logger.LinesOf(eMsgLoggerError);
  ASSERT_EQ(errors.size(), 2u);
  // rfind with position 0 can match only at the start, so this is a prefix test. The exception's
  // own wording follows the prefix and is left open.
  EXPECT_EQ(errors[0].rfind("MessageReceiver caught an error in the method with code 17100: ", 0),
            0u)
      << errors[0];
}

TEST_F(DispatcherTest, LogLinesMaskPasswordsAndCarryOnlyUtf8) {
  router.AttachReceiver(eControllerLogger, &logger);
  router.AttachReceiver(kTarget, &target);
  target.reply = "{\"password\":\"hunter2\",\"server_id\":3}\n";
  std::string text = "{\"userEmail\":\"a@b\",\"userPassword\":\"s3cret\"}\n";
  router.RouteMessage(kTarget, kMessage, text);
  EXPECT_EQ(text, target.reply) << "the reply itself is not masked";
  // The byte E9 alone is not UTF-8. In the log it is read as ISO-8859-1 and becomes the two bytes
  // C3 A9.
  std::string latin = "caf\xE9";
  router.RouteMessage(kTarget, kMessage, latin);
  const auto lines = logger.LinesOf(eMsgLoggerDebug);
  // Two routes with two lines each: indexes 0 and 1 belong to the first request and its reply, 2
  // and 3 to the second. The same reply is logged at 1 and 3, so the loop below checks its masking
  // twice.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_NE(lines[0].find("{\"userEmail\":\"a@b\",\"userPassword\":\"***\"}\n"), std::string::npos)
      << lines[0];
  EXPECT_NE(lines[1].find("{\"password\":\"***\",\"server_id\":3}\n"), std::string::npos)
      << lines[1];
  for (const auto& line : lines) {
    EXPECT_EQ(line.find("hunter2"), std::string::npos);
    EXPECT_EQ(line.find("s3cret"), std::string::npos);
  }
  EXPECT_NE(lines[2].find("with message caf\xC3\xA9"), std::string::npos) << lines[2];
}

TEST_F(DispatcherTest, RoutesFromSeveralThreadsAtOnce) {
  router.AttachReceiver(eControllerLogger, &logger);
  RecordingLogger counter(&router);  // any thread-safe handler will do
  router.AttachReceiver(kTarget, &counter);
  // Atomic because four threads add to it.
  std::atomic<int> replies{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 200; ++i) {
        std::string text = JsonHelper::WriteMember("message", i);
        router.RouteMessage(kTarget, eMsgLoggerWarn, text);
        // The number must come back as it was sent, so a text mixed up between calls with
        // different numbers would lower the count.
        if (JsonHelper::ReadStringToJson(text)["message"].asInt() == i) ++replies;
      }
    });
  // The threads are joined before counting so that the totals are complete; destroying a joinable
  // std::thread would also end the program.
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(replies.load(), 800);
  EXPECT_EQ(counter.Lines().size(), 800u);
  // 4 threads times 200 messages make 800 dispatches, and each leaves a line before and a line
  // after.
  EXPECT_EQ(logger.LinesOf(eMsgLoggerDebug).size(), 1600u);
}

}  // namespace
