#pragma once

#include <sqlite3.h>

#include "CppSQLite3Query.h"

// A prepared statement. Copying or assigning hands it over: the source keeps
// none. Assigning finalizes a statement the target still holds.
class CppSQLite3Statement {
 public:
  CppSQLite3Statement();
  CppSQLite3Statement(const CppSQLite3Statement& rStatement);
  CppSQLite3Statement(sqlite3* pDB, sqlite3_stmt* pVM);
  CppSQLite3Statement& operator=(const CppSQLite3Statement& rStatement);
  virtual ~CppSQLite3Statement();

  int execDML();
  // The cursor does not own the statement; reset and rebind for the next use.
  CppSQLite3Query execQuery();

  void bind(int nParam, const char* szValue);
  void bind(int nParam, int nValue);
  void bind(int nParam, double dValue);
  void bind(int nParam, const unsigned char* blobValue, int nLen);
  void bindNull(int nParam);

  void reset();
  void finalize();

 private:
  void checkDB() const;
  void checkVM() const;
  [[noreturn]] void resetAndThrow();

  sqlite3* mpDB;
  mutable sqlite3_stmt* mpVM;
};
