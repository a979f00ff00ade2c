#pragma once

// Helpers of the trace log suites: a temporary folder, the log file's lines
// with their time of day checked and stripped.

#include <wx/log.h>
#include <wx/string.h>

#include <cstdint>
#include <string>
#include <vector>

#include "TempFolder.h"

namespace tracetest {

// A fresh folder below the system's temporary folder, removed with
// everything in it at the end of the scope.
class TempDir : public gf::test::TempFolder {
 public:
  explicit TempDir(const std::string& stem = "gf-trace") : TempFolder(stem) {}
};

wxString Wx(const std::string& utf8);
std::string ReadFile(const std::string& path);
// What the file holds past `from`: a test that writes megabytes reads only
// what each write added. Its size, 0 when it is not there.
std::string ReadFileFrom(const std::string& path, std::uintmax_t from);
std::uintmax_t FileSize(const std::string& path);
bool FileExists(const std::string& path);

// "HH:MM:SS: " at the start of the line.
bool StartsWithTimeOfDay(const std::string& line);

// The file cut at "\n"; each line must start with "HH:MM:SS: ", which is
// removed. A line that does not is returned with a "!!" mark so a
// comparison shows it.
std::vector<std::string> LogLines(const std::string& path);

// A wx log target that keeps the text of every record it receives.
class RecordingLog : public wxLog {
 public:
  std::vector<std::string> records;

 protected:
  void DoLogRecord(wxLogLevel, const wxString& msg, const wxLogRecordInfo&) override {
    records.push_back(msg.utf8_string());
  }
};

// ReleaseInstance with its standard-error note swallowed: a fresh singleton
// for the next test.
void ReleaseQuietly();

// Starts the trace log as the application does: name "GF", minimal, to
// file, no box, no keys.
int InitLikeTheApplication(const std::string& logPath);

}  // namespace tracetest
