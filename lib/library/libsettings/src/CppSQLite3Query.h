#pragma once

#include <sqlite3.h>

// A forward-only cursor. Copying or assigning hands the statement over: the
// source keeps none (the job queue stores cursors and statements by value).
class CppSQLite3Query {
 public:
  CppSQLite3Query();
  CppSQLite3Query(const CppSQLite3Query& rQuery);
  CppSQLite3Query(sqlite3* pDB, sqlite3_stmt* pVM, bool bEof, bool bOwnVM = true);
  CppSQLite3Query& operator=(const CppSQLite3Query& rQuery);
  virtual ~CppSQLite3Query();

  int numFields() const;
  int fieldIndex(const char* szField) const;
  const char* fieldName(int nCol) const;
  const char* fieldDeclType(int nCol) const;
  int fieldDataType(int nCol) const;

  const char* fieldValue(int nField) const;
  const char* fieldValue(const char* szField) const;
  int getIntField(int nField, int nNullValue = 0) const;
  int getIntField(const char* szField, int nNullValue = 0) const;
  double getFloatField(int nField, double fNullValue = 0.0) const;
  double getFloatField(const char* szField, double fNullValue = 0.0) const;
  const char* getStringField(int nField, const char* szNullValue = "") const;
  const char* getStringField(const char* szField, const char* szNullValue = "") const;
  const unsigned char* getBlobField(int nField, int& nLen) const;
  const unsigned char* getBlobField(const char* szField, int& nLen) const;
  bool fieldIsNull(int nField) const;
  bool fieldIsNull(const char* szField) const;

  bool eof() const;
  void nextRow();
  void finalize();

 private:
  void checkVM() const;
  void checkIndex(int nField) const;
  // Gives the statement up without throwing (finalizing it when owned).
  void release() noexcept;

  sqlite3* mpDB;
  mutable sqlite3_stmt* mpVM;
  bool mbEof;
  int mnCols;
  bool mbOwnVM;
};
