/*
 * Records the SQL that SQLite runs on traced connections, turns it into shell scripts and times
 * outside programs. While a StatementRecorder lives, OnOpen is called for each new connection,
 * notes the file's mode and installs OnStatement, which passes every statement to Ran. Ran keeps
 * it only between Start and Stop, so a connection has to be opened after the recorder is made but
 * may be opened before Start. The callbacks find the recorder through one unlocked global pointer.
 */
#include "settings_support.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace gf::bench {

namespace {

// The entry point SQLite calls on opening has no context argument, so the recorder must be
// reachable from here.
StatementRecorder* activeRecorder = nullptr;

std::string FileNameOf(sqlite3* db) {
  const char* name = sqlite3_db_filename(db, "main");
  return name ? name : "";
}

int OnStatement(unsigned type, void* context, void* statement, void* text) {
  // A connection may outlive its recorder and still call back; the null and context tests drop
  // such calls.
  if (type != SQLITE_TRACE_STMT || !activeRecorder || context != activeRecorder) return 0;
  const char* unexpanded = static_cast<const char*>(text);
  // Statements of triggers come as comments; their top statement is enough.
  if (unexpanded && unexpanded[0] == '-' && unexpanded[1] == '-') return 0;
  auto* stmt = static_cast<sqlite3_stmt*>(statement);
  // Gives null when memory or SQLite's length limit does not suffice; the text with its
  // placeholders is then recorded instead. The result belongs to the caller, and sqlite3_free
  // accepts null.
  char* expanded = sqlite3_expanded_sql(stmt);
  activeRecorder->Ran(FileNameOf(sqlite3_db_handle(stmt)), expanded ? expanded : unexpanded);
  sqlite3_free(expanded);
  return 0;
}

int OnOpen(sqlite3* db, char**, const sqlite3_api_routines*) {
  if (!activeRecorder) return SQLITE_OK;
  activeRecorder->Opened(FileNameOf(db), sqlite3_db_readonly(db, "main") == 1);
  sqlite3_trace_v2(db, SQLITE_TRACE_STMT, OnStatement, activeRecorder);
  return SQLITE_OK;
}

// SQLite takes the entry point as a function without parameters.
void (*const kOnOpenEntry)(void) = reinterpret_cast<void (*)(void)>(&OnOpen);

// ShellScript adds its own ";\n", so "SELECT 1; \n" is cut to "SELECT 1" and ends in one
// semicolon.
std::string TrimmedStatement(std::string sql) {
  while (!sql.empty() && (sql.back() == ';' || sql.back() == ' ' || sql.back() == '\n' ||
                          sql.back() == '\t' || sql.back() == '\r'))
    sql.pop_back();
  return sql;
}

}  // namespace

StatementRecorder::StatementRecorder() {
  // Throwing before anything is registered leaves the first recorder working, as no destructor
  // runs for this one.
  if (activeRecorder) throw std::logic_error("one statement recorder at a time");
  activeRecorder = this;
  sqlite3_auto_extension(kOnOpenEntry);
}

StatementRecorder::~StatementRecorder() {
  sqlite3_cancel_auto_extension(kOnOpenEntry);
  activeRecorder = nullptr;
}

void StatementRecorder::Start() {
  // readOnly_ is kept, because connections opened before Start noted their mode there.
  files_.clear();
  recording_ = true;
}

void StatementRecorder::Stop() { recording_ = false; }

std::vector<RecordedFile> StatementRecorder::Files() const { return files_; }

// The list is searched in order to keep files by first use. The reference holds only until the
// next file is added.
RecordedFile& StatementRecorder::FileOf(const std::string& path) {
  for (auto& file : files_)
    if (file.path == path) return file;
  files_.push_back(RecordedFile{path, false, {}});
  return files_.back();
}

void StatementRecorder::Opened(const std::string& path, bool readOnly) { readOnly_[path] = readOnly; }

void StatementRecorder::Ran(const std::string& path, const std::string& sql) {
  if (!recording_) return;
  RecordedFile& file = FileOf(path);
  file.readOnly = readOnly_[path];
  file.statements.push_back(sql);
}

std::string ShellScript(const std::vector<std::string>& statements) {
  std::string script;
  for (const auto& statement : statements) script += TrimmedStatement(statement) + ";\n";
  return script;
}

ProgramRun RunProgramTimed(const std::vector<std::string>& argv, const std::string& inputPath,
                           const std::string& outputPath) {
  char errorsPath[] = "/tmp/gf-bench-errors-XXXXXX";
  const int errorsFd = ::mkstemp(errorsPath);
  if (errorsFd < 0) throw std::runtime_error("cannot make a temporary file");
  std::vector<char*> args;
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  const std::string input = inputPath.empty() ? "/dev/null" : inputPath;
  const std::string output = outputPath.empty() ? "/dev/null" : outputPath;

  ProgramRun run;
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int in = ::open(input.c_str(), O_RDONLY);
    const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Any exit code but 0 makes exitedCleanly false, so a file that cannot be opened (126) and a
    // program that cannot be started (127) both count as failed runs.
    if (in < 0 || out < 0) ::_exit(126);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(errorsFd, 2);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  int status = 0;
  if (pid > 0) ::waitpid(pid, &status, 0);
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.exitedCleanly = pid > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  ::close(errorsFd);
  // Read only after the child has ended, so its error output is complete, and before the file is
  // unlinked.
  run.errors = ReadBytes(errorsPath);
  ::unlink(errorsPath);
  if (pid < 0) run.errors = "fork failed";
  return run;
}

std::string ReadBytes(const std::string& path) {
  // A file that cannot be opened reads as an empty string, so callers cannot tell it from an empty
  // file.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  if (!out) throw std::runtime_error("cannot write " + path);
}

}  // namespace gf::bench
