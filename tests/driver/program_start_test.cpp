#include <csignal>
#include <string>

#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "Platform/ProgramStart.h"
#include "TempFolder.h"

namespace {

// Our start-up keeps a write past the file-size limit from ending the
// program; a program we start (a browser) must still get the default,
// so under the same limit it ends with the signal as it would elsewhere.
// The shell reports a child ended by SIGXFSZ as 128 + 25; a child that
// inherited the signal as ignored fails its write and exits 1.
TEST(ProgramStart, ProgramsWeStartKeepTheFileSizeSignalsDefault) {
  const gf::platform::ProgramStart start("program start test");
  ASSERT_TRUE(start.Ok());
  const gf::test::TempFolder folder("gf-program-start");
  const auto run = gf::test::runProgram(
      {"/bin/sh", "-c", "ulimit -f 1 && exec head -c 65536 /dev/zero > \"$0\"",
       folder.file("big")});
  ASSERT_TRUE(run.finished) << run.err;
  EXPECT_EQ(run.termSignal, SIGXFSZ) << "exit " << run.exitCode << ": " << run.err;
}

}  // namespace
