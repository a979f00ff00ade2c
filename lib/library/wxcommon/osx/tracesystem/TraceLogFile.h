#pragma once

// The log file of the trace log: opened for writing (created or truncated),
// every line handed to the kernel in one call as it is written, so nothing
// waits in a buffer and lines of two threads never mix. Not synchronised:
// the owner locks.

#include <wx/string.h>

#include <initializer_list>
#include <string>
#include <string_view>

class TraceLogFile {
 public:
  TraceLogFile() = default;
  ~TraceLogFile();
  TraceLogFile(const TraceLogFile&) = delete;
  TraceLogFile& operator=(const TraceLogFile&) = delete;

  // Opens the path's UTF-8 bytes like fopen's mode "w"; false when it will
  // not open.
  bool Open(const wxString& path);
  void Close();
  bool IsOpen() const { return m_fd >= 0; }
  // prefix + the pieces + "\n" as one line, without joining them first (a
  // piece may be megabytes long).
  void WriteLine(std::string_view prefix, std::initializer_list<std::string_view> pieces);

 private:
  int m_fd = -1;
};
