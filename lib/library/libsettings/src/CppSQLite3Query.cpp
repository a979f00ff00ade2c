/*
 * Walks the rows of a compiled statement and reads the current row's columns. A cursor receives a
 * statement that was already stepped once, with bEof telling whether that gave a row; callers then
 * alternate between reading, nextRow and eof. A null mpVM marks a cursor without a statement, on
 * which the accessors throw. mbOwnVM decides whether the cursor finalizes the statement or merely
 * lets go of it.
 */
#include "CppSQLite3Query.h"

#include <cstring>
#include <string>

#include "CppSQLite3Exception.h"

// Even eof() throws on such an empty cursor, so it must be assigned before use.
CppSQLite3Query::CppSQLite3Query()
    : mpDB(nullptr), mpVM(nullptr), mbEof(true), mnCols(0), mbOwnVM(false) {}

CppSQLite3Query::CppSQLite3Query(const CppSQLite3Query& rQuery)
    : mpDB(rQuery.mpDB),
      mpVM(rQuery.mpVM),
      mbEof(rQuery.mbEof),
      mnCols(rQuery.mnCols),
      mbOwnVM(rQuery.mbOwnVM) {
  // The source is const but has to lose the statement, hence the mutable mpVM; otherwise both
  // destructors would finalize it.
  rQuery.mpVM = nullptr;
}

CppSQLite3Query::CppSQLite3Query(sqlite3* pDB, sqlite3_stmt* pVM, bool bEof, bool bOwnVM)
    : mpDB(pDB),
      mpVM(pVM),
      mbEof(bEof),
      mnCols(pVM ? sqlite3_column_count(pVM) : 0),
      mbOwnVM(bOwnVM) {}

CppSQLite3Query& CppSQLite3Query::operator=(const CppSQLite3Query& rQuery) {
  if (this == &rQuery) return *this;
  // Finalizes an owned statement before the new one replaces it, so no statement leaks.
  release();
  mpDB = rQuery.mpDB;
  mpVM = rQuery.mpVM;
  mbEof = rQuery.mbEof;
  mnCols = rQuery.mnCols;
  mbOwnVM = rQuery.mbOwnVM;
  rQuery.mpVM = nullptr;
  return *this;
}

CppSQLite3Query::~CppSQLite3Query() { release(); }

// Ignores the finalize result, which makes it fit for the destructor; finalize() is the variant
// that reports it.
void CppSQLite3Query::release() noexcept {
  if (mpVM && mbOwnVM) sqlite3_finalize(mpVM);
  mpVM = nullptr;
}

void CppSQLite3Query::checkVM() const {
  if (!mpVM) throw CppSQLite3Exception(CPPSQLITE_ERROR, "Null Virtual Machine pointer");
}

void CppSQLite3Query::checkIndex(int nField) const {
  checkVM();
  // With three columns the valid indexes are 0 to 2.
  if (nField < 0 || nField > mnCols - 1)
    throw CppSQLite3Exception(CPPSQLITE_ERROR, "Invalid field index requested");
}

int CppSQLite3Query::numFields() const {
  checkVM();
  return mnCols;
}

// Matches the exact case and returns the first column of that name, as when a join yields two.
// Each lookup scans the columns, so a long loop is better off keeping the index.
int CppSQLite3Query::fieldIndex(const char* szField) const {
  checkVM();
  if (szField) {
    for (int nField = 0; nField < mnCols; ++nField) {
      const char* szTemp = sqlite3_column_name(mpVM, nField);
      if (szTemp && std::strcmp(szField, szTemp) == 0) return nField;
    }
  }
  throw CppSQLite3Exception(CPPSQLITE_ERROR, "Invalid field name requested");
}

const char* CppSQLite3Query::fieldName(int nCol) const {
  checkIndex(nCol);
  return sqlite3_column_name(mpVM, nCol);
}

// Null for a column that is an expression, such as count(*).
const char* CppSQLite3Query::fieldDeclType(int nCol) const {
  checkIndex(nCol);
  return sqlite3_column_decltype(mpVM, nCol);
}

int CppSQLite3Query::fieldDataType(int nCol) const {
  checkIndex(nCol);
  return sqlite3_column_type(mpVM, nCol);
}

// Null for an SQL NULL. The text belongs to SQLite and is valid until the cursor moves or the
// statement is finalized.
const char* CppSQLite3Query::fieldValue(int nField) const {
  checkIndex(nField);
  return reinterpret_cast<const char*>(sqlite3_column_text(mpVM, nField));
}

const char* CppSQLite3Query::fieldValue(const char* szField) const {
  return fieldValue(fieldIndex(szField));
}

int CppSQLite3Query::getIntField(int nField, int nNullValue) const {
  // The type is asked for before the value, because SQLite leaves it undefined after a conversion.
  if (fieldDataType(nField) == SQLITE_NULL) return nNullValue;
  return sqlite3_column_int(mpVM, nField);
}

int CppSQLite3Query::getIntField(const char* szField, int nNullValue) const {
  return getIntField(fieldIndex(szField), nNullValue);
}

double CppSQLite3Query::getFloatField(int nField, double fNullValue) const {
  if (fieldDataType(nField) == SQLITE_NULL) return fNullValue;
  return sqlite3_column_double(mpVM, nField);
}

double CppSQLite3Query::getFloatField(const char* szField, double fNullValue) const {
  return getFloatField(fieldIndex(szField), fNullValue);
}

// Differs from fieldValue in replacing an SQL NULL, by default with an empty string.
const char* CppSQLite3Query::getStringField(int nField, const char* szNullValue) const {
  if (fieldDataType(nField) == SQLITE_NULL) return szNullValue;
  return reinterpret_cast<const char*>(sqlite3_column_text(mpVM, nField));
}

const char* CppSQLite3Query::getStringField(const char* szField, const char* szNullValue) const {
  return getStringField(fieldIndex(szField), szNullValue);
}

const unsigned char* CppSQLite3Query::getBlobField(int nField, int& nLen) const {
  checkIndex(nField);
  // The blob is fetched before its size, so that the size refers to this form of the value. A
  // zero-length blob gives null and 0.
  const auto* blob = static_cast<const unsigned char*>(sqlite3_column_blob(mpVM, nField));
  nLen = sqlite3_column_bytes(mpVM, nField);
  return blob;
}

const unsigned char* CppSQLite3Query::getBlobField(const char* szField, int& nLen) const {
  return getBlobField(fieldIndex(szField), nLen);
}

bool CppSQLite3Query::fieldIsNull(int nField) const {
  return fieldDataType(nField) == SQLITE_NULL;
}

bool CppSQLite3Query::fieldIsNull(const char* szField) const {
  return fieldIsNull(fieldIndex(szField));
}

bool CppSQLite3Query::eof() const {
  checkVM();
  return mbEof;
}

// Test eof first: stepping a finished statement again would start it over.
void CppSQLite3Query::nextRow() {
  checkVM();
  const int nRet = sqlite3_step(mpVM);
  if (nRet == SQLITE_DONE) {
    mbEof = true;
  } else if (nRet != SQLITE_ROW) {
    // Copy the text first: finalizing may change what the connection reports.
    const std::string message = sqlite3_errmsg(mpDB);
    release();
    throw CppSQLite3Exception(nRet, message.c_str());
  }
}

void CppSQLite3Query::finalize() {
  if (!mpVM) return;
  if (!mbOwnVM) {
    // The statement stays with its CppSQLite3Statement.
    mpVM = nullptr;
    return;
  }
  const int nRet = sqlite3_finalize(mpVM);
  // Cleared before the throw, so the destructor doesn't finalize the statement a second time.
  mpVM = nullptr;
  if (nRet != SQLITE_OK) throw CppSQLite3Exception(nRet, sqlite3_errmsg(mpDB));
}
