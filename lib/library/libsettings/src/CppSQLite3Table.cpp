/*
 * Reads a result that lies in memory as one flat array of strings, the column names first and then
 * row after row. setRow picks the current row, and the typed getters go through fieldValue, which
 * turns row and column into an array position. The array has one owner and is freed by finalize;
 * from then on checkResults makes the reads throw.
 */
#include "CppSQLite3Table.h"

#include <cstdlib>
#include <cstring>

#include <sqlite3.h>

#include "CppSQLite3Exception.h"

CppSQLite3Table::CppSQLite3Table()
    : mnCols(0), mnRows(0), mnCurrentRow(0), mpaszResults(nullptr) {}

CppSQLite3Table::CppSQLite3Table(const CppSQLite3Table& rTable)
    : mnCols(rTable.mnCols),
      mnRows(rTable.mnRows),
      mnCurrentRow(rTable.mnCurrentRow),
      mpaszResults(rTable.mpaszResults) {
  // The source keeps its counts, but checkResults throws before they can be used with the null
  // array.
  rTable.mpaszResults = nullptr;
}

CppSQLite3Table::CppSQLite3Table(char** paszResults, int nRows, int nCols)
    : mnCols(nCols), mnRows(nRows), mnCurrentRow(0), mpaszResults(paszResults) {}

CppSQLite3Table& CppSQLite3Table::operator=(const CppSQLite3Table& rTable) {
  if (this == &rTable) return *this;
  // The target's own array goes first, since its pointer is overwritten next.
  finalize();
  mpaszResults = rTable.mpaszResults;
  rTable.mpaszResults = nullptr;
  mnCols = rTable.mnCols;
  mnRows = rTable.mnRows;
  mnCurrentRow = rTable.mnCurrentRow;
  return *this;
}

CppSQLite3Table::~CppSQLite3Table() { finalize(); }

// A second call finds null and does nothing, so an explicit finalize may be followed by the
// destructor.
void CppSQLite3Table::finalize() {
  if (mpaszResults) sqlite3_free_table(mpaszResults);
  mpaszResults = nullptr;
}

void CppSQLite3Table::checkResults() const {
  if (!mpaszResults) throw CppSQLite3Exception(CPPSQLITE_ERROR, "Null Results pointer");
}

int CppSQLite3Table::numFields() const {
  checkResults();
  return mnCols;
}

int CppSQLite3Table::numRows() const {
  checkResults();
  return mnRows;
}

// The first mnCols entries are the column names. The match is case-sensitive, the first of two
// equal names wins, and a null name throws just as an unknown one does.
int CppSQLite3Table::fieldIndex(const char* szField) const {
  checkResults();
  if (szField) {
    for (int nField = 0; nField < mnCols; ++nField) {
      if (mpaszResults[nField] && std::strcmp(szField, mpaszResults[nField]) == 0) return nField;
    }
  }
  throw CppSQLite3Exception(CPPSQLITE_ERROR, "Invalid field name requested");
}

const char* CppSQLite3Table::fieldName(int nCol) const {
  checkResults();
  if (nCol < 0 || nCol > mnCols - 1)
    throw CppSQLite3Exception(CPPSQLITE_ERROR, "Invalid field index requested");
  return mpaszResults[nCol];
}

const char* CppSQLite3Table::fieldValue(int nField) const {
  checkResults();
  if (nField < 0 || nField > mnCols - 1)
    throw CppSQLite3Exception(CPPSQLITE_ERROR, "Invalid field index requested");
  // Skips the names, then the earlier rows: with 3 columns, row 1 and field 2 give 1*3 + 3 + 2 =
  // 8, the last entry of that row.
  const int nIndex = (mnCurrentRow * mnCols) + mnCols + nField;
  return mpaszResults[nIndex];
}

const char* CppSQLite3Table::fieldValue(const char* szField) const {
  return fieldValue(fieldIndex(szField));
}

int CppSQLite3Table::getIntField(int nField, int nNullValue) const {
  if (fieldIsNull(nField)) return nNullValue;
  // atoi takes the leading number and drops the rest: "12ab" gives 12, and text without a number
  // gives 0.
  return std::atoi(fieldValue(nField));
}

int CppSQLite3Table::getIntField(const char* szField, int nNullValue) const {
  return getIntField(fieldIndex(szField), nNullValue);
}

double CppSQLite3Table::getFloatField(int nField, double fNullValue) const {
  if (fieldIsNull(nField)) return fNullValue;
  return std::atof(fieldValue(nField));
}

double CppSQLite3Table::getFloatField(const char* szField, double fNullValue) const {
  return getFloatField(fieldIndex(szField), fNullValue);
}

const char* CppSQLite3Table::getStringField(int nField, const char* szNullValue) const {
  if (fieldIsNull(nField)) return szNullValue;
  // The pointer leads into the array, so it is valid only until the results are freed.
  return fieldValue(nField);
}

const char* CppSQLite3Table::getStringField(const char* szField, const char* szNullValue) const {
  return getStringField(fieldIndex(szField), szNullValue);
}

// SQL NULL is held as a null pointer, which keeps it apart from an empty string.
bool CppSQLite3Table::fieldIsNull(int nField) const { return fieldValue(nField) == nullptr; }

bool CppSQLite3Table::fieldIsNull(const char* szField) const {
  return fieldIsNull(fieldIndex(szField));
}

// Rows count from 0, without the line of names. If mnRows is 0, even row 0 is refused.
void CppSQLite3Table::setRow(int nRow) {
  checkResults();
  if (nRow < 0 || nRow > mnRows - 1)
    throw CppSQLite3Exception(CPPSQLITE_ERROR, "Invalid row index requested");
  mnCurrentRow = nRow;
}
