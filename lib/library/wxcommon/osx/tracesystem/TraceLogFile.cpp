#include "TraceLogFile.h"

bool TraceLogFile::Open(const wxString& path) {
  m_file.reset(std::fopen(path.utf8_string().c_str(), "w"));
  return IsOpen();
}

void TraceLogFile::Close() { m_file.reset(); }

void TraceLogFile::WriteLine(const std::string& prefix,
                             std::initializer_list<std::string_view> pieces) {
  if (!m_file) return;
  std::fwrite(prefix.data(), 1, prefix.size(), m_file.get());
  for (const std::string_view piece : pieces) std::fwrite(piece.data(), 1, piece.size(), m_file.get());
  std::fputc('\n', m_file.get());
  std::fflush(m_file.get());
}
