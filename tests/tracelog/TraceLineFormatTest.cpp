// The trace log's text rules: source tags, line form and build number.
#include "ScopedZone.h"
#include "TraceLineFormat.h"
#include "TraceTestSupport.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>

namespace {

using tracetest::Wx;

// Checks the text helpers behind a trace line without touching a log file: the source tag, the
// finished line and the number made from a compiler date. Tables of cases drive the tag and date
// tests, and each tag case goes through both the wxString and the UTF-8 form, which must agree
// byte for byte. The line tests depend on the process time zone, so they hold a ScopedZone while
// formatting fixed clock values.
struct PrefixCase {
  const char* file;
  const char* function;
  const char* expected;
};

TEST(TraceLineFormat, SourcePrefixCutsFileAndFunction) {
  // In the tags 42 is the thread id and 17 the line. The expected name loses everything from the
  // first parenthesis on, then everything up to the last blank before it, so "static unsigned long
  // A::B(int (*)(int))" leaves "A::B".
  static const PrefixCase cases[] = {
      {"/src/lib/DirectAcc.cpp", "int DirectAccBase::ExecScalar(const wxString &)",
       "[42:DirectAcc.cpp:DirectAccBase::ExecScalar:17]"},
      {"plain.cpp", "Plain", "[42:plain.cpp:Plain:17]"},
      {"a/b/", "f", "[42::f:17]"},
      {"x.cpp", "void ns::Klass::Method() const", "[42:x.cpp:ns::Klass::Method:17]"},
      {"x.cpp", "static unsigned long A::B(int (*)(int))", "[42:x.cpp:A::B:17]"},
      {"x.cpp", "", "[42:x.cpp::17]"},
      // Names that must never act as a format.
      {"/src/100%s.cpp", "Money Money::operator%(int) const",
       "[42:100%s.cpp:Money::operator%:17]"},
      {"/tmp/caf\xC3\xA9 file.cpp", "void f\xC3\xA9()", "[42:caf\xC3\xA9 file.cpp:f\xC3\xA9:17]"},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const PrefixCase& c = cases[i];
    EXPECT_EQ(std::string(c.expected),
              tracelog::SourcePrefix(42, Wx(c.file), Wx(c.function), 17).utf8_string())
        << "case " << i << ": " << c.file << " / " << c.function;
    // The transfer library's lines hand the compiler's UTF-8 names in as they are.
    EXPECT_EQ(std::string(c.expected), tracelog::SourcePrefixUtf8(42, std::string_view(c.file), std::string_view(c.function), 17))
        << "case " << i << " (UTF-8): " << c.file << " / " << c.function;
  }
}

class PinnedZone : public ::testing::Test {
 private:
  // Being a member, the zone is in force before the test body starts.
  gf::test::ScopedZone zone_{"UTC0"};
};

TEST_F(PinnedZone, LineIsTimeOfDayWordTextInUtf8) {
  const std::time_t oneHourOneMinuteOneSecond = 3661;
  EXPECT_EQ("01:01:01: Error: x\n",
            tracelog::FormatLine(tracelog::LineKind::Error, wxS("x"), oneHourOneMinuteOneSecond));
  EXPECT_EQ("01:01:01: Warning: 100%\n",
            tracelog::FormatLine(tracelog::LineKind::Warning, wxS("100%"),
                                 oneHourOneMinuteOneSecond));
  EXPECT_EQ("23:59:59: caf\xC3\xA9 \xE2\x9C\x93\n",
            tracelog::FormatLine(tracelog::LineKind::Plain, Wx("caf\xC3\xA9 \xE2\x9C\x93"),
                                 86399));
}

// Lines carry the local time of day; two hours east of UTC shows it.
TEST(TraceLineFormat, TimeOfDayIsLocalTime) {
  // POSIX zone strings count westward, so -2 lies east: 3661 + 7200 = 10861 seconds, which reads
  // 03:01:01.
  gf::test::ScopedZone zone("XYZ-2");
  ASSERT_EQ(7200, gf::test::ScopedZone::OffsetAt(0));
  EXPECT_EQ("03:01:01: Error: x\n", tracelog::FormatLine(tracelog::LineKind::Error, wxS("x"), 3661));
  // Past midnight UTC is the next morning here.
  EXPECT_EQ("01:59:59: y\n", tracelog::FormatLine(tracelog::LineKind::Plain, wxS("y"), 86399));
}

// The digits are year * 10000 + month * 100 + day. Compilers pad a one-digit day with a blank,
// hence "Aug  6 2012" for 20120806; unreadable text gives 0.
TEST(TraceLineFormat, BuildNumberFromCompilerDate) {
  static const struct {
    const char* date;
    long expected;
  } cases[] = {
      {"Aug 16 2012", 20120816}, {"Aug  6 2012", 20120806}, {"Jan  1 2000", 20000101},
      {"Dec 31 1999", 19991231}, {"Feb 29 2024", 20240229}, {"not a date", 0},
      {"", 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.expected, tracelog::BuildNumberFromDate(Wx(c.date))) << '"' << c.date << '"';
}

}  // namespace
