#pragma once

#include <string>

#include "ChildProcess.h"

namespace gf::test {

// A private folder under the system's temporary folder, removed with
// everything in it when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

void WriteTextFile(const std::string& path, const std::string& text);

// Debian's python3 (with python3-cryptography) running a script on the input.
RunResult RunPython(const std::string& script, const std::string& input,
                    const std::vector<std::string>& args = {});

// The sqlite3 command-line shell running SQL against a file; "-readonly"
// and other options go before the file.
RunResult RunSqlite(const std::string& dbPath, const std::string& sql,
                    const std::vector<std::string>& options = {});

}  // namespace gf::test
