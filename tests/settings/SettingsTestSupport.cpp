#include "SettingsTestSupport.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <vector>

namespace gf::test {

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/gf-settings-XXXXXX";
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
  path_ = buf.data();
}

TempDir::~TempDir() {
  std::error_code ec;
  // Read-only folders made by a test must not survive it.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ec);
  for (const auto& entry : std::filesystem::recursive_directory_iterator(path_, ec)) {
    if (entry.is_directory(ec))
      std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ec);
  }
  std::filesystem::remove_all(path_, ec);
}

void WriteTextFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out) throw std::runtime_error("cannot write " + path);
}

RunResult RunPython(const std::string& script, const std::string& input,
                    const std::vector<std::string>& args) {
  TempDir dir;
  WriteTextFile(dir.file("script.py"), script);
  WriteTextFile(dir.file("input.txt"), input);
  std::vector<std::string> argv = {"/bin/sh", "-c", "f=$1; shift; exec /usr/bin/python3 -- \"$@\" < \"$f\"",
                                   "python", dir.file("input.txt"), dir.file("script.py")};
  argv.insert(argv.end(), args.begin(), args.end());
  return runProgram(argv);
}

RunResult RunSqlite(const std::string& dbPath, const std::string& sql,
                    const std::vector<std::string>& options) {
  std::vector<std::string> argv = {"/usr/bin/sqlite3", "-batch", "-bail"};
  argv.insert(argv.end(), options.begin(), options.end());
  argv.push_back(dbPath);
  argv.push_back(sql);
  return runProgram(argv);
}

}  // namespace gf::test
