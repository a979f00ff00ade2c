#pragma once

#include <sqlite3.h>

#include "CppSQLite3Query.h"
#include "CppSQLite3Statement.h"
#include "CppSQLite3Table.h"

// One SQLite connection. Not copyable: two owners would close one handle twice.
class CppSQLite3DB {
 public:
  CppSQLite3DB();
  virtual ~CppSQLite3DB();
  CppSQLite3DB(const CppSQLite3DB&) = delete;
  CppSQLite3DB& operator=(const CppSQLite3DB&) = delete;

  // Creates a missing file; ":memory:" opens a private in-memory database.
  void open(const char* szFile);
  // With sqlite3_open_v2 flags, e.g. SQLITE_OPEN_READONLY for a file that
  // must never be written.
  void open(const char* szFile, int flags);
  void close();
  bool isOpen() const { return mpDB != nullptr; }

  bool tableExists(const char* szTable);
  int execDML(const char* szSQL);
  CppSQLite3Query execQuery(const char* szSQL);
  int execScalar(const char* szSQL);
  CppSQLite3Table getTable(const char* szSQL);
  CppSQLite3Statement compileStatement(const char* szSQL);
  sqlite_int64 lastRowId() const;
  void setBusyTimeout(int nMillisecs);

 private:
  sqlite3_stmt* compile(const char* szSQL);
  void checkDB() const;

  sqlite3* mpDB;
  int mnBusyTimeoutMs;
};
