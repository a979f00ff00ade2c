// Proves the test build is what it claims: UTF-8 locale, explicit UTF-8
// conversions in wx, working threads, and sanitizers that really abort.
#include <langinfo.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <wx/string.h>
#include <wx/thread.h>

#include "ChildProcess.h"

namespace {

TEST(Harness, CodesetIsUtf8) {
  EXPECT_STREQ("UTF-8", nl_langinfo(CODESET));
}

TEST(Harness, WxStringRoundTripsUtf8) {
  const char* text = "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC";  // "été €"
  const wxString wide = wxString::FromUTF8(text);
  EXPECT_EQ(5u, wide.length());
  const wxScopedCharBuffer back = wide.mb_str(wxConvUTF8);
  EXPECT_STREQ(text, back.data());
}

class CountingThread : public wxThread {
 public:
  explicit CountingThread(std::atomic<int>& counter)
      : wxThread(wxTHREAD_JOINABLE), counter_(counter) {}

 protected:
  ExitCode Entry() override {
    for (int i = 0; i < 1000; ++i) ++counter_;
    return reinterpret_cast<ExitCode>(7);
  }

 private:
  std::atomic<int>& counter_;
};

TEST(Harness, WxThreadRunsAndIsJoined) {
  std::atomic<int> counter{0};
  CountingThread thread(counter);
  ASSERT_EQ(wxTHREAD_NO_ERROR, thread.Run());
  EXPECT_EQ(reinterpret_cast<wxThread::ExitCode>(7), thread.Wait());
  EXPECT_EQ(1000, counter.load());
}

// A test that aborts keeps what it printed into ctest's pipe (no buffer is
// lost with the process), shows the errors of the programs it was running
// (kept in files until the test hands them on) and, under the sanitizers,
// says where it aborted.
TEST(Harness, AnAbortedTestKeepsItsOutputAndSaysWhere) {
  const gf::test::RunResult r = gf::test::runProgram(
      {std::string(GF_BIN_DIR) + "/harness_abort_probe"});
  ASSERT_TRUE(r.finished);
  EXPECT_EQ(SIGABRT, r.termSignal) << r.err;
  EXPECT_THAT(r.out, ::testing::HasSubstr("printed before the abort")) << r.out;
  EXPECT_THAT(r.err, ::testing::ContainsRegex("--- stderr of /usr/bin/ls .*\n.*/nonexistent-abort-probe"))
      << r.err;
#if defined(__SANITIZE_ADDRESS__)
  EXPECT_THAT(r.err, ::testing::HasSubstr("printThenAbort")) << r.err;
#endif
}

#if defined(__SANITIZE_ADDRESS__)
char* volatile escaped = nullptr;  // keeps the optimiser from removing the block

void overflowTheHeap() {
  escaped = new char[8];
  const volatile size_t size = 9;  // one byte past the block
  std::memset(escaped, 'x', size);
  delete[] escaped;
}

TEST(HarnessDeathTest, AddressSanitizerAbortsOnHeapOverflow) {
  EXPECT_DEATH(overflowTheHeap(), "heap-buffer-overflow");
}
#endif

}  // namespace
