#pragma once

// The log file of the trace log: opened for writing (created or truncated),
// every line flushed as it is written. Not synchronised: the owner locks.

#include <wx/string.h>

#include <cstdio>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

class TraceLogFile {
 public:
  // Opens the path's UTF-8 bytes in mode "w"; false when it will not open.
  bool Open(const wxString& path);
  void Close();
  bool IsOpen() const { return m_file != nullptr; }
  // prefix + the pieces + "\n" as one line, without joining them first (a
  // piece may be megabytes long).
  void WriteLine(const std::string& prefix, std::initializer_list<std::string_view> pieces);

 private:
  struct Closer {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };
  std::unique_ptr<std::FILE, Closer> m_file;
};
