/*
 * Declares a read-only result with a movable current row, from which the getters take a column by
 * number or by name.
 */
#pragma once

// A whole result held in memory (sqlite3_get_table). Copying or assigning
// hands the results over, like the cursor.
class CppSQLite3Table {
 public:
  CppSQLite3Table();
  CppSQLite3Table(const CppSQLite3Table& rTable);
  CppSQLite3Table(char** paszResults, int nRows, int nCols);
  CppSQLite3Table& operator=(const CppSQLite3Table& rTable);
  virtual ~CppSQLite3Table();

  int numFields() const;
  int numRows() const;
  const char* fieldName(int nCol) const;
  const char* fieldValue(int nField) const;
  const char* fieldValue(const char* szField) const;
  int getIntField(int nField, int nNullValue = 0) const;
  int getIntField(const char* szField, int nNullValue = 0) const;
  double getFloatField(int nField, double fNullValue = 0.0) const;
  double getFloatField(const char* szField, double fNullValue = 0.0) const;
  // The fallback replaces SQL NULL only; a stored empty string comes back as itself.
  const char* getStringField(int nField, const char* szNullValue = "") const;
  const char* getStringField(const char* szField, const char* szNullValue = "") const;
  bool fieldIsNull(int nField) const;
  bool fieldIsNull(const char* szField) const;
  void setRow(int nRow);
  // Frees the results before the object ends.
  void finalize();

 private:
  void checkResults() const;
  int fieldIndex(const char* szField) const;

  int mnCols;
  int mnRows;
  int mnCurrentRow;
  // Holds (mnRows + 1) * mnCols strings, as the column names take the first line. It is mutable so
  // that a copy can null it in a const source.
  mutable char** mpaszResults;
};
