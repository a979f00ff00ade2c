#pragma once

#include <string>

#include "ChildProcess.h"
#include "TempFolder.h"

namespace gf::test {

// The suite's scratch folder.
class TempDir : public TempFolder {
 public:
  TempDir() : TempFolder("gf-settings") {}
};

// Debian's python3 (with python3-cryptography) running a script on the input.
RunResult RunPython(const std::string& script, const std::string& input,
                    const std::vector<std::string>& args = {});

// The sqlite3 command-line shell running SQL against a file; "-readonly"
// and other options go before the file.
RunResult RunSqlite(const std::string& dbPath, const std::string& sql,
                    const std::vector<std::string>& options = {});

// RunSqlite's output without its closing line breaks; a failure fails the test.
std::string Sql(const std::string& dbPath, const std::string& sql);

}  // namespace gf::test

#include <memory>
#include <mutex>
#include <vector>

#include "SettingsHelper.h"
#include "SharedSettsDB.h"

namespace gf::test {

// The seed database the build produced.
std::string SeedPath();
// A copy of the seed at dir/name, as a fresh profile would start from.
std::string CopySeed(const TempDir& dir, const std::string& name = "SharedSettings.qfs");

// A database whose log lines are kept for the test and whose busy timeout is short.
class RecordingDB : public SharedSettsDB {
 public:
  explicit RecordingDB(int busyTimeoutMs = 2000) { SetBusyTimeout(busyTimeoutMs); }
  void SendToLog(const std::string& text) override {
    std::lock_guard<std::mutex> lock(mutex_);
    log_.push_back(text);
  }
  std::vector<std::string> Log() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return log_;
  }
  bool Logged(const std::string& part) const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> log_;
};

// The application's helper as a test sees it: counts migrations, keeps the log.
class TestSettingsHelper : public SettingsHelper {
 public:
  explicit TestSettingsHelper(int busyTimeoutMs = 2000) : busyTimeoutMs_(busyTimeoutMs) {}
  ~TestSettingsHelper() override { Done(); }
  int migrations = 0;
  // Every database the helper made (the user file's first), still alive or not.
  std::vector<std::string> log;
  SharedSettsDB* Database() { return madeFirst_; }

 protected:
  bool UpdateApplicationData() override {
    ++migrations;
    return true;
  }
  std::unique_ptr<SharedSettsDB> CreateDataBase() override;

 private:
  class HelperDB;
  int busyTimeoutMs_;
  SharedSettsDB* madeFirst_ = nullptr;
};

// Bootstraps a profile from the built seed under dir: "Glintforge" "1.0".
bool InitProfile(TestSettingsHelper& helper, const std::string& dbPath);

// A sqlite3 shell process holding an exclusive lock on a file until the
// object goes (or Release), so other connections meet a busy file.
class LockHolder {
 public:
  explicit LockHolder(const std::string& dbPath);
  ~LockHolder();
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;
  bool Held() const { return held_; }
  void Release();

 private:
  pid_t pid_ = -1;
  int stdinFd_ = -1;
  bool held_ = false;
};

}  // namespace gf::test
