#include <clocale>
#include <cstdio>
#include <cstdlib>

#include <curl/curl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <wx/init.h>

#include "AbortReport.h"


int main(int argc, char** argv) {
  // Line by line even into ctest's pipe: what a test printed before it
  // aborted still reaches the test's output.
  std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
  gf::test::InstallAbortReport();
  if (!std::setlocale(LC_ALL, "C.UTF-8")) {
    std::fprintf(stderr, "test main: the C.UTF-8 locale is not available\n");
    return EXIT_FAILURE;
  }
  // Once, before any thread: libcurl's global set-up is not thread-safe.
  if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
    std::fprintf(stderr, "test main: libcurl failed to initialise\n");
    return EXIT_FAILURE;
  }
  int result = EXIT_FAILURE;
  {
    wxInitializer wx;
    if (!wx.IsOk()) {
      std::fprintf(stderr, "test main: wxWidgets failed to initialise\n");
    } else {
      ::testing::InitGoogleMock(&argc, argv);
      GTEST_FLAG_SET(death_test_style, "threadsafe");
      result = RUN_ALL_TESTS();
    }
  }
  curl_global_cleanup();
  return result;
}
