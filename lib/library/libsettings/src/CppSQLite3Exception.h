#pragma once

// The one error type of the SQLite wrapper: every failure is thrown as this.

#define CPPSQLITE_ERROR 1000

class CppSQLite3Exception {
 public:
  // Copies the detail text; never frees it.
  CppSQLite3Exception(int errCode, const char* detail);
  // A detail allocated by SQLite for the caller is freed here when asked to.
  CppSQLite3Exception(int errCode, char* detail, bool deleteDetail);
  CppSQLite3Exception(const CppSQLite3Exception& other);
  CppSQLite3Exception& operator=(const CppSQLite3Exception& other);
  virtual ~CppSQLite3Exception();

  int errorCode() const { return mnErrCode; }
  const char* errorMessage() const { return mpszErrMess ? mpszErrMess : ""; }

  static const char* errorCodeAsString(int errCode);

 private:
  void setMessage(const char* detail);

  int mnErrCode;
  char* mpszErrMess;
};
