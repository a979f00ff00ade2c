#include <clocale>
#include <cstdio>
#include <cstdlib>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/init.h>

#include "AbortReport.h"


int main(int argc, char** argv) {
  // Line by line even into ctest's pipe: what a test printed before it
  // aborted still reaches the test's output.
  std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
  gf::test::InstallAbortReport();
  // GTK would otherwise reset the locale from the environment.
  gtk_disable_setlocale();
  if (!std::setlocale(LC_ALL, "C.UTF-8")) {
    std::fprintf(stderr, "test main: the C.UTF-8 locale is not available\n");
    return EXIT_FAILURE;
  }
  wxInitializer wx;
  if (!wx.IsOk()) {
    std::fprintf(stderr, "test main: wxWidgets failed to initialise\n");
    return EXIT_FAILURE;
  }
  ::testing::InitGoogleMock(&argc, argv);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "test main: no display for GTK (run under tests/support/with-display)\n");
    return EXIT_FAILURE;
  }
  return RUN_ALL_TESTS();
}
