#include "Platform/ProgramStart.h"

#include <signal.h>

#include <clocale>
#include <cstdio>
#include <sstream>
#include <string>

#include <curl/curl.h>
#include <wx/init.h>

#include "Platform/AppPaths.h"

namespace gf::platform {
namespace {

void onFileSizeSignal(int) {}

// A write past the file-size limit (RLIMIT_FSIZE) then fails with EFBIG,
// as on a full disk, and every writer reports it; the signal's default
// action would end the process instead. Caught rather than ignored: a
// caught signal goes back to its default in the programs we start (a
// browser), an ignored one would stay ignored there.
void catchFileSizeSignal() {
  struct sigaction handler {};
  handler.sa_handler = onFileSizeSignal;
  handler.sa_flags = SA_RESTART;
  sigemptyset(&handler.sa_mask);
  ::sigaction(SIGXFSZ, &handler, nullptr);
}

}  // namespace

ProgramStart::ProgramStart(const char* name) { ok_ = Start(name); }

ProgramStart::~ProgramStart() {
  wx_.reset();
  if (curl_) curl_global_cleanup();
}

bool ProgramStart::Start(const char* name) {
  // Before anything writes a file.
  catchFileSizeSignal();
  if (!std::setlocale(LC_ALL, "C.UTF-8")) {
    std::fprintf(stderr, "%s needs the C.UTF-8 locale\n", name);
    return false;
  }
  // Before any folder is made: one we cannot name would be made as another.
  folderProblem_ = unusableUserFolders();
  if (!folderProblem_.empty()) {
    std::istringstream lines(folderProblem_);
    for (std::string line; std::getline(lines, line);) std::fprintf(stderr, "%s: %s\n", name, line.c_str());
    return false;
  }
  // Once, before any thread: libcurl's global set-up is not thread-safe.
  if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
    std::fprintf(stderr, "%s could not initialise libcurl\n", name);
    return false;
  }
  curl_ = true;
  wx_ = std::make_unique<wxInitializer>();
  if (!wx_->IsOk()) {
    std::fprintf(stderr, "%s could not initialise the wxWidgets library\n", name);
    return false;
  }
  return true;
}

}  // namespace gf::platform
