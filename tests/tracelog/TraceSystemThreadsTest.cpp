// The trace log from several threads: no event loop, no wx flush.
#include "TestTime.h"
#include "TraceSystem.h"
#include "TraceTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <wx/thread.h>

#include <atomic>
#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

using tracetest::InitLikeTheApplication;
using tracetest::LogLines;
using tracetest::ReadFile;
using tracetest::Wx;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;

// Every test gets its own log file and a newly initialised singleton. TearDown releases the
// singleton before the members are destroyed, so the log is let go before dir_ removes the folder
// it lies in.
class TraceThreadsTest : public ::testing::Test {
 protected:
  // The singleton belongs to the whole process, so whatever an earlier test left must go before
  // Init can start on this test's file.
  void SetUp() override {
    tracetest::ReleaseQuietly();
    ASSERT_EQ(0, InitLikeTheApplication(log_));
  }
  void TearDown() override { tracetest::ReleaseQuietly(); }

  // Call it on the thread under test, since the thread id is taken from the caller. The tag
  // shortens what is passed here: "/s/worker.cpp" appears as "worker.cpp" and "void Worker::Run()"
  // as "Worker::Run", which the expected tags below rely on.
  static int Log(ETSMsgTypes level, const std::string& text) {
    return TraceSystem::GetInstance()->LogMessage(wxThread::GetCurrentId(), wxS("/s/worker.cpp"),
                                                  wxS("void Worker::Run()"), 1, level, Wx(text));
  }

  // Must stay above log_, whose initialiser asks it for the path; members are initialised in the
  // order they are declared.
  tracetest::TempDir dir_;
  std::string log_ = dir_.file("gflog.txt");
};

TEST_F(TraceThreadsTest, WorkerLineIsInTheFileWhenTheCallReturns) {
  int result = -1;
  bool inFile = false;
  std::thread worker([&] {
    result = Log(TS_WARNING, "from the worker");
    // The worker reads the file itself, before join, so a line merely queued for the main thread
    // to write later would not be found.
    inFile = ReadFile(log_).find("Warning: [") != std::string::npos &&
             ReadFile(log_).find("]: from the worker\n") != std::string::npos;
  });
  worker.join();
  EXPECT_EQ(0, result);
  EXPECT_TRUE(inFile);
}

TEST_F(TraceThreadsTest, TwoThreadsWriteEveryLineOnceAndWhole) {
  constexpr int kLines = 2000;
  // The long text gives a torn or mixed write more room to show. The percent sign at the end of
  // each text checks that it is not taken as a format string.
  const std::string padding(120, '.');
  const auto writer = [&](int thread) {
    for (int i = 0; i < kLines; ++i) {
      const std::string text =
          "t" + std::to_string(thread) + " line " + std::to_string(i) + " " + padding + " 5%";
      // Even lines go through LogMessage and carry a tag, odd ones through LogText and carry none,
      // so both entry points compete for the file.
      if (i % 2 == 0)
        Log(TS_MESSAGE, text);
      else
        TraceSystem::GetInstance()->LogText(TS_MESSAGE, Wx(text));
    }
  };
  std::thread first(writer, 1);
  std::thread second(writer, 2);
  first.join();
  second.join();

  // Every line must be exactly one of the texts written, with its tag when
  // it went through LogMessage.
  struct Written {
    int thread;
    int index;
    bool tagged;
  };
  std::map<std::string, Written> expected;
  for (int thread = 1; thread <= 2; ++thread) {
    for (int i = 0; i < kLines; ++i) {
      const std::string text =
          "t" + std::to_string(thread) + " line " + std::to_string(i) + " " + padding + " 5%";
      expected[text] = {thread, i, i % 2 == 0};
    }
  }
  static const std::string tagEnd = ":worker.cpp:Worker::Run:1]: ";
  std::map<std::pair<int, int>, int> seen;
  int others = 0;
  for (const std::string& line : LogLines(log_)) {
    // rfind with position 0 only tests whether the line begins with "[". Only then is the end of
    // the tag searched for, and what follows it is the text to look up.
    const std::size_t end = line.rfind("[", 0) == 0 ? line.find(tagEnd) : std::string::npos;
    const bool tagged = end != std::string::npos;
    const auto found = expected.find(tagged ? line.substr(end + tagEnd.size()) : line);
    // The tag must be there exactly when the line came through LogMessage; a known text with the
    // wrong form counts as broken.
    if (found != expected.end() && found->second.tagged == tagged)
      ++seen[{found->second.thread, found->second.index}];
    else if (line.find(" line ") != std::string::npos)
      ADD_FAILURE() << "broken line: " << line;
    else
      ++others;
  }
  // 4000 different keys show that no line is missing, and a count of 1 for each shows that none
  // was written twice.
  EXPECT_EQ(2u * kLines, seen.size());
  for (const auto& [key, count] : seen)
    EXPECT_EQ(1, count) << "t" << key.first << " line " << key.second;
  // Lines without " line " in them come from Init, not from the writers.
  EXPECT_EQ(11, others) << "the start-up block";
}

// Callers keep their tags and texts in shared constants. Converting such a
// string must not write to it: wx caches a conversion inside the string, and
// two threads filling that cache at once lose or free each other's buffer.
TEST_F(TraceThreadsTest, ThreadsSharingOneConstStringLogItWhole) {
  // These are static so that both threads convert the very same objects; a copy for each thread
  // would not test the sharing. The non-ASCII characters make a damaged conversion visible.
  static const wxString source = wxS("/s/shared\u00e9.cpp");
  static const wxString function = wxS("void Shared::Run()");
  static const wxString text = wxS("shared text \u00e9\u20ac");
  constexpr int kLines = 500;
  const auto writer = [] {
    TraceSystem* const trace = TraceSystem::GetInstance();
    for (int i = 0; i < kLines; ++i) {
      EXPECT_EQ(0, trace->LogMessage(wxThread::GetCurrentId(), source, function, 7, TS_MESSAGE,
                                     text));
      EXPECT_EQ(0, trace->LogText(TS_MESSAGE, text));
    }
  };
  std::thread first(writer);
  std::thread second(writer);
  first.join();
  second.join();

  // Each thread logs 500 lines of either kind, so 1000 of each are expected. A garbled line
  // matches neither form and leaves a count short.
  int tagged = 0;
  int plain = 0;
  for (const std::string& line : LogLines(log_)) {
    if (line == "shared text \u00e9\u20ac")
      ++plain;
    else if (line.find(":shared\u00e9.cpp:Shared::Run:7]: shared text \u00e9\u20ac") !=
             std::string::npos)
      ++tagged;
  }
  EXPECT_EQ(2 * kLines, tagged);
  EXPECT_EQ(2 * kLines, plain);
}

// The pause belongs to the singleton, not to the thread that asked for it. Each thread is joined
// before the next step, so the steps run strictly in order.
TEST_F(TraceThreadsTest, PauseOnOneThreadSilencesAnother) {
  std::thread([] { EXPECT_EQ(0, TraceSystem::GetInstance()->EnableLogOutput(false)); }).join();
  // Logging during a pause still answers 0; only the file shows that the line was dropped.
  std::thread([] { EXPECT_EQ(0, Log(TS_ERROR, "while paused")); }).join();
  EXPECT_EQ(0, TraceSystem::GetInstance()->LogText(TS_ERROR, wxS("main while paused")));
  // A second pause is refused with TS_INVALIDSTATE, so pauses do not nest and one resume is
  // enough.
  std::thread([] {
    EXPECT_EQ(TS_INVALIDSTATE, TraceSystem::GetInstance()->EnableLogOutput(false));
  }).join();
  ASSERT_EQ(0, TraceSystem::GetInstance()->EnableLogOutput(true));
  std::thread([] { EXPECT_EQ(0, Log(TS_ERROR, "after resume")); }).join();

  const std::string file = ReadFile(log_);
  EXPECT_THAT(file, Not(HasSubstr("paused?")));
  EXPECT_THAT(file, Not(HasSubstr("while paused")));
  EXPECT_THAT(file, HasSubstr("]: after resume\n"));
}

TEST_F(TraceThreadsTest, ReleaseInstanceWhileAWorkerKeepsLogging) {
  std::atomic<int> written{0};
  std::atomic<int> lastResult{0};
  ::testing::internal::CaptureStderr();
  std::thread worker([&] {
    // The deadline and the loop limit end the worker even if the release never makes LogMessage
    // fail; otherwise join would hang.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The pointer is kept on purpose: a late caller must not touch freed memory.
    TraceSystem* const trace = TraceSystem::GetInstance();
    for (int i = 0; i < 1000000 && std::chrono::steady_clock::now() < deadline; ++i) {
      const int result = trace->LogMessage(wxThread::GetCurrentId(), wxS("w.cpp"), wxS("W"), 2,
                                           TS_MESSAGE, wxS("still logging"));
      // Stored before the break, so the code of the failing call is what the test sees at the end.
      lastResult = result;
      if (result != 0) break;
      // Counts only calls that answered 0, and each of those must have left a line in the file.
      ++written;
    }
  });
  // Waiting for 200 lines makes sure the release falls in the middle of the logging and not before
  // it.
  EXPECT_TRUE(gf::test::waitUntil([&] { return written >= 200; }, std::chrono::seconds(10)));
  EXPECT_EQ(0, TraceSystem::ReleaseInstance());
  worker.join();
  // Fetched only after join, because the note may come from the worker's last, failing call.
  const std::string err = ::testing::internal::GetCapturedStderr();

  EXPECT_GE(written.load(), 200);
  EXPECT_EQ(TS_NOTINITIALIZED, lastResult.load());
  EXPECT_THAT(err, HasSubstr("Error: TraceSystem is not initialized\n"));
  const std::vector<std::string> lines = LogLines(log_);
  // Every successful call plus the 11 start-up lines: nothing reported as written is lost, and the
  // refused call adds nothing.
  EXPECT_EQ(static_cast<std::size_t>(written.load()) + 11, lines.size());
  EXPECT_THAT(lines, Not(Contains(::testing::StartsWith("!!"))));
}

}  // namespace
