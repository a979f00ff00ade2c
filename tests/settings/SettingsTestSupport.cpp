/*
 * Gives the settings tests their outside tools: child processes that run Python scripts or SQL,
 * copies of the seed database, a helper that records its log, and a second process that locks a
 * database. Reading a file through the sqlite3 shell lets a test check what was really stored,
 * independently of the code under test. LockHolder keeps its lock for as long as the pipe to its
 * shell stays open, so closing the pipe is what frees the file.
 */
#include "SettingsTestSupport.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

namespace gf::test {

RunResult RunPython(const std::string& script, const std::string& input,
                    const std::vector<std::string>& args) {
  TempDir dir;
  WriteFileBytes(dir.file("script.py"), script);
  WriteFileBytes(dir.file("input.txt"), input);
  // After -c and the script, "python" becomes $0 and the input path $1. The shell saves $1 and
  // shifts it away, so "$@" is the script path followed by args, and no path needs quoting by
  // hand.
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

std::string Sql(const std::string& dbPath, const std::string& sql) {
  const auto r = RunSqlite(dbPath, sql);
  EXPECT_EQ(r.exitCode, 0) << sql << "\n" << r.err;
  std::string out = r.out;
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

}  // namespace gf::test

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <sstream>
#include <thread>

#include "CppSQLite3.h"
#include "TestTime.h"

namespace gf::test {

std::string SeedPath() { return std::string(GF_SHARE_DIR) + "/SharedSettings.qfs"; }

std::string CopySeed(const TempDir& dir, const std::string& name) {
  const std::string path = dir.file(name);
  WriteFileBytes(path, ReadFileBytes(SeedPath()));
  return path;
}

bool RecordingDB::Logged(const std::string& part) const {
  for (const auto& line : Log())
    if (line.find(part) != std::string::npos) return true;
  return false;
}

// The log is held by reference in the test's helper, so lines stay readable after the database
// object is gone.
class TestSettingsHelper::HelperDB : public SharedSettsDB {
 public:
  HelperDB(std::vector<std::string>& log, int busyTimeoutMs) : log_(log) {
    SetBusyTimeout(busyTimeoutMs);
  }
  void SendToLog(const std::string& text) override { log_.push_back(text); }

 private:
  std::vector<std::string>& log_;
};

std::unique_ptr<SharedSettsDB> TestSettingsHelper::CreateDataBase() {
  auto db = std::make_unique<HelperDB>(log, busyTimeoutMs_);
  // Only a borrowed pointer is kept; the caller owns the database, so the pointer is good only
  // while that owner keeps it.
  if (!madeFirst_) madeFirst_ = db.get();
  return db;
}

bool InitProfile(TestSettingsHelper& helper, const std::string& dbPath) {
  return helper.Init("Glintforge", "1.0", dbPath, SeedPath());
}

LockHolder::LockHolder(const std::string& dbPath) {
  int fds[2];
  if (pipe(fds) != 0) return;
  pid_ = fork();
  if (pid_ == 0) {
    dup2(fds[0], 0);
    close(fds[0]);
    // The child must drop its copy of the write end, or its own stdin would never reach end of
    // input and Release could not end it.
    close(fds[1]);
    const int devnull = open("/dev/null", O_WRONLY);
    dup2(devnull, 1);
    execl("/usr/bin/sqlite3", "sqlite3", "-batch", dbPath.c_str(), static_cast<char*>(nullptr));
    // Reached only if execl fails; _exit skips the exit handlers and stream buffers copied from
    // the parent.
    _exit(127);
  }
  close(fds[0]);
  stdinFd_ = fds[1];
  // The shell waits for the probes below rather than failing its BEGIN.
  const std::string sql = ".timeout 10000\nBEGIN EXCLUSIVE;\nSELECT count(*) FROM sqlite_master;\n";
  if (write(stdinFd_, sql.data(), sql.size()) != static_cast<ssize_t>(sql.size())) return;
  // Wait (bounded) until another connection finds the file locked.
  held_ = gf::test::waitUntil(
      [&] {
        // With a zero timeout a locked file fails at once with SQLITE_BUSY, which ends the wait. A
        // successful read or another error means the lock is not there yet, so polling goes on.
        try {
          CppSQLite3DB probe;
          probe.setBusyTimeout(0);
          probe.open(dbPath.c_str());
          probe.execScalar("SELECT count(*) FROM sqlite_master");
        } catch (const CppSQLite3Exception& e) {
          return e.errorCode() == SQLITE_BUSY;
        }
        return false;
      },
      std::chrono::seconds(10));
}

void LockHolder::Release() {
  if (stdinFd_ >= 0) {
    close(stdinFd_);  // end of input: the shell rolls back and exits
    stdinFd_ = -1;
  }
  if (pid_ > 0) {
    int status = 0;
    // With WNOHANG, waitpid returns 0 while the shell still runs, so any other result ends the
    // wait.
    const bool ended =
        gf::test::waitUntil([&] { return waitpid(pid_, &status, WNOHANG) != 0; }, std::chrono::seconds(5));
    if (!ended) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
    }
    // Clearing the pid makes a second call harmless, as when the destructor follows an explicit
    // Release.
    pid_ = -1;
  }
  held_ = false;
}

LockHolder::~LockHolder() { Release(); }

}  // namespace gf::test
