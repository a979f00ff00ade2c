#include "TraceLogFile.h"

bool TraceLogFile::Open(const wxString& path) {
  m_file.reset(std::fopen(path.utf8_string().c_str(), "w"));
  return IsOpen();
}

void TraceLogFile::Close() { m_file.reset(); }

void TraceLogFile::Write(const std::string& line) {
  if (!m_file) return;
  std::fwrite(line.data(), 1, line.size(), m_file.get());
  std::fflush(m_file.get());
}
