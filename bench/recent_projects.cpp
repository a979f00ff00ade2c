// 1,000 x message 20103 (save a recent project) through the preferences
// controller against the sqlite3 CLI running the same statements, each in
// autocommit, on a copy of the same file. Prints both times and the ratio
// (target: at most 1.5).

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include <boost/filesystem.hpp>
#include <wx/init.h>

#include "bench_files.h"
#include "Controllers/PreferencesController.h"
#include "Dispatcher/DispatcherManager.h"
#include "Dispatcher/MessageTypes.h"
#include "Interfaces/FileSystem.h"
#include "Platform/scripted/ScriptedToolkit.h"
#include "JsonHelper.h"
#include "bench_rows.h"

namespace {

namespace fs = boost::filesystem;
using Clock = std::chrono::steady_clock;

// Both sides and the printed line use this one number, so the ratio compares equal numbers of
// saves.
const int kSaves = gf::bench::Quick() ? 100 : 1000;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// What one save runs once the list is full: insert the newest, drop the oldest.
std::string cliScript(int idApp) {
  std::string script;
  // The generated names hold no quote character, so they go into the SQL as they are. From an
  // empty list, rounds 0 to 9 delete nothing; round 10 makes the eleventh row, and the one with
  // the lowest IDProject goes.
  for (int i = 0; i < kSaves; ++i) {
    script += "INSERT INTO TRecentProjects(IDApp,ProjectName,ProjectPath) VALUES(" +
              std::to_string(idApp) + ",'p" + std::to_string(i) + "','/w/p" + std::to_string(i) +
              ".gf');\n";
    script += "DELETE FROM TRecentProjects WHERE IDProject=(SELECT min(IDProject) FROM "
              "TRecentProjects WHERE IDApp=" + std::to_string(idApp) + ") AND (SELECT count(*) "
              "FROM TRecentProjects WHERE IDApp=" + std::to_string(idApp) + ")>10;\n";
  }
  return script;
}

double runCli(const std::string& db, const std::string& scriptPath) {
  const auto start = Clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    // stdin is swapped before execl, so the shell inherits the script as its input. _exit is
    // reached only when execl fails, and skips the exit handlers and stdio buffers copied from the
    // parent.
    std::freopen(scriptPath.c_str(), "r", stdin);
    ::execl("/usr/bin/sqlite3", "sqlite3", db.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return seconds(Clock::now() - start);
}

}  // namespace

int main() {
  wxInitializer wx;
  // Both variables are set before the toolkit and FileSystem exist, so whatever reads them from
  // then on finds this run's own folder.
  const fs::path home = fs::temp_directory_path() / fs::unique_path("gf-bench-recent-%%%%-%%%%");
  ::setenv("XDG_DATA_HOME", home.string().c_str(), 1);
  ::setenv("XDG_CACHE_HOME", home.string().c_str(), 1);

  gf::platform::ScriptedToolkit toolkit;
  DispatcherManager router;
  FileSystem files(toolkit, &router);
  router.AttachReceiver(eInterfaceFileSystem, &files);
  const std::string db = FileSystem::PathForId(ePathSharedSettingsDb);
  double ours = 0;
  {
    PreferencesController prefs(&router);
    router.AttachReceiver(eControllerPreferences, &prefs);
    std::string text;
    router.RouteMessage(eControllerPreferences, eMsgPrefsInitSettings, text);
    // Copied after the settings message and before the first save, so the shell starts from the
    // file as our side finds it.
    gf::bench::CopyFile(fs::path(db).string(), fs::path(db + ".copy").string());
    const auto start = Clock::now();
    for (int i = 0; i < kSaves; ++i) {
      Json::Value project(Json::objectValue);
      project["filename"] = "p" + std::to_string(i);
      project["path"] = "/w/p" + std::to_string(i) + ".gf";
      text = JsonHelper::WriteJsonToString(project);
      router.RouteMessage(eControllerPreferences, eMsgPrefsSaveRecentProject, text);
    }
    ours = seconds(Clock::now() - start);
    // Detached while prefs is still alive: the router was given its address, and the end of the
    // block destroys it.
    router.DeAttachReceiver(eControllerPreferences);
  }

  const std::string scriptPath = (home / "script.sql").string();
  // The temporary stream closes at the end of the statement, so the script is complete before the
  // shell opens it.
  std::ofstream(scriptPath) << cliScript(1);
  const std::string emptyPath = (home / "empty.sql").string();
  std::ofstream(emptyPath) << "";
  // Measures what starting and ending the shell costs. With 0.01 s here and 0.91 s for the full
  // script, the saves count as 0.90 s.
  const double startup = runCli(db + ".copy", emptyPath);
  const double cli = runCli(db + ".copy", scriptPath) - startup;

  std::printf("20103 x %d: %.3f s; sqlite3 CLI: %.3f s (start-up %.3f s subtracted); ratio %.2f"
              " (target 1.5) %s\n",
              kSaves, ours, cli, startup, ours / cli, gf::bench::Verdict(ours / cli, 1.5));
  gf::bench::Row("recent projects (20103)", "sqlite3 CLI", ours / cli, 1.5);
  boost::system::error_code ignored;
  fs::remove_all(home, ignored);
  return 0;
}
