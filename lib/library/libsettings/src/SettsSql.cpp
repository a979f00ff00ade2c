/*
 * Builds conditions and places them in statements as ready SQL: only names get %w quoting, so a
 * condition must arrive already escaped.
 */
#include "SettsSql.h"

#include "SharedSettsDB.h"

namespace settsql {

std::string Equals(const char* column, int value) {
  // Must live until the return value is built: format returns a pointer into this buffer, which
  // std::string copies.
  CppSQLite3Buffer buf;
  return buf.format("\"%w\"=%d", column, value);
}

std::string Equals(const char* a, int x, const char* b, int y) {
  return Equals(a, x) + " AND " + Equals(b, y);
}

std::string SelectWhere(const char* table, const std::string& condition) {
  CppSQLite3Buffer buf;
  return buf.format("SELECT * FROM \"%w\" WHERE %s", table, condition.c_str());
}

bool DeleteWhere(SharedSettsDB& db, const char* table, const std::string& condition) {
  CppSQLite3Buffer buf;
  return db.ExecDML(buf.format("DELETE FROM \"%w\" WHERE %s", table, condition.c_str()));
}

}  // namespace settsql
