/*
 * Builds error texts and keeps each in memory from SQLite's allocator. Every exception owns its
 * text, so copies made while throwing can be destroyed independently. If an allocation fails, the
 * pointer stays null and errorMessage returns an empty string, while the code is still available.
 */
#include "CppSQLite3Exception.h"

#include <sqlite3.h>

CppSQLite3Exception::CppSQLite3Exception(int errCode, const char* detail)
    : mnErrCode(errCode), mpszErrMess(nullptr) {
  setMessage(detail);
}

CppSQLite3Exception::CppSQLite3Exception(int errCode, char* detail, bool deleteDetail)
    : mnErrCode(errCode), mpszErrMess(nullptr) {
  // The text is built from detail before detail is freed. With deleteDetail set, detail must come
  // from SQLite's allocator.
  setMessage(detail);
  if (detail && deleteDetail) sqlite3_free(detail);
}

CppSQLite3Exception::CppSQLite3Exception(const CppSQLite3Exception& other)
    : mnErrCode(other.mnErrCode), mpszErrMess(nullptr) {
  // Copies the finished text directly; going through setMessage would put the name and code in
  // front a second time.
  if (other.mpszErrMess) mpszErrMess = sqlite3_mprintf("%s", other.mpszErrMess);
}

CppSQLite3Exception& CppSQLite3Exception::operator=(const CppSQLite3Exception& other) {
  if (this == &other) return *this;
  // Self-assignment has returned by now, so freeing the old text below can't destroy the source.
  char* copy = other.mpszErrMess ? sqlite3_mprintf("%s", other.mpszErrMess) : nullptr;
  sqlite3_free(mpszErrMess);
  mpszErrMess = copy;
  mnErrCode = other.mnErrCode;
  return *this;
}

CppSQLite3Exception::~CppSQLite3Exception() { sqlite3_free(mpszErrMess); }

void CppSQLite3Exception::setMessage(const char* detail) {
  // Code 5 with "database is locked" gives "SQLITE_BUSY[5]: database is locked"; a null detail
  // leaves nothing after the colon.
  mpszErrMess = sqlite3_mprintf("%s[%d]: %s", errorCodeAsString(mnErrCode), mnErrCode,
                                detail ? detail : "");
}

const char* CppSQLite3Exception::errorCodeAsString(int errCode) {
  switch (errCode) {
    case SQLITE_OK: return "SQLITE_OK";
    case SQLITE_ERROR: return "SQLITE_ERROR";
    case SQLITE_INTERNAL: return "SQLITE_INTERNAL";
    case SQLITE_PERM: return "SQLITE_PERM";
    case SQLITE_ABORT: return "SQLITE_ABORT";
    case SQLITE_BUSY: return "SQLITE_BUSY";
    case SQLITE_LOCKED: return "SQLITE_LOCKED";
    case SQLITE_NOMEM: return "SQLITE_NOMEM";
    case SQLITE_READONLY: return "SQLITE_READONLY";
    case SQLITE_INTERRUPT: return "SQLITE_INTERRUPT";
    case SQLITE_IOERR: return "SQLITE_IOERR";
    case SQLITE_CORRUPT: return "SQLITE_CORRUPT";
    case SQLITE_NOTFOUND: return "SQLITE_NOTFOUND";
    case SQLITE_FULL: return "SQLITE_FULL";
    case SQLITE_CANTOPEN: return "SQLITE_CANTOPEN";
    case SQLITE_PROTOCOL: return "SQLITE_PROTOCOL";
    case SQLITE_EMPTY: return "SQLITE_EMPTY";
    case SQLITE_SCHEMA: return "SQLITE_SCHEMA";
    case SQLITE_TOOBIG: return "SQLITE_TOOBIG";
    case SQLITE_CONSTRAINT: return "SQLITE_CONSTRAINT";
    case SQLITE_MISMATCH: return "SQLITE_MISMATCH";
    case SQLITE_MISUSE: return "SQLITE_MISUSE";
    case SQLITE_NOLFS: return "SQLITE_NOLFS";
    case SQLITE_AUTH: return "SQLITE_AUTH";
    case SQLITE_FORMAT: return "SQLITE_FORMAT";
    case SQLITE_RANGE: return "SQLITE_RANGE";
    case SQLITE_ROW: return "SQLITE_ROW";
    case SQLITE_DONE: return "SQLITE_DONE";
    // The wrapper's own code, for errors it detects itself, such as a closed database or a bad
    // field index.
    case CPPSQLITE_ERROR: return "CPPSQLITE_ERROR";
    // Extended codes such as 517 (SQLITE_BUSY_SNAPSHOT) end here too; the number in the brackets
    // still identifies them.
    default: return "UNKNOWN_ERROR";
  }
}
