// A test program whose one test runs a program that complains, prints a
// line and aborts: the harness test runs it as ctest runs a suite and reads
// what is left of its output.
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include <gtest/gtest.h>

#include "ChildProcess.h"

namespace {

[[gnu::noinline]] void printThenAbort() {
  std::printf("printed before the abort\n");
  std::abort();
}

TEST(AbortProbe, PrintsThenAborts) {
  gf::test::ChildProcess complaining({"/usr/bin/ls", "/nonexistent-abort-probe"});
  ASSERT_TRUE(complaining.waitFor(std::chrono::seconds(10)));
  printThenAbort();
}

}  // namespace
