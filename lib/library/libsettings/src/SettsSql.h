#pragma once

#include <string>

class SharedSettsDB;

// SQL texts the table classes share; names are quoted as identifiers.
namespace settsql {

// "column"=value
std::string Equals(const char* column, int value);
// "a"=x AND "b"=y
std::string Equals(const char* a, int x, const char* b, int y);
// SELECT * FROM "table" WHERE <condition>
std::string SelectWhere(const char* table, const std::string& condition);
// DELETE FROM "table" WHERE <condition>
bool DeleteWhere(SharedSettsDB& db, const char* table, const std::string& condition);

}  // namespace settsql
