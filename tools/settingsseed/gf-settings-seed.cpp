// Builds the seed settings database from its SQL text:
//   gf-settings-seed <SharedSettings.sql> <output SharedSettings.qfs>
// The file is written beside the output under a temporary name and renamed
// over it once complete, so a build never ships half a seed.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "CppSQLite3.h"

namespace {

bool ReadText(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream out;
  out << in.rdbuf();
  text = out.str();
  return !in.bad();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: gf-settings-seed SQL-FILE OUTPUT\n");
    return 2;
  }
  const std::string output = argv[2];
  std::string sql;
  if (!ReadText(argv[1], sql)) {
    std::fprintf(stderr, "gf-settings-seed: cannot read %s\n", argv[1]);
    return 1;
  }
  const std::string temp = output + ".building";
  ::unlink(temp.c_str());
  try {
    CppSQLite3DB db;
    db.open(temp.c_str());
    // The application opens the seed read-only: a WAL file could not be read that way.
    db.execDML("PRAGMA journal_mode=DELETE;");
    db.execDML(("BEGIN;" + sql + "\nCOMMIT;").c_str());
    db.close();
  } catch (const CppSQLite3Exception& e) {
    std::fprintf(stderr, "gf-settings-seed: %s\n", e.errorMessage());
    ::unlink(temp.c_str());
    return 1;
  }
  if (::chmod(temp.c_str(), 0644) != 0 || ::rename(temp.c_str(), output.c_str()) != 0) {
    std::perror("gf-settings-seed");
    ::unlink(temp.c_str());
    return 1;
  }
  return 0;
}
