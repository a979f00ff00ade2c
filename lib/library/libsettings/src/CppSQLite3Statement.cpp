/*
 * Wraps one prepared SQLite statement through its life: values are bound, execDML or execQuery
 * steps it, a reset readies it for the next run, and finalize or the destructor ends it. The
 * handle has one owner at a time, so a copy takes it and leaves null behind. Failures leave as
 * CppSQLite3Exception. Bindings survive a reset, so a further run needs only the parameters that
 * change.
 */
#include "CppSQLite3Statement.h"

#include <string>

#include "CppSQLite3Exception.h"

CppSQLite3Statement::CppSQLite3Statement() : mpDB(nullptr), mpVM(nullptr) {}

// mpVM is mutable, which lets a const source give it up. If the source kept it, both destructors
// would finalize the same statement.
CppSQLite3Statement::CppSQLite3Statement(const CppSQLite3Statement& rStatement)
    : mpDB(rStatement.mpDB), mpVM(rStatement.mpVM) {
  rStatement.mpVM = nullptr;
}

CppSQLite3Statement::CppSQLite3Statement(sqlite3* pDB, sqlite3_stmt* pVM)
    : mpDB(pDB), mpVM(pVM) {}

CppSQLite3Statement& CppSQLite3Statement::operator=(const CppSQLite3Statement& rStatement) {
  // Without this exit, self-assignment would finalize the very statement it is meant to keep.
  if (this == &rStatement) return *this;
  if (mpVM) sqlite3_finalize(mpVM);
  mpDB = rStatement.mpDB;
  mpVM = rStatement.mpVM;
  rStatement.mpVM = nullptr;
  return *this;
}

CppSQLite3Statement::~CppSQLite3Statement() {
  if (mpVM) sqlite3_finalize(mpVM);
}

void CppSQLite3Statement::checkDB() const {
  if (!mpDB) throw CppSQLite3Exception(CPPSQLITE_ERROR, "Database not open");
}

void CppSQLite3Statement::checkVM() const {
  if (!mpVM) throw CppSQLite3Exception(CPPSQLITE_ERROR, "Null Virtual Machine pointer");
}

void CppSQLite3Statement::resetAndThrow() {
  // sqlite3_reset returns the error of the failed step, and the message is read after it so that
  // code and text belong together.
  const int nRet = sqlite3_reset(mpVM);
  throw CppSQLite3Exception(nRet, sqlite3_errmsg(mpDB));
}

int CppSQLite3Statement::execDML() {
  checkDB();
  checkVM();
  const int nRet = sqlite3_step(mpVM);
  if (nRet != SQLITE_DONE) resetAndThrow();
  // The count is that of the latest INSERT, UPDATE or DELETE on the connection; a statement of
  // another kind leaves the earlier number standing.
  const int nRowsChanged = sqlite3_changes(mpDB);
  if (sqlite3_reset(mpVM) != SQLITE_OK) resetAndThrow();
  return nRowsChanged;
}

CppSQLite3Query CppSQLite3Statement::execQuery() {
  checkDB();
  checkVM();
  const int nRet = sqlite3_step(mpVM);
  // The first step is already taken, so the cursor starts on the first row; the third argument is
  // true when there are no rows.
  if (nRet == SQLITE_ROW) return CppSQLite3Query(mpDB, mpVM, false, false);
  if (nRet == SQLITE_DONE) {
    sqlite3_reset(mpVM);
    return CppSQLite3Query(mpDB, mpVM, true, false);
  }
  resetAndThrow();
}

void CppSQLite3Statement::bind(int nParam, const char* szValue) {
  checkVM();
  // Parameters count from 1. The -1 has SQLite measure the text up to its zero byte, and
  // SQLITE_TRANSIENT has it copy the text, so the caller's buffer may go after the call.
  const int nRes = sqlite3_bind_text(mpVM, nParam, szValue, -1, SQLITE_TRANSIENT);
  if (nRes != SQLITE_OK) throw CppSQLite3Exception(nRes, "Error binding string param");
}

void CppSQLite3Statement::bind(int nParam, int nValue) {
  checkVM();
  const int nRes = sqlite3_bind_int(mpVM, nParam, nValue);
  if (nRes != SQLITE_OK) throw CppSQLite3Exception(nRes, "Error binding int param");
}

void CppSQLite3Statement::bind(int nParam, double dValue) {
  checkVM();
  const int nRes = sqlite3_bind_double(mpVM, nParam, dValue);
  if (nRes != SQLITE_OK) throw CppSQLite3Exception(nRes, "Error binding double param");
}

void CppSQLite3Statement::bind(int nParam, const unsigned char* blobValue, int nLen) {
  checkVM();
  const int nRes = sqlite3_bind_blob(mpVM, nParam, blobValue, nLen, SQLITE_TRANSIENT);
  if (nRes != SQLITE_OK) throw CppSQLite3Exception(nRes, "Error binding blob param");
}

void CppSQLite3Statement::bindNull(int nParam) {
  checkVM();
  const int nRes = sqlite3_bind_null(mpVM, nParam);
  if (nRes != SQLITE_OK) throw CppSQLite3Exception(nRes, "Error binding NULL param");
}

void CppSQLite3Statement::reset() {
  if (!mpVM) return;
  const int nRet = sqlite3_reset(mpVM);
  if (nRet != SQLITE_OK) throw CppSQLite3Exception(nRet, sqlite3_errmsg(mpDB));
}

void CppSQLite3Statement::finalize() {
  if (!mpVM) return;
  const int nRet = sqlite3_finalize(mpVM);
  // Cleared before the check, so that a throw leaves no freed handle for the destructor.
  mpVM = nullptr;
  if (nRet != SQLITE_OK) throw CppSQLite3Exception(nRet, sqlite3_errmsg(mpDB));
}
