// The window log target and its feeder thread.
#include "CTraceSystemLogTarget.h"
#include "CTraceSystemLogTargetThread.h"
#include "TraceSystem.h"
#include "TestTime.h"
#include "TraceTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <wx/log.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using tracetest::RecordingLog;
using Clock = std::chrono::steady_clock;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;

// Everything before the first colon has to be a number: blanks in front are accepted, a blank
// behind it is not. In "12: a: b" the second colon plays no part. A line without a usable number
// gets 10000.
TEST(CTraceSystemLogTargetThread, LevelIsTheNumberBeforeTheFirstColon) {
  static const struct {
    const char* line;
    long level;
  } cases[] = {
      {" 3: Thu Jan  1 00:00:00 1970: text\n", 3},
      {"12: a: b", 12},
      {"-2: negative", -2},
      {"abc: not a number", 10000},
      {" 3 : blank after the number", 10000},
      {": nothing before", 10000},
      {"no colon at all", 10000},
      {"", 10000},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.level, CTraceSystemLogTargetThread::LevelOfLine(tracetest::Wx(c.line)))
        << '"' << c.line << '"';
}

// Collects the feeder's batches.
class BatchRecorder {
 public:
  struct Batch {
    long level;
    std::string lines;
    // Needed by EXPECT_EQ, which compares whole batches.
    bool operator==(const Batch& other) const {
      return level == other.level && lines == other.lines;
    }
  };

  // Called on the feeder's thread while the test reads from its own, hence the lock around the
  // vector.
  static void Callback(void* data, long level, const wxString& lines) {
    auto* self = static_cast<BatchRecorder*>(data);
    const std::lock_guard<std::mutex> lock(self->mutex_);
    self->batches_.push_back({level, lines.utf8_string()});
    self->changed_.notify_all();
  }

  // Waits (bounded) until there are at least `count` batches.
  std::vector<Batch> WaitFor(std::size_t count, std::chrono::milliseconds limit) {
    // Returns a copy of what has arrived, which is fewer than count after a time-out and may be
    // more, so callers have to check the size themselves.
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait_for(lock, limit, [&] { return batches_.size() >= count; });
    return batches_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Batch> batches_;
};

// Found by GoogleTest through the namespace of BatchRecorder, so it has to stay in that namespace;
// it makes a failed comparison show the level and the text.
void PrintTo(const BatchRecorder::Batch& batch, std::ostream* os) {
  *os << "{" << batch.level << ", \"" << batch.lines << "\"}";
}

// Creates the thread without starting it, so a test can queue lines before the first delivery.
// TearDown looks at ran_ and joined_ to end the thread in the way its stage requires, also when an
// assertion left the test early.
class FeederTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(wxTHREAD_NO_ERROR, feeder_.Create());
  }
  void TearDown() override {
    if (!ran_) {
      feeder_.Delete();  // created, never run
    } else if (!joined_) {
      // Has to come before the join: the feeder's loop goes on until told to finish, and Wait
      // would not return.
      feeder_.FlushAndFinish();
      Join();
    }
  }
  void Run() {
    ASSERT_EQ(wxTHREAD_NO_ERROR, feeder_.Run());
    ran_ = true;
  }
  void Join() {
    feeder_.Wait();
    joined_ = true;
  }

  // Declared before the feeder, so it is destroyed after the thread that holds a raw pointer to
  // it.
  BatchRecorder recorder_;
  CTraceSystemLogTargetThread feeder_;
  bool ran_ = false;
  bool joined_ = false;
};

TEST_F(FeederTest, DeliversQueuedLinesAsOneBatchPerPeriod) {
  feeder_.SetCallbacks(&BatchRecorder::Callback, &recorder_);
  // Both lines are queued before Run, so the first round finds them together. The percent sign
  // must come through as it is, not be taken for a format.
  feeder_.AddMessage(wxS(" 3: first 100%\n"));
  feeder_.AddMessage(wxS(" 1: second\n"));
  Run();
  const auto first = recorder_.WaitFor(1, std::chrono::seconds(3));
  ASSERT_EQ(1u, first.size());
  // The batch carries the level of its last line, here 1. The burst below confirms that it is not
  // the lowest: it contains level 0 lines but ends with one that has no level, and 10000 is
  // expected.
  EXPECT_EQ((BatchRecorder::Batch{1, " 3: first 100%\n 1: second\n"}), first[0]);

  for (int i = 0; i < 200; ++i) feeder_.AddMessage(wxString::Format(wxS("%2d: burst\n"), i % 7));
  feeder_.AddMessage(wxS("no level\n"));
  const auto all = recorder_.WaitFor(2, std::chrono::seconds(3));
  // A burst costs one call (two when it straddles a period).
  ASSERT_GE(all.size(), 2u);
  ASSERT_LE(all.size(), 3u);
  EXPECT_EQ(10000, all.back().level);
  std::string delivered;
  for (std::size_t i = 1; i < all.size(); ++i) delivered += all[i].lines;
  // Each burst line has 10 characters, two for the number, two for the colon and blank, five for
  // the word and one for the line end; the last line has 9. So 2009 in total means nothing was
  // lost or doubled, however the batches were split.
  EXPECT_EQ(200u * 10 + 9, delivered.size());
}

// One period of the feeder, and what a busy machine adds to waking a thread.
std::chrono::milliseconds WithinAPeriod() {
  // The period is fixed in the feeder, so only the allowance is scaled for slow machines.
  return std::chrono::milliseconds(CTraceSystemLogTargetThread::kPeriodMs) +
         gf::test::scaled(std::chrono::milliseconds(200));
}

TEST_F(FeederTest, FinishEndsTheLoopWithinAPeriodAndDropsWhatIsQueued) {
  feeder_.SetCallbacks(&BatchRecorder::Callback, &recorder_);
  Run();
  feeder_.AddMessage(wxS(" 3: before\n"));
  // Waits for the first line to be delivered, so that only the line added after the finish can be
  // the one dropped.
  ASSERT_EQ(1u, recorder_.WaitFor(1, std::chrono::seconds(3)).size());

  const auto start = Clock::now();
  ASSERT_EQ(0, feeder_.FlushAndFinish());
  feeder_.AddMessage(wxS(" 3: after\n"));
  Join();
  EXPECT_LT(Clock::now() - start, WithinAPeriod());
  // Asks for two batches in order to run into the short time-out; the feeder is joined by now, and
  // the single batch from before must be all there is.
  EXPECT_EQ(1u, recorder_.WaitFor(2, std::chrono::milliseconds(50)).size());
}

// Lines queued while no callback is set are held, not thrown away, and go out after SetCallbacks.
TEST_F(FeederTest, NothingIsDeliveredWithoutACallback) {
  Run();
  feeder_.AddMessage(wxS(" 3: kept\n"));
  // A delivery round passes with no callback: nothing tells of it.
  std::this_thread::sleep_for(std::chrono::milliseconds(CTraceSystemLogTargetThread::kPeriodMs + 100));
  feeder_.SetCallbacks(&BatchRecorder::Callback, &recorder_);
  const auto batches = recorder_.WaitFor(1, std::chrono::seconds(3));
  ASSERT_EQ(1u, batches.size());
  EXPECT_EQ(" 3: kept\n", batches[0].lines);
}

// ---------------------------------------------------------------- the target

std::size_t ThreadCount() {
  std::size_t count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
    (void)entry;
    ++count;
  }
  return count;
}

// Covers both ways in: a wx log call also reaches the target that was active before, while a
// direct DoLog goes to standard error alone. The percent signs in the texts must appear unchanged
// in the output.
TEST(CTraceSystemLogTarget, StampsRecordsToStandardErrorAndPassesThemOn) {
  RecordingLog previous;
  wxLog* const old = wxLog::SetActiveTarget(&previous);
  {
    CTraceSystemLogTarget target;
    EXPECT_TRUE(target.IsActive());
    EXPECT_EQ(&target, wxLog::GetActiveTarget());
    ::testing::internal::CaptureStderr();
    wxLogWarning(wxS("careful %s"), wxS("50% %d"));
    target.DoLog(12, wxS("direct %s"), 0);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_THAT(err, MatchesRegex(" 2: [^\n]+: careful 50% %d\n\n12: [^\n]+: direct %s\n\n"));
  }
  // Checked after the inner block, whose end destroys the target; its destructor has to make the
  // earlier target active again.
  EXPECT_EQ(&previous, wxLog::GetActiveTarget());
  EXPECT_THAT(previous.records, ElementsAre("careful 50% %d"));
  // The recorder is a local variable, so wx must stop pointing to it before the test returns.
  wxLog::SetActiveTarget(old);
}

TEST(CTraceSystemLogTarget, DestructionEndsTheFeederPromptly) {
  // Taken before any target exists. Each of the five rounds is measured against this same number,
  // so a feeder left behind by one would show in the next.
  const std::size_t before = ThreadCount();
  for (int i = 0; i < 5; ++i) {
    auto target = std::make_unique<CTraceSystemLogTarget>();
    ASSERT_TRUE(target->IsActive());
    EXPECT_EQ(before + 1, ThreadCount());
    const auto start = Clock::now();
    target.reset();
    EXPECT_LT(Clock::now() - start, WithinAPeriod());
    // The join returns once the kernel has cleared the thread's id, which
    // is a moment before it drops the thread from /proc/self/task: on a
    // busy machine the count can still include the joined feeder.
    EXPECT_TRUE(gf::test::waitUntil([&] { return ThreadCount() == before; },
                                    std::chrono::milliseconds(200),
                                    std::chrono::milliseconds(1)))
        << ThreadCount() << " threads, " << before << " before";
  }
}

// A window that keeps its text where the test can still read it after the
// target has destroyed the window.
struct FakeWindowState {
  wxWindow* parent = nullptr;
  std::string title;
  TraceLogWindowGeometry geometry;
  std::string text;
  // Set by the window's destructor; the shared pointer in the test keeps this state alive after
  // that.
  bool destroyed = false;
};

class FakeWindow : public ITraceLogWindow {
 public:
  explicit FakeWindow(std::shared_ptr<FakeWindowState> state) : state_(std::move(state)) {}
  ~FakeWindow() override { state_->destroyed = true; }
  wxString GetText() const override { return wxString::FromUTF8(state_->text.c_str()); }
  void SetText(const wxString& text) override { state_->text = text.utf8_string(); }
  void AppendText(const wxString& text) override { state_->text += text.utf8_string(); }

 private:
  std::shared_ptr<FakeWindowState> state_;
};

// Replaces the real log window with a fake and keeps the state of each one in windows_, in the
// order they were built.
class LogWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TraceSystem::SetDisplayInfo(1001, 799, 24);
    // The factory captures this fixture, so TearDown has to remove it before the fixture is gone.
    CTraceSystemLogTarget::SetLogWindowFactory(
        [this](wxWindow* parent, const wxString& title, const TraceLogWindowGeometry& geometry) {
          auto state = std::make_shared<FakeWindowState>();
          state->parent = parent;
          state->title = title.utf8_string();
          state->geometry = geometry;
          windows_.push_back(state);
          return std::make_unique<FakeWindow>(state);
        });
  }
  void TearDown() override {
    CTraceSystemLogTarget::SetLogWindowFactory(nullptr);
    TraceSystem::SetDisplayInfo(0, 0, 0);
  }

  std::vector<std::shared_ptr<FakeWindowState>> windows_;
};

// The height is a fifth and the width nine tenths of the display, both rounded down. The top edge
// is the display height less the strip and a margin of 24: for 799 the strip is 159, and 799 - 159
// - 24 gives 616. A display of 0 by 0 gives an empty strip at -24.
TEST_F(LogWindowTest, GeometryIsAStripAlongTheBottomOfTheDisplay) {
  static const struct {
    int width, height;
    TraceLogWindowGeometry expected;
  } cases[] = {
      {1000, 800, {24, 616, 900, 160}},
      {1001, 799, {24, 616, 900, 159}},
      {0, 0, {24, -24, 0, 0}},
  };
  for (const auto& c : cases) {
    const TraceLogWindowGeometry g = CTraceSystemLogTarget::WindowGeometry(c.width, c.height);
    EXPECT_EQ(c.expected.x, g.x) << c.width << "x" << c.height;
    EXPECT_EQ(c.expected.y, g.y) << c.width << "x" << c.height;
    EXPECT_EQ(c.expected.width, g.width) << c.width << "x" << c.height;
    EXPECT_EQ(c.expected.height, g.height) << c.width << "x" << c.height;
  }
}

TEST_F(LogWindowTest, RebuildKeepsTheTextAndBatchesAreAppended) {
  // A call without a target must pass without effect; no window exists yet either.
  CTraceSystemLogTarget::LogMessageCB(nullptr, 3, wxS("nobody"));
  CTraceSystemLogTarget target;
  ASSERT_EQ(0, target.BuildLogWindow(nullptr));
  ASSERT_EQ(1u, windows_.size());
  EXPECT_EQ(" log", windows_[0]->title);
  // Follows from the 1001 by 799 display given in SetUp.
  EXPECT_EQ(616, windows_[0]->geometry.y);
  EXPECT_EQ(900, windows_[0]->geometry.width);

  CTraceSystemLogTarget::LogMessageCB(&target, 3, wxS(" 3: one\n"));
  CTraceSystemLogTarget::LogMessageCB(&target, 3, wxS(" 3: two\n"));
  EXPECT_EQ(" 3: one\n 3: two\n", windows_[0]->text);

  ASSERT_EQ(0, target.BuildLogWindow(nullptr));
  ASSERT_EQ(2u, windows_.size());
  // The old window is gone by now, so its text must have been carried over to the new one.
  EXPECT_TRUE(windows_[0]->destroyed);
  EXPECT_EQ(" 3: one\n 3: two\n", windows_[1]->text);

  // Without a factory the window goes, its text stays for the next one.
  CTraceSystemLogTarget::SetLogWindowFactory(nullptr);
  ASSERT_EQ(0, target.BuildLogWindow(nullptr));
  EXPECT_TRUE(windows_[1]->destroyed);
  CTraceSystemLogTarget::LogMessageCB(&target, 3, wxS(" 3: lost, no window\n"));
  // Puts the factory back. The list of windows is not cleared, so the next one is the third; it
  // gets the two kept lines but not the one logged while there was no window.
  SetUp();
  ASSERT_EQ(0, target.BuildLogWindow(nullptr));
  ASSERT_EQ(3u, windows_.size());
  EXPECT_EQ(" 3: one\n 3: two\n", windows_[2]->text);
}

}  // namespace
