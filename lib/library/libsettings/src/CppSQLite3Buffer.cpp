/*
 * Formats SQL text with sqlite3_vmprintf and owns the result, which has to go back through
 * sqlite3_free.
 */
#include "CppSQLite3Buffer.h"

#include <cstdarg>

#include <sqlite3.h>

CppSQLite3Buffer::~CppSQLite3Buffer() { clear(); }

void CppSQLite3Buffer::clear() {
  sqlite3_free(mpBuf);
  mpBuf = nullptr;
}

const char* CppSQLite3Buffer::format(const char* szFormat, ...) {
  clear();
  va_list va;
  va_start(va, szFormat);
  mpBuf = sqlite3_vmprintf(szFormat, va);
  va_end(va);
  return mpBuf;
}
