// The trace log singleton seen from its file, standard error and result
// codes, on one thread.
#include "TraceSystem.h"
#include "TraceTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <wx/log.h>
#include <wx/utils.h>

#include <csignal>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

using tracetest::RecordingLog;
using tracetest::FileExists;
using tracetest::InitLikeTheApplication;
using tracetest::LogLines;
using tracetest::FileSize;
using tracetest::ReadFile;
using tracetest::ReadFileFrom;
using tracetest::Wx;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

// Drives the process-wide TraceSystem through its public calls and judges it by return codes, the
// bytes in its log file and what reaches standard error. A test usually starts the log in a
// temporary folder, makes its calls, then compares the lines that follow the start-up block. The
// singleton, the stored display size, HOME and the active wx log target outlive a single test, so
// the fixture and small scope classes put them back. Calls are valid only between Init and
// Release; outside that span they must be refused, and a fatal message must end the process, which
// is why that case runs in a child.
const std::string kNotInitialized = "Error: TraceSystem is not initialized\n";
const std::string kRule = "================";

// Gives each test a released singleton and a folder of its own. TearDown runs before the members
// are destroyed, so the log is let go before the folder object that holds it ends.
class TraceSystemTest : public ::testing::Test {
 protected:
  // The display size is set through a static call and is not tied to an instance, so releasing the
  // singleton is not relied on to clear it. Zeros here are what make the plain start-up block say
  // "0x0@0".
  void SetUp() override {
    tracetest::ReleaseQuietly();
    TraceSystem::SetDisplayInfo(0, 0, 0);
  }
  void TearDown() override { tracetest::ReleaseQuietly(); }

  // Fetches the instance anew on each call, creating it when there is none. That matters after
  // ReleaseInstance, when a reference kept from earlier would no longer be valid.
  static TraceSystem& trace() { return *TraceSystem::GetInstance(); }

  // The lines written after the start-up block.
  std::vector<std::string> LinesAfterBlock() const {
    // The block is framed by two rule lines, so the text of interest starts just after the second.
    // The counter moves only on a rule line because && stops early on others. Without a second
    // rule the test is marked as failed and the whole log is returned, which helps to show what
    // was written instead.
    const std::vector<std::string> all = LogLines(log_);
    std::size_t rules = 0;
    for (std::size_t i = 0; i < all.size(); ++i) {
      if (all[i] == kRule && ++rules == 2) return {all.begin() + i + 1, all.end()};
    }
    ADD_FAILURE() << "no start-up block in " << log_;
    return all;
  }

  tracetest::TempDir dir_{"gf-trace \xC3\xA9"};
  // Built from dir_, so it must stay declared after it: members are initialised in order of
  // declaration.
  std::string log_ = dir_.file("gflog.txt");
};

// The 8 digits of "GF build<n> log started" must be a plausible compile date.
void ExpectBuildLine(const std::string& line, const std::string& name) {
  // A failed ASSERT returns from this helper only, and the calling test goes on. It still has to
  // come first here, since the substr and stol below rely on the shape it checks.
  ASSERT_THAT(line, ::testing::MatchesRegex(name + " build[0-9]{8} log started"));
  // The 6 skips " build": for "GF build20240229 log started" the digits start at 2 + 6 = 8. They
  // split into 20240229 / 10000 = 2024, 202402 % 100 = 2 and 20240229 % 100 = 29.
  const long number = std::stol(line.substr(name.size() + 6, 8));
  const long year = number / 10000, month = number / 100 % 100, day = number % 100;
  EXPECT_GE(year, 2023);
  EXPECT_TRUE(month >= 1 && month <= 12 && day >= 1 && day <= 31) << number;
}

// ---------------------------------------------------------------- start-up

TEST_F(TraceSystemTest, StartUpBlockAsTheApplicationStartsIt) {
  ASSERT_EQ(0, InitLikeTheApplication(log_));
  ASSERT_EQ(0, trace().SetVerboseMode(true));

  const std::vector<std::string> lines = LogLines(log_);
  ASSERT_EQ(12u, lines.size()) << ReadFile(log_);
  ExpectBuildLine(lines[0], "GF");
  // The first line changes with the compile date, so it is checked by pattern and left out of the
  // exact comparison. The last expected line comes from the SetVerboseMode call, after the block
  // has closed.
  const std::vector<std::string> rest(lines.begin() + 1, lines.end());
  EXPECT_THAT(rest, ElementsAre("Verbose output is enabled", "Tracing output is disabled",
                                "Screen resolution is 0x0@0",
                                "FQDN is " + wxGetFullHostName().utf8_string(), kRule,
                                "Error: This is a TS_ERROR or a TS_FATALERROR",
                                "Warning: This is a TS_WARNING", "This is a TS_MESSAGE",
                                "This is a TS_VERBOSE", kRule, "Verbose output set to enabled"));
}

TEST_F(TraceSystemTest, FullStartUpBlockHasSystemAndDiskLines) {
  // Has to come before Init, because the block prints the size stored at that moment.
  TraceSystem::SetDisplayInfo(1920, 1080, 24);
  ASSERT_EQ(0, trace().Init(false, nullptr, wxS("App"), Wx(log_), false, true, true, false));

  const std::vector<std::string> lines = LogLines(log_);
  // Eight information lines, a rule, four sample messages and the closing rule make 14. The plain
  // block above has 11, without the system line and the two disk lines.
  ASSERT_EQ(14u, lines.size()) << ReadFile(log_);
  ExpectBuildLine(lines[0], "App");
  // The box that would ask about verbose output answers Yes by default.
  EXPECT_EQ("Verbose output is enabled", lines[1]);
  EXPECT_EQ("Screen resolution is 1920x1080@24", lines[3]);
  EXPECT_THAT(lines[4], ::testing::MatchesRegex("App is running on .+ \\(64 bit, Little endian\\)"));
  const std::string cwd = std::filesystem::current_path().string();
  const std::string home = wxGetHomeDir().utf8_string();
  EXPECT_THAT(lines[5], ::testing::StartsWith("Free disk space for working directory (" + cwd +
                                              ") is "));
  EXPECT_THAT(lines[6], ::testing::StartsWith("Free disk space for user home directory (" + home +
                                              ") is "));
  // Free space may be any number, even 0 on a full disk, but the total must not begin with 0, so a
  // failed query reported as 0MB would not pass.
  const auto sizes = ::testing::MatchesRegex(".*\\) is [0-9]+MB \\(of a total of [1-9][0-9]*MB\\)");
  EXPECT_THAT(lines[5], sizes);
  EXPECT_THAT(lines[6], sizes);
  EXPECT_EQ("FQDN is " + wxGetFullHostName().utf8_string(), lines[7]);
}

// Points HOME at another folder for one scope. The environment belongs to the whole process, so
// the old state must come back even when an ASSERT leaves the test early; the destructor sees to
// that.
class HomeFolder {
 public:
  explicit HomeFolder(const std::string& path) {
    const char* old = std::getenv("HOME");
    had_ = old != nullptr;
    // Copied into a string at once, since the setenv below may invalidate the pointer that getenv
    // returned.
    if (had_) old_ = old;
    setenv("HOME", path.c_str(), 1);
  }
  ~HomeFolder() {
    if (had_)
      setenv("HOME", old_.c_str(), 1);
    else
      unsetenv("HOME");
  }

 private:
  // Tells an unset HOME from an empty one. Without it the destructor would turn "not set" into
  // "set to nothing".
  bool had_ = false;
  std::string old_;
};

TEST_F(TraceSystemTest, EmptyNameAndPathFallBackToUnknownInHome) {
  // Must be in place before Init, which works out the fallback path from the home folder. An empty
  // name becomes "Unknown", and the file is named after it: "Unknown log.txt".
  const HomeFolder home(dir_.path());
  ASSERT_EQ(0, trace().Init(false, nullptr, wxS(""), wxS(""), true, true, false, false));
  const std::string expected = dir_.file("Unknown log.txt");
  ASSERT_TRUE(FileExists(expected));
  ExpectBuildLine(LogLines(expected).at(0), "Unknown");
}

TEST_F(TraceSystemTest, NonAsciiPathIsOpenedByItsUtf8Bytes) {
  const std::string path = dir_.file("journal \xC3\xA9t\xC3\xA9 \xE2\x82\xAC.txt");
  ASSERT_EQ(0, InitLikeTheApplication(path));
  ASSERT_EQ(0, trace().LogText(TS_MESSAGE, wxS("here")));
  ASSERT_EQ(0, TraceSystem::ReleaseInstance());

  EXPECT_THAT(LogLines(path), ::testing::Contains("here"));
  // Listing the folder proves more than opening the path would: exactly one entry may exist, with
  // these bytes, so a second file under a differently encoded name would show up.
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir_.path()))
    names.push_back(entry.path().filename().string());
  EXPECT_THAT(names, ElementsAre("journal \xC3\xA9t\xC3\xA9 \xE2\x82\xAC.txt"));
}

TEST_F(TraceSystemTest, NoFileLogWhenNotAskedOrFileWillNotOpen) {
  // Three ways to end up without a file. In each of them Init and the later calls still return 0
  // and nothing goes to standard error, so running without a log is a valid state and not the same
  // as being uninitialised.
  static const struct {
    const char* name;
    const char* file;
    bool logToFile;
    bool checkKeys;
  } cases[] = {
      {"not to file, no key check", "gflog.txt", false, false},
      // Shift never reads as held.
      {"not to file, key check", "gflog.txt", false, true},
      {"folder missing", "missing/gflog.txt", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir_.file(c.file);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(0, trace().Init(false, nullptr, wxS("GF"), Wx(path), true, c.logToFile, false,
                              c.checkKeys));
    EXPECT_EQ(0, trace().LogMessage(1, wxS("f.cpp"), wxS("f"), 1, TS_ERROR, wxS("nowhere")));
    EXPECT_EQ(0, trace().LogText(TS_MESSAGE, wxS("nowhere")));
    EXPECT_EQ(0, trace().Release());
    EXPECT_EQ("", ::testing::internal::GetCapturedStderr());
    EXPECT_FALSE(FileExists(path));
  }
}

TEST_F(TraceSystemTest, InitTwiceTruncatesAndStartsAgain) {
  ASSERT_EQ(0, InitLikeTheApplication(log_));
  ASSERT_EQ(0, trace().EnableLogOutput(false));
  ASSERT_EQ(0, InitLikeTheApplication(log_));
  // The second Init ended the pause and dropped the first run's lines.
  ASSERT_EQ(0, trace().LogText(TS_MESSAGE, wxS("second run")));

  const std::vector<std::string> lines = LogLines(log_);
  // One block has two rules. Had the second Init appended instead of truncating, there would be
  // four.
  EXPECT_EQ(2, std::count(lines.begin(), lines.end(), kRule));
  EXPECT_THAT(lines, Not(::testing::Contains("All log output has been paused")));
  EXPECT_EQ("second run", lines.back());
}

TEST_F(TraceSystemTest, InitOnAnotherPathLeavesTheFirstFileWhole) {
  const std::string other = dir_.file("other.txt");
  ASSERT_EQ(0, InitLikeTheApplication(log_));
  ASSERT_EQ(0, trace().LogText(TS_MESSAGE, wxS("first file")));
  ASSERT_EQ(0, InitLikeTheApplication(other));
  ASSERT_EQ(0, trace().LogText(TS_MESSAGE, wxS("second file")));

  EXPECT_EQ("first file", LogLines(log_).back());
  EXPECT_EQ("second file", LogLines(other).back());
}

// ---------------------------------------------------------------- lines

struct LevelCase {
  int level;
  const char* written;  // nullptr: nothing written
};

TEST_F(TraceSystemTest, LogMessageWritesTaggedLinesByLevel) {
  // The text carries %s and %n to show that it is written as it stands and not used as a format.
  // TS_FATALERROR is absent because LogMessage ends the process on it; the death test at the end
  // covers it. Levels that write nothing still return 0.
  static const LevelCase cases[] = {
      {TS_ERROR, "Error: [77:Unit.cpp:Unit::Run:12]: text 100% %s %n"},
      {TS_WARNING, "Warning: [77:Unit.cpp:Unit::Run:12]: text 100% %s %n"},
      {TS_MESSAGE, "[77:Unit.cpp:Unit::Run:12]: text 100% %s %n"},
      {TS_VERBOSE, "[77:Unit.cpp:Unit::Run:12]: text 100% %s %n"},
      {4, nullptr},  {6, nullptr},   {TS_TRACE, nullptr},
      {8, nullptr},  {-1, nullptr},  {1000, nullptr},
  };
  ASSERT_EQ(0, InitLikeTheApplication(log_));
  std::vector<std::string> expected;
  for (const LevelCase& c : cases) {
    EXPECT_EQ(0, trace().LogMessage(77, wxS("/work/src/Unit.cpp"),
                                    wxS("virtual bool Unit::Run(const wxString &, int)"), 12,
                                    static_cast<ETSMsgTypes>(c.level), wxS("text 100% %s %n")))
        << "level " << c.level;
    if (c.written) expected.push_back(c.written);
  }
  EXPECT_EQ(expected, LinesAfterBlock());
}

TEST_F(TraceSystemTest, VerboseAndTraceFilters) {
  ASSERT_EQ(0, InitLikeTheApplication(log_));
  const auto log = [](ETSMsgTypes level, const char* text) {
    return TraceSystem::GetInstance()->LogMessage(1, wxS("a.cpp"), wxS("f"), 2, level, Wx(text));
  };
  // The switches themselves are logged whatever their new value, so turning verbose output off
  // still leaves a line. Trace messages are missing from the expected lines even while tracing is
  // on.
  ASSERT_EQ(0, trace().SetVerboseMode(false));
  EXPECT_EQ(0, log(TS_VERBOSE, "verbose while off"));
  EXPECT_EQ(0, trace().LogText(TS_VERBOSE, wxS("verbose text while off")));
  ASSERT_EQ(0, trace().SetTraceMode(true));
  EXPECT_EQ(0, log(TS_TRACE, "trace while tracing"));
  ASSERT_EQ(0, trace().SetVerboseMode(true));
  EXPECT_EQ(0, log(TS_VERBOSE, "verbose while on"));
  ASSERT_EQ(0, trace().SetTraceMode(false));

  EXPECT_THAT(LinesAfterBlock(),
              ElementsAre("Verbose output set to disabled", "Tracing output set to enabled",
                          "Verbose output set to enabled", "[1:a.cpp:f:2]: verbose while on",
                          "Tracing output set to disabled"));
}

TEST_F(TraceSystemTest, LogTextWritesUntaggedLinesNeverAsFormat) {
  // Unlike LogMessage, LogText takes the fatal level without ending the process: it writes nothing
  // and returns 0, so that level can sit in the table with the rest.
  static const LevelCase cases[] = {
      {TS_FATALERROR, nullptr},   {TS_ERROR, "Error: entry 50% %d"},
      {TS_WARNING, "Warning: entry 50% %d"}, {TS_MESSAGE, "entry 50% %d"},
      {4, nullptr},              {TS_VERBOSE, "entry 50% %d"},
      {TS_TRACE, nullptr},       {-3, nullptr},
  };
  ASSERT_EQ(0, InitLikeTheApplication(log_));
  std::vector<std::string> expected;
  for (const LevelCase& c : cases) {
    EXPECT_EQ(0, trace().LogText(static_cast<ETSMsgTypes>(c.level), wxS("entry 50% %d")))
        << "level " << c.level;
    if (c.written) expected.push_back(c.written);
  }
  EXPECT_EQ(expected, LinesAfterBlock());
}

TEST_F(TraceSystemTest, LoggerEntryKeepsItsBlankLinesAndLatin1Bytes) {
  ASSERT_EQ(0, InitLikeTheApplication(log_));
  // How the application's logger hands over an entry: asctime text, level
  // word, message, two newlines; bytes widened one by one.
  const wxString entry = wxString(wxS("Thu Jan  1 00:00:00 1970\nGF Log Info: caf")) +
                         wxString(wxUniChar(0xC3)) + wxString(wxUniChar(0xA9)) + wxS(" 5%\n\n");
  ASSERT_EQ(0, trace().LogText(TS_MESSAGE, entry));
  const std::string file = ReadFile(log_);
  // Each widened byte is a character of its own and is encoded again: U+00C3 becomes C3 83 and
  // U+00A9 becomes C2 A9. Of the three closing newlines two belong to the entry and one ends the
  // log line.
  EXPECT_THAT(file, ::testing::EndsWith(
                        ": Thu Jan  1 00:00:00 1970\nGF Log Info: caf\xC3\x83\xC2\xA9 5%\n\n\n"));
}

TEST_F(TraceSystemTest, LogTextFromUtf8BytesWritesTheLinesOfItsWxStringForm) {
  ASSERT_EQ(0, InitLikeTheApplication(log_));
  // The explicit length 12 (6 + 1 + 5) keeps the text after the embedded NUL, which a plain
  // literal would lose. The last text is over one megabyte, so a fixed-size buffer on the way
  // would cut it.
  const std::string texts[] = {
      "plain",
      "",
      "50% %d %s",
      "caf\xC3\xA9 \xE2\x9C\x93 \xF0\x9F\x98\x80",
      "Thu Jan  1 00:00:00 1970\nGF Log Info: two lines\n\n",
      std::string("before\0after", 12),
      std::string(1 << 20, 'x') + "\xC3\xA9",
  };
  for (const int level : {TS_ERROR, TS_WARNING, TS_MESSAGE, TS_VERBOSE, TS_TRACE}) {
    for (const std::string& text : texts) {
      // Being generic, it passes a std::string or a wxString on unchanged, so each reaches its own
      // LogText overload. Only bytes added past the old file size are returned. This relies on the
      // line being in the file by the time LogText returns.
      const auto written = [&](const auto& form) {
        const std::uintmax_t before = FileSize(log_);
        EXPECT_EQ(0, trace().LogText(static_cast<ETSMsgTypes>(level), form));
        return ReadFileFrom(log_, before);
      };
      const std::string fromBytes = written(text);
      // Passing the size carries the embedded NUL over; from the pointer alone the text would end
      // at "before".
      const std::string fromWx = written(wxString::FromUTF8(text.data(), text.size()));
      const std::string what = "level " + std::to_string(level) + ", " + text.substr(0, 20);
      // The clock may tick between the two: compare what follows it.
      EXPECT_EQ(fromBytes.substr(std::min<std::size_t>(fromBytes.size(), 10)),
                fromWx.substr(std::min<std::size_t>(fromWx.size(), 10)))
          << what;
      // Trace lines are dropped in both forms, so there is no time prefix to look for and the
      // checks below do not apply.
      if (level == TS_TRACE) {
        EXPECT_EQ(fromBytes, "") << what;
        continue;
      }
      // Only errors and warnings get a word in front. The text starts at offset 10, the length of
      // "HH:MM:SS: ", so "plain" at error level must read "Error: plain" from there.
      const std::string word = level == TS_ERROR ? "Error: " : level == TS_WARNING ? "Warning: " : "";
      EXPECT_TRUE(tracetest::StartsWithTimeOfDay(fromBytes)) << what;
      EXPECT_TRUE(fromBytes.size() >= 10 && fromBytes.compare(10, std::string::npos,
                                                              word + text + "\n") == 0)
          << what;
    }
  }
}

// ---------------------------------------------------------------- not initialised

TEST_F(TraceSystemTest, EveryOperationAnswersNotInitializedOnStandardError) {
  using Op = std::function<int(TraceSystem&)>;
  // One entry for each call to be refused, kept as callables so that the same list can run before
  // Init and again after Release. The std::string argument in "LogText UTF-8" selects the overload
  // for bytes.
  const std::vector<std::pair<const char*, Op>> ops = {
      {"Release", [](TraceSystem& t) { return t.Release(); }},
      {"LogInitialInfo", [](TraceSystem& t) { return t.LogInitialInfo(); }},
      {"SetLogWindowParent", [](TraceSystem& t) { return t.SetLogWindowParent(nullptr); }},
      {"SetTraceMode", [](TraceSystem& t) { return t.SetTraceMode(true); }},
      {"SetVerboseMode", [](TraceSystem& t) { return t.SetVerboseMode(true); }},
      {"pause", [](TraceSystem& t) { return t.EnableLogOutput(false); }},
      {"resume", [](TraceSystem& t) { return t.EnableLogOutput(true); }},
      {"MethodEntry", [](TraceSystem& t) { return t.MethodEntry(5, wxS("f.cpp"), wxS("F"), 1); }},
      {"MethodExit",
       [](TraceSystem& t) { return t.MethodExit(5, wxS("f.cpp"), wxS("F"), 1, -1, wxS("m")); }},
      {"LogMessage 3",
       [](TraceSystem& t) {
         return t.LogMessage(5, wxS("f.cpp"), wxS("F"), 1, TS_MESSAGE, wxS("lost"));
       }},
      {"LogMessage 7",
       [](TraceSystem& t) {
         return t.LogMessage(5, wxS("f.cpp"), wxS("F"), 1, TS_TRACE, wxS("lost"));
       }},
      {"LogText", [](TraceSystem& t) { return t.LogText(TS_ERROR, wxS("lost")); }},
      {"LogText UTF-8", [](TraceSystem& t) { return t.LogText(TS_ERROR, std::string("lost")); }},
      {"GetStackString",
       [](TraceSystem& t) {
         // Filled beforehand so that a refused call which clears or changes the caller's string is
         // noticed.
         wxString out(wxS("untouched"));
         const int rc = t.GetStackString(out);
         EXPECT_EQ(wxS("untouched"), out);
         return rc;
       }},
      {"LogStackString", [](TraceSystem& t) { return t.LogStackString(); }},
  };
  // Captures standard error separately for each call. The whole text after the 10-character time
  // must equal the one message, so a second line or a missing one fails too.
  const auto expectAllRefused = [&](const char* phase) {
    for (const auto& [name, op] : ops) {
      ::testing::internal::CaptureStderr();
      EXPECT_EQ(TS_NOTINITIALIZED, op(trace())) << phase << ": " << name;
      const std::string err = ::testing::internal::GetCapturedStderr();
      EXPECT_TRUE(tracetest::StartsWithTimeOfDay(err) && err.substr(10) == kNotInitialized)
          << phase << ": " << name << ": " << err;
    }
  };

  expectAllRefused("before Init");
  ASSERT_EQ(0, InitLikeTheApplication(log_));
  // The refused MethodEntry calls ran before this Init. An empty dump shows that they were not
  // stored away to turn up later.
  wxString stacks;
  ASSERT_EQ(0, trace().GetStackString(stacks));
  EXPECT_EQ(wxS(""), stacks) << "a refused MethodEntry changed the stacks";
  const std::string fileBefore = ReadFile(log_);
  ASSERT_EQ(0, trace().Release());
  expectAllRefused("after Release");
  // Compares the whole file, so a refused call may not write even one byte to the log it used
  // before Release.
  EXPECT_EQ(fileBefore, ReadFile(log_));
}

TEST_F(TraceSystemTest, ReleaseInstanceWithoutSingletonIsSilent) {
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(0, TraceSystem::ReleaseInstance());
  EXPECT_EQ(0, TraceSystem::ReleaseInstance());
  EXPECT_EQ("", ::testing::internal::GetCapturedStderr());
}

TEST_F(TraceSystemTest, ReleaseInstanceOfUninitialisedSingletonSaysSo) {
  // The call is made only to create the instance. ReleaseInstance then reports that it was never
  // initialised, yet still returns 0, whereas the test above has no instance and prints nothing.
  trace();
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(0, TraceSystem::ReleaseInstance());
  EXPECT_THAT(::testing::internal::GetCapturedStderr(), HasSubstr(kNotInitialized));
}

// ---------------------------------------------------------------- pause

TEST_F(TraceSystemTest, PauseAndResume) {
  ASSERT_EQ(0, InitLikeTheApplication(log_));
  // The first pause is logged before output stops. The second is refused by its return code alone,
  // since nothing is written while paused. A refused resume happens with output on, so it leaves
  // an error line as well.
  ASSERT_EQ(0, trace().EnableLogOutput(false));
  EXPECT_EQ(TS_INVALIDSTATE, trace().EnableLogOutput(false));
  EXPECT_EQ(0, trace().LogMessage(3, wxS("p.cpp"), wxS("P"), 9, TS_ERROR, wxS("while paused")));
  EXPECT_EQ(0, trace().LogText(TS_WARNING, wxS("while paused")));
  // Still returns 0 while paused, but its usual "set to enabled" line is missing below. The wx
  // message that follows is swallowed as well, so the pause covers both routes into the file.
  EXPECT_EQ(0, trace().SetVerboseMode(true));
  wxLogError(wxS("wx while paused"));
  ASSERT_EQ(0, trace().EnableLogOutput(true));
  EXPECT_EQ(TS_INVALIDSTATE, trace().EnableLogOutput(true));
  EXPECT_EQ(0, trace().LogText(TS_MESSAGE, wxS("after")));

  EXPECT_THAT(LinesAfterBlock(),
              ElementsAre("All log output has been paused", "Log output has been reenabled",
                          "Error: Unable to enable log output (already enabled?)", "after"));
}

TEST_F(TraceSystemTest, PauseOutlivesReleaseAndEndsWithReleaseInstance) {
  ASSERT_EQ(0, InitLikeTheApplication(log_));
  ASSERT_EQ(0, trace().EnableLogOutput(false));
  ASSERT_EQ(0, trace().Release());
  ASSERT_EQ(0, TraceSystem::ReleaseInstance());
  // A fresh singleton starts unpaused: its first resume is refused.
  const std::string other = dir_.file("other.txt");
  // Starting on a new path with a new instance separates the two runs. Being told TS_INVALIDSTATE
  // on resume is the sign that output is already on.
  ASSERT_EQ(0, InitLikeTheApplication(other));
  EXPECT_EQ(TS_INVALIDSTATE, trace().EnableLogOutput(true));
}

// ---------------------------------------------------------------- method stacks

TEST_F(TraceSystemTest, MethodExitLogsByResultAndMessage) {
  // A negative result is logged as an error with or without a message. Zero, a positive value or
  // TS_RETURNVOID is logged only when there is a message, so an ordinary return leaves no line.
  static const struct {
    int result;
    const char* message;
    const char* written;
  } cases[] = {
      {TS_RETURNVOID, "", nullptr},
      {TS_RETURNVOID, "bye", "[9:m.cpp:M::Run:5]: Returning void with message: bye"},
      {0, "", nullptr},
      {4, "ok", "[9:m.cpp:M::Run:5]: Returning successfully with value 4 and message: ok"},
      {-2, "", "Error: [9:m.cpp:M::Run:5]: Returning with error -2"},
      {-3, "bad 50%", "Error: [9:m.cpp:M::Run:5]: Returning with error -3 and message: bad 50%"},
      {TS_NOTINITIALIZED, "", "Error: [9:m.cpp:M::Run:5]: Returning with error -14998"},
  };
  ASSERT_EQ(0, InitLikeTheApplication(log_));
  std::vector<std::string> expected;
  for (const auto& c : cases) {
    ASSERT_EQ(0, trace().MethodEntry(9, wxS("/x/m.cpp"), wxS("int M::Run(int)"), 4));
    EXPECT_EQ(0, trace().MethodExit(9, wxS("/x/m.cpp"), wxS("int M::Run(int)"), 5, c.result,
                                    Wx(c.message)))
        << c.result << " " << c.message;
    if (c.written) expected.push_back(c.written);
  }
  EXPECT_EQ(expected, LinesAfterBlock());
  wxString stacks;
  ASSERT_EQ(0, trace().GetStackString(stacks));
  EXPECT_EQ(wxS(""), stacks);
}

TEST_F(TraceSystemTest, StacksDumpInThreadOrderAndPopToTheExitingMethod) {
  ASSERT_EQ(0, InitLikeTheApplication(log_));
  ASSERT_EQ(0, trace().SetTraceMode(true));  // entry lines are trace level: still nothing
  TraceSystem& t = trace();
  t.MethodEntry(20, wxS("a.cpp"), wxS("void Outer()"), 1);
  t.MethodEntry(20, wxS("a.cpp"), wxS("void Middle()"), 2);
  t.MethodEntry(20, wxS("a.cpp"), wxS("void Inner()"), 3);
  t.MethodEntry(10, wxS("b.cpp"), wxS("int Other(int)"), 4);

  // Threads come in order of id, not of first use: 10 is listed before 20 although 20 entered
  // first. Within a thread the newest call is on top, and the signatures are kept in full, not cut
  // as in the tags.
  const wxString full(
      wxS("\tThread id 10 stack:\n\t\tint Other(int)\n"
          "\tThread id 20 stack:\n\t\tvoid Inner()\n\t\tvoid Middle()\n\t\tvoid Outer()\n"));
  wxString dump;
  ASSERT_EQ(0, t.GetStackString(dump));
  EXPECT_EQ(full, dump);
  ASSERT_EQ(0, t.GetStackString(dump));
  EXPECT_EQ(full, dump) << "dumping changed the stacks";
  ASSERT_EQ(0, t.LogStackString());
  EXPECT_THAT(ReadFile(log_), HasSubstr(": Current stack status:\n" + full.utf8_string() + "\n"));

  // Middle exits: Inner, which never exited, goes with it.
  ASSERT_EQ(0, t.MethodExit(20, wxS("a.cpp"), wxS("void Middle()"), 5, TS_RETURNVOID, wxS("")));
  ASSERT_EQ(0, t.GetStackString(dump));
  EXPECT_EQ(wxS("\tThread id 10 stack:\n\t\tint Other(int)\n"
                "\tThread id 20 stack:\n\t\tvoid Outer()\n"),
            dump);
  // A method that is not on the stack empties it; the thread disappears.
  ASSERT_EQ(0, t.MethodExit(10, wxS("b.cpp"), wxS("int Stranger()"), 6, 0, wxS("")));
  // Thread 30 never entered a method. Its exit must still return 0 and must not leave an empty
  // stack in the dump.
  ASSERT_EQ(0, t.MethodExit(30, wxS("c.cpp"), wxS("int Nobody()"), 7, 0, wxS("")));
  ASSERT_EQ(0, t.GetStackString(dump));
  EXPECT_EQ(wxS("\tThread id 20 stack:\n\t\tvoid Outer()\n"), dump);
  // The stack dump is a single log entry, so only its first line has a time; "!!" marks the lines
  // that have none. The last one is blank because the dump ends in a newline and the log adds
  // another. The exits left no lines, as they returned void or 0 without a message.
  EXPECT_THAT(LinesAfterBlock(), ElementsAre("Tracing output set to enabled",
                                             "Current stack status:", "!!\tThread id 10 stack:",
                                             "!!\t\tint Other(int)", "!!\tThread id 20 stack:",
                                             "!!\t\tvoid Inner()", "!!\t\tvoid Middle()",
                                             "!!\t\tvoid Outer()", "!!"));
}

// ---------------------------------------------------------------- wx's own messages

class ActiveTargetScope {
 public:
  explicit ActiveTargetScope(wxLog* target) : old_(wxLog::SetActiveTarget(target)) {}
  ~ActiveTargetScope() { wxLog::SetActiveTarget(old_); }

 private:
  wxLog* old_;
};

TEST_F(TraceSystemTest, WxMessagesOfTheMainThreadGoToTheFileUntilRelease) {
  // Declared before the scope so that it is destroyed after it. In the other order wx would for a
  // moment hold a pointer to a dead target.
  RecordingLog previous;
  const ActiveTargetScope scope(&previous);
  ASSERT_EQ(0, InitLikeTheApplication(log_));
  wxLogError(wxS("wx error %d%%"), 7);
  wxLogWarning(wxS("wx warning"));
  wxLogMessage(wxS("wx message"));
  wxLogVerbose(wxS("wx verbose"));
  ASSERT_EQ(0, trace().Release());
  EXPECT_EQ(&previous, wxLog::GetActiveTarget());
  wxLogMessage(wxS("after release"));

  EXPECT_THAT(LinesAfterBlock(), ElementsAre("Error: wx error 7%", "Warning: wx warning",
                                             "wx message", "wx verbose"));
  // Only the message sent after Release arrives here. Those sent while the log was open went to
  // the file and were not passed on to the earlier target as well.
  EXPECT_THAT(previous.records, ElementsAre("after release"));
}

TEST_F(TraceSystemTest, ReleaseWithoutFileLeavesThePreviousTargetAlone) {
  // The previous target is on the stack: deleting it would be reported.
  RecordingLog previous;
  const ActiveTargetScope scope(&previous);
  ASSERT_EQ(0, InitLikeTheApplication(dir_.file("missing/gflog.txt")));
  ASSERT_EQ(0, trace().Release());
  EXPECT_EQ(&previous, wxLog::GetActiveTarget());
  wxLogMessage(wxS("still mine"));
  EXPECT_THAT(previous.records, ElementsAre("still mine"));
}

// Counts this process's descriptors by reading the links in /proc/self/fd, so it works on Linux
// only. The path must be spelled as the kernel reports it, absolute and with links resolved. A
// descriptor that vanishes during the walk gives an empty link, which does not match and raises no
// exception.
int DescriptorsOpenOn(const std::string& path) {
  int count = 0;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
    std::error_code ignored;
    if (std::filesystem::read_symlink(entry.path(), ignored) == path) ++count;
  }
  return count;
}

TEST_F(TraceSystemTest, ReleaseClosesTheLogFile) {
  ASSERT_EQ(0, InitLikeTheApplication(log_));
  // Finding one open descriptor first gives the later zeros their meaning: a helper that could not
  // see the file would report 0 throughout.
  EXPECT_EQ(1, DescriptorsOpenOn(log_));
  ASSERT_EQ(0, trace().Release());
  EXPECT_EQ(0, DescriptorsOpenOn(log_));
  ASSERT_EQ(0, InitLikeTheApplication(log_));
  ASSERT_EQ(0, TraceSystem::ReleaseInstance());
  EXPECT_EQ(0, DescriptorsOpenOn(log_));
}

// ---------------------------------------------------------------- fatal

using TraceSystemDeathTest = TraceSystemTest;

TEST_F(TraceSystemDeathTest, FatalLevelWritesTheBlockThenEndsTheProcess) {
  // Forked without exec so the child writes into this test's folder.
  GTEST_FLAG_SET(death_test_style, "fast");
  EXPECT_EXIT(
      {
        InitLikeTheApplication(log_);
        trace().MethodEntry(7, wxS("f.cpp"), wxS("int Fn(int)"), 3);
        trace().LogMessage(7, wxS("/s/f.cpp"), wxS("int Fn(int)"), 12, TS_FATALERROR,
                           wxS("boom 100% %s"));
      },
      ::testing::KilledBySignal(SIGABRT), "boom 100% %s");
  GTEST_FLAG_SET(death_test_style, "threadsafe");

  // The parent reads the file after the child has died, so the block must have been written out
  // before the abort. The tag shows the cut name "Fn", while the stack below keeps "int Fn(int)".
  EXPECT_THAT(ReadFile(log_),
              ::testing::EndsWith(": Error: Aborting due to faltal error at [7:f.cpp:Fn:12]\n"
                                  "Error message: boom 100% %s\n"
                                  "Thread call stacks:\n"
                                  "\tThread id 7 stack:\n\t\tint Fn(int)\n\n"));
}

}  // namespace
