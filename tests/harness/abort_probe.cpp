// A test program whose one test prints a line and aborts: the harness test
// runs it as ctest runs a suite and reads what is left of its output.
#include <cstdio>
#include <cstdlib>

#include <gtest/gtest.h>

namespace {

[[gnu::noinline]] void printThenAbort() {
  std::printf("printed before the abort\n");
  std::abort();
}

TEST(AbortProbe, PrintsThenAborts) { printThenAbort(); }

}  // namespace
