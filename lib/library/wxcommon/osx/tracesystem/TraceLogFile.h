#pragma once

// The log file of the trace log: opened for writing (created or truncated),
// every line flushed as it is written. Not synchronised: the owner locks.

#include <wx/string.h>

#include <cstdio>
#include <memory>
#include <string>

class TraceLogFile {
 public:
  // Opens the path's UTF-8 bytes in mode "w"; false when it will not open.
  bool Open(const wxString& path);
  void Close();
  bool IsOpen() const { return m_file != nullptr; }
  void Write(const std::string& line);

 private:
  struct Closer {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };
  std::unique_ptr<std::FILE, Closer> m_file;
};
