/*
 * Opens a SQLite connection, runs SQL on it and throws failures as CppSQLite3Exception. Queries
 * pass through compile, and execQuery hands the statement to a cursor that finalizes it; execDML
 * and getTable use SQLite's one-call functions instead. A connection must be open before SQL is
 * run, or checkDB throws.
 */
#include "CppSQLite3DB.h"

#include <cstdlib>
#include <string>

#include "CppSQLite3Buffer.h"
#include "CppSQLite3Exception.h"

CppSQLite3DB::CppSQLite3DB() : mpDB(nullptr), mnBusyTimeoutMs(60000) {}

CppSQLite3DB::~CppSQLite3DB() { close(); }

void CppSQLite3DB::open(const char* szFile) {
  open(szFile, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
}

void CppSQLite3DB::open(const char* szFile, int flags) {
  // The old connection goes first, so a failed open leaves the object closed.
  close();
  sqlite3* db = nullptr;
  const int nRet = sqlite3_open_v2(szFile, &db, flags, nullptr);
  if (nRet != SQLITE_OK) {
    // SQLite usually returns a handle even on failure. It holds the message, which is copied
    // before the handle is closed; a null handle leaves just the code to describe.
    const std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(nRet);
    sqlite3_close(db);
    throw CppSQLite3Exception(nRet, message.c_str());
  }
  mpDB = db;
  setBusyTimeout(mnBusyTimeoutMs);
}

void CppSQLite3DB::close() {
  if (!mpDB) return;
  // A statement still alive keeps the handle until it is finalized.
  sqlite3_close_v2(mpDB);
  mpDB = nullptr;
}

void CppSQLite3DB::checkDB() const {
  if (!mpDB) throw CppSQLite3Exception(CPPSQLITE_ERROR, "Database not open");
}

CppSQLite3Statement CppSQLite3DB::compileStatement(const char* szSQL) {
  checkDB();
  return CppSQLite3Statement(mpDB, compile(szSQL));
}

// Counts tables, not views, and compares the name case-sensitively, unlike SQLite's own name
// lookup.
bool CppSQLite3DB::tableExists(const char* szTable) {
  CppSQLite3Buffer sql;
  sql.format("select count(*) from sqlite_master where type='table' and name=%Q", szTable);
  return execScalar(sql) > 0;
}

// Runs every statement in the text. The result counts the rows of the latest insert, update or
// delete, so after a CREATE TABLE it is a number left from before.
int CppSQLite3DB::execDML(const char* szSQL) {
  checkDB();
  char* szError = nullptr;
  const int nRet = sqlite3_exec(mpDB, szSQL, nullptr, nullptr, &szError);
  // The exception copies the message and frees it.
  if (nRet != SQLITE_OK) throw CppSQLite3Exception(nRet, szError, true);
  sqlite3_free(szError);
  return sqlite3_changes(mpDB);
}

CppSQLite3Query CppSQLite3DB::execQuery(const char* szSQL) {
  checkDB();
  sqlite3_stmt* pVM = compile(szSQL);
  // Text holding no statement (blank, only a comment) compiles to nothing.
  if (!pVM) throw CppSQLite3Exception(CPPSQLITE_ERROR, "Null Virtual Machine pointer");
  // The first step happens here, so the cursor already stands on the first row, or at its end,
  // before any nextRow.
  const int nRet = sqlite3_step(pVM);
  if (nRet == SQLITE_DONE) return CppSQLite3Query(mpDB, pVM, true);
  if (nRet == SQLITE_ROW) return CppSQLite3Query(mpDB, pVM, false);
  const int nFinal = sqlite3_finalize(pVM);
  throw CppSQLite3Exception(nFinal, sqlite3_errmsg(mpDB));
}

// Reads the first column of the first row as an integer. No row or a NULL throws, so it suits
// queries like count(*) that always yield a value.
int CppSQLite3DB::execScalar(const char* szSQL) {
  CppSQLite3Query q = execQuery(szSQL);
  if (q.eof() || q.numFields() < 1 || q.fieldIsNull(0))
    throw CppSQLite3Exception(CPPSQLITE_ERROR, "Invalid scalar query");
  return std::atoi(q.fieldValue(0));
}

CppSQLite3Table CppSQLite3DB::getTable(const char* szSQL) {
  checkDB();
  char* szError = nullptr;
  char** paszResults = nullptr;
  int nRows = 0;
  int nCols = 0;
  const int nRet = sqlite3_get_table(mpDB, szSQL, &paszResults, &nRows, &nCols, &szError);
  if (nRet != SQLITE_OK) {
    sqlite3_free_table(paszResults);
    throw CppSQLite3Exception(nRet, szError, true);
  }
  return CppSQLite3Table(paszResults, nRows, nCols);
}

// Belongs to the connection, not to one table; 0 when nothing was inserted yet.
sqlite_int64 CppSQLite3DB::lastRowId() const {
  checkDB();
  return sqlite3_last_insert_rowid(mpDB);
}

// The value is remembered, so it may be set before open and survives a reopen.
void CppSQLite3DB::setBusyTimeout(int nMillisecs) {
  mnBusyTimeoutMs = nMillisecs;
  if (mpDB) sqlite3_busy_timeout(mpDB, mnBusyTimeoutMs);
}

// Compiles just the first statement; text after it is ignored. The result is null for text without
// a statement.
sqlite3_stmt* CppSQLite3DB::compile(const char* szSQL) {
  checkDB();
  sqlite3_stmt* pVM = nullptr;
  const int nRet = sqlite3_prepare_v2(mpDB, szSQL, -1, &pVM, nullptr);
  // Compile failures carry the code only.
  if (nRet != SQLITE_OK) throw CppSQLite3Exception(nRet, static_cast<const char*>(nullptr));
  return pVM;
}
