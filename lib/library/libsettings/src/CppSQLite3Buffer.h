#pragma once

// SQL text built with SQLite's formatter, so %q, %Q and %w quote values and
// identifiers. The text lives until the next format, clear or destruction.
class CppSQLite3Buffer {
 public:
  CppSQLite3Buffer() = default;
  ~CppSQLite3Buffer();
  CppSQLite3Buffer(const CppSQLite3Buffer&) = delete;
  CppSQLite3Buffer& operator=(const CppSQLite3Buffer&) = delete;

  // Null when SQLite cannot allocate.
  const char* format(const char* szFormat, ...);
  operator const char*() const { return mpBuf; }
  void clear();

 private:
  char* mpBuf = nullptr;
};
