// The transfer library's trace lines: a line of a level the log drops is
// never formatted; a written one keeps its source tag and text.
#include <gtest/gtest.h>

#include <wx/thread.h>

#include <string>

#include "FtpLog.h"
#include "TransferTestSupport.h"

namespace
{
using transfertest::LogCapture;

// Verbose output off for one scope; the suite's log has it on.
class QuietVerbose
{
public:
    QuietVerbose() { TraceSystem::GetInstance()->SetVerboseMode(false); }
    ~QuietVerbose() { TraceSystem::GetInstance()->SetVerboseMode(true); }
    QuietVerbose(const QuietVerbose&) = delete;
    QuietVerbose& operator=(const QuietVerbose&) = delete;
};
} // namespace

// Outside the unnamed namespace: the tag shows the test's own function name.
TEST(FtpTraceLines, DroppedLevelsAreNeverFormattedWrittenOnesKeepTagAndText)
{
    int formatted = 0;
    const auto argument = [&formatted]() { return ++formatted; };
    LogCapture log;
    FTP_LOG(TS_TRACE, wxS("Trace line %d."), argument());
    {
        QuietVerbose quiet;
        FTP_LOG(TS_VERBOSE, wxS("Verbose line %d."), argument());
        FTP_LOG_TEXT(TS_VERBOSE, wxString::Format(wxS("Verbose text %d."), argument()));
    }
    EXPECT_EQ(formatted, 0);
    EXPECT_FALSE(log.Contains("Trace line"));
    EXPECT_FALSE(log.Contains("Verbose line"));
    EXPECT_FALSE(log.Contains("Verbose text"));

    const unsigned line = __LINE__ + 1;
    FTP_LOG(TS_VERBOSE, wxS("Removing job %u from queue via https://u:secret@host/."), 7u);
    FTP_LOG(TS_MESSAGE, wxS("Message line %d."), argument());
    EXPECT_EQ(formatted, 1);
    const std::string tag = "[" + std::to_string(static_cast<unsigned long>(wxThread::GetCurrentId()))
        + ":FtpLogTest.cpp:"
        + "FtpTraceLines_DroppedLevelsAreNeverFormattedWrittenOnesKeepTagAndText_Test::TestBody:"
        + std::to_string(line) + "]: ";
    EXPECT_TRUE(log.Contains(tag + "Removing job 7 from queue via https://***:***@host/."))
        << log.FirstWith("Removing job 7");
    EXPECT_FALSE(log.Contains("secret"));
    EXPECT_TRUE(log.Contains("Message line 1."));
}
