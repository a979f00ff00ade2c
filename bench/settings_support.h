#pragma once

// Pieces of the settings benchmark: the statements SQLite ran for our code,
// the sqlite3 shell running them again, and programs timed from outside.

#include <map>
#include <string>
#include <vector>

#include "SettingsHelper.h"

namespace gf::bench {

// The settings helper as an application that needs no data migration.
class BenchSettingsHelper : public SettingsHelper {
 public:
  ~BenchSettingsHelper() override { Done(); }

 protected:
  bool UpdateApplicationData() override { return true; }
};

// Statements run on one database file, as SQLite saw them (bound values
// written in), in their order.
struct RecordedFile {
  std::string path;
  bool readOnly = false;
  std::vector<std::string> statements;
};

// Records, between Start and Stop, every statement that connections opened
// during its life run (SQLite's statement trace, hooked into each connection
// as it opens). Connections opened before or after it are not traced at
// all, so timed runs pay nothing for it. One recorder at a time, on one
// thread.
class StatementRecorder {
 public:
  StatementRecorder();
  ~StatementRecorder();
  StatementRecorder(const StatementRecorder&) = delete;
  StatementRecorder& operator=(const StatementRecorder&) = delete;

  void Start();
  void Stop();
  // Per file, in the order the files were first used.
  std::vector<RecordedFile> Files() const;

  // For SQLite's callbacks.
  void Opened(const std::string& path, bool readOnly);
  void Ran(const std::string& path, const std::string& sql);

 private:
  RecordedFile& FileOf(const std::string& path);

  bool recording_ = false;
  std::map<std::string, bool> readOnly_;
  std::vector<RecordedFile> files_;
};

// The statements as a script for the sqlite3 shell.
std::string ShellScript(const std::vector<std::string>& statements);

// A program started with an argument vector, its wall time from start to
// exit. Input from a file ("" for none), output to a file ("" discards it),
// the error output kept.
struct ProgramRun {
  double seconds = 0;
  bool exitedCleanly = false;  // exit status 0
  std::string errors;
};
ProgramRun RunProgramTimed(const std::vector<std::string>& argv, const std::string& inputPath,
                           const std::string& outputPath = {});

std::string ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::string& bytes);

}  // namespace gf::bench
