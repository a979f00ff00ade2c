// The settings library against peers, both sides in one run, ratios printed
// at the end:
//   - the sqlite3 shell running the statements our code ran (recorded from
//     SQLite's own statement trace in a first, untimed run) on copies of the
//     same files, its start-up with an empty script subtracted: a fresh
//     profile's Init, an upgrade of 10,000 rows, 1,000 program setting
//     changes, a 500-record server list, one language's keywords (a quick
//     run: 1,000 rows and 100 changes);
//   - the Blowfish CFB cipher over 16 MiB against python3-cryptography;
//   - one Encrypt or DeEncrypt of a 16-byte text against one operation of
//     `openssl speed -evp bf-cfb -bytes 16`.
// Cipher times are CPU times on both sides (openssl speed reports CPU
// time), the file work is wall time. A fresh profile's Init also copies the
// seed (written and synced); the shell gets that copy made beforehand.
//
// Run: <build>/bin/settings_vs_peers (Release, -DGF_BUILD_BENCH=ON); the
// usual --benchmark_* options apply.
#include <algorithm>
#include <array>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <boost/filesystem.hpp>

#include "bench_files.h"
#include "ExtraSettings.h"
#include "Krypto/BlowFish.h"
#include "Krypto/Encrypter2.h"
#include "LanguagesKeywords.h"
#include "ServersInfo.h"
#include "peer_ratios.h"
#include "settings_support.h"

namespace {

namespace fs = boost::filesystem;
using gf::bench::BenchSettingsHelper;
using gf::bench::ProgramRun;
using gf::bench::RecordedFile;
using gf::bench::RunProgramTimed;
using gf::bench::StatementRecorder;
using Clock = std::chrono::steady_clock;

const char* const kApp = "Glintforge";
const char* const kAppVersion = "1.0";
const char* const kDbName = "SharedSettings.qfs";
const char* const kShell = "/usr/bin/sqlite3";
const char* const kSettingName = "BenchNote";
constexpr int kKeptServers = 250;
constexpr int kNewServers = 250;
constexpr int kLanguage = 900;
constexpr size_t kCipherBytes = 16u << 20;
// 56 bytes: all that Blowfish takes.
const std::string kCipherKey = "Qx7#pL2v!Rk9@Zm4$Tn8%Wb3^Yc6&Hd1*Jf5(Gs0)Ue2-Io7+Ap9=Lk4";

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Each change is a synced write on both sides: a quick smoke run makes a
// tenth of them, and upgrades a tenth of the rows.
int SettingChanges() { return gf::bench::Quick() ? 100 : 1000; }
int UpgradeRows() { return gf::bench::Quick() ? 1000 : 10000; }

// 10000 -> "10,000", as the rows are named.
std::string Grouped(int n) {
  std::string digits = std::to_string(n);
  for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(static_cast<size_t>(at), ",");
  return digits;
}

fs::path ShareDir() {
  return fs::canonical("/proc/self/exe").parent_path().parent_path() / "share" / "glintforge";
}

[[noreturn]] void Fail(const std::string& what) { throw std::runtime_error(what); }

// Runs SQL on a file with the shell; setting up fixtures only.
void ShellSetUp(const fs::path& db, const fs::path& work, const std::string& sql) {
  const fs::path script = work / "setup.sql";
  gf::bench::WriteBytes(script.string(), ".bail on\n" + sql);
  const ProgramRun run = RunProgramTimed({kShell, "-batch", "-init", "/dev/null", db.string()}, script.string());
  if (!run.exitedCleanly || !run.errors.empty()) Fail("setting up " + db.string() + ": " + run.errors);
}

void InitProfile(BenchSettingsHelper& helper, const fs::path& db, const fs::path& seed) {
  if (!helper.Init(kApp, kAppVersion, db.string(), seed.string()))
    Fail("Init of " + db.string() + ": " + helper.GetLastError());
}

template <class T>
T* Table(BenchSettingsHelper& helper) {
  T* table = nullptr;
  if (!helper.GetInfo(table) || !table) Fail("no table object");
  return table;
}

ServerInfo MakeServer(int n, const std::string& note) {
  ServerInfo server;
  server.ServerName = "Server " + std::to_string(n);
  server.Url = "ftp://127.0.0.1/site" + std::to_string(n);
  server.ServerUser = "user" + std::to_string(n);
  server.ServerPass = "secret-" + note + "-" + std::to_string(n);
  server.remoteDir = "/www/site" + std::to_string(n);
  server.comment = "Server " + std::to_string(n) + " " + note;
  return server;
}

// One timed operation, set up (untimed) in a folder of its own.
class TimedRun {
 public:
  virtual ~TimedRun() = default;
  virtual bool Run() = 0;
};

// Init of a profile: a fresh one (no file yet) or one to be upgraded.
class InitRun : public TimedRun {
 public:
  InitRun(fs::path db, fs::path seed) : db_(std::move(db)), seed_(std::move(seed)) {}
  bool Run() override { return helper_.Init(kApp, kAppVersion, db_.string(), seed_.string()); }

 private:
  fs::path db_;
  fs::path seed_;
  BenchSettingsHelper helper_;
};

// Changes of one program setting, each its own write.
class SettingChangesRun : public TimedRun {
 public:
  SettingChangesRun(const fs::path& db, const fs::path& seed) {
    InitProfile(helper_, db, seed);
    extra_ = Table<ExtraSettings>(helper_);
    extra_->GetProgramSettingAsString(kSettingName, "");  // loads the cache
  }
  bool Run() override {
    const int changes = SettingChanges();
    for (int i = 0; i < changes; ++i)
      if (!extra_->SetProgramSetting(kSettingName, "value " + std::to_string(i), DT_STRING)) return false;
    return true;
  }

 private:
  BenchSettingsHelper helper_;
  ExtraSettings* extra_ = nullptr;
};

// 250 stored servers changed and 250 new ones, written as one list.
class ServerListRun : public TimedRun {
 public:
  ServerListRun(const fs::path& db, const fs::path& seed) {
    InitProfile(helper_, db, seed);
    servers_ = Table<ServersInfo>(helper_);
    list_ = servers_->GetServerList(true);
    if (list_.size() != static_cast<size_t>(kKeptServers)) Fail("the server fixture is not as made");
    for (auto& server : list_) {
      server.comment += " (changed)";
      server.ServerPass += "-changed";
    }
    for (int i = 0; i < kNewServers; ++i) list_.push_back(MakeServer(kKeptServers + i + 1, "new"));
  }
  bool Run() override { return servers_->SetServerList(list_); }

 private:
  BenchSettingsHelper helper_;
  ServersInfo* servers_ = nullptr;
  std::vector<ServerInfo> list_;
};

// One language's keyword sets and auto-completion, loaded afresh.
class KeywordsRun : public TimedRun {
 public:
  KeywordsRun(const fs::path& db, const fs::path& seed) {
    InitProfile(helper_, db, seed);
    keywords_ = Table<LanguagesKeywords>(helper_);
  }
  bool Run() override {
    const LanguageKeywords* language = keywords_->GetLanguageKeywords(kLanguage);
    return language && language->IsLoaded();
  }

 private:
  BenchSettingsHelper helper_;
  LanguagesKeywords* keywords_ = nullptr;
};

struct Scenario {
  std::string name;
  double target;
  int runs;
  // Makes the run in an empty folder (copying what it starts from there).
  std::function<std::unique_ptr<TimedRun>(const fs::path& folder)> make;
  // What a file that the run itself creates in its folder starts as for
  // the shell (Init copies the seed before its first statement).
  fs::path createdFrom;
};

// The shell running one scenario's recorded statements on fresh copies of
// the files they ran on.
class ShellPeer {
 public:
  struct File {
    fs::path initial;
    fs::path copy;
    fs::path script;
    bool readOnly;
    size_t statements;
  };

  ShellPeer(const std::vector<RecordedFile>& recorded, const fs::path& snapshot, const fs::path& runFolder,
            const fs::path& createdFrom, const fs::path& work) {
    fs::create_directories(work);
    for (size_t i = 0; i < recorded.size(); ++i) {
      const RecordedFile& file = recorded[i];
      if (file.statements.empty()) continue;
      File peer;
      peer.initial = InitialOf(file.path, snapshot, runFolder, createdFrom);
      peer.copy = work / ("db" + std::to_string(i) + ".qfs");
      peer.script = work / ("script" + std::to_string(i) + ".sql");
      peer.readOnly = file.readOnly;
      peer.statements = file.statements.size();
      gf::bench::WriteBytes(peer.script.string(), gf::bench::ShellScript(file.statements));
      files_.push_back(peer);
    }
    if (files_.empty()) Fail("no statement was recorded");
  }

  // Wall time of the shell processes less their start-up (the same shell on
  // the same copy with an empty script, just before: the median of three,
  // as one start-up slowed by the machine once made the difference negative);
  // no value (and the shell's words in error) when a statement failed.
  std::optional<double> RunOnce(const fs::path& emptyScript, std::string& error) const {
    double total = 0;
    for (const auto& file : files_) {
      gf::bench::CopyFile(fs::path(file.initial).string(), fs::path(file.copy).string());
      std::vector<std::string> argv = {kShell, "-batch", "-init", "/dev/null"};
      if (file.readOnly) argv.push_back("-readonly");
      argv.push_back(file.copy.string());
      std::array<double, 3> startups{};
      for (double& startup : startups) startup = RunProgramTimed(argv, emptyScript.string()).seconds;
      std::sort(startups.begin(), startups.end());
      const double startup = startups[1];
      const ProgramRun run = RunProgramTimed(argv, file.script.string());
      if (!run.exitedCleanly || !run.errors.empty()) {
        error = run.errors.substr(0, 300);
        return std::nullopt;
      }
      total += run.seconds - startup;
    }
    return total;
  }

  std::string Describe() const {
    std::string text;
    for (const auto& file : files_)
      text += (text.empty() ? "" : ", ") + std::to_string(file.statements) + " statements on " +
              file.initial.filename().string() + (file.readOnly ? " (read-only)" : "");
    return text;
  }

 private:
  static fs::path InitialOf(const fs::path& path, const fs::path& snapshot, const fs::path& runFolder,
                            const fs::path& createdFrom) {
    const std::string text = path.string();
    const std::string folder = runFolder.string() + "/";
    if (text.compare(0, folder.size(), folder) != 0) return path;  // outside: never written here
    const fs::path before = snapshot / text.substr(folder.size());
    return fs::exists(before) ? before : createdFrom;
  }

  std::vector<File> files_;
};

// Folders of the benchmark, removed at the end.
class Workspace {
 public:
  Workspace() {
    root_ = fs::canonical(fs::temp_directory_path()) / fs::unique_path("gf-bench-settings-%%%%-%%%%");
    fs::create_directories(root_);
  }
  ~Workspace() {
    boost::system::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  Workspace(const Workspace&) = delete;
  Workspace& operator=(const Workspace&) = delete;

  fs::path Folder(const std::string& name) const {
    const fs::path folder = root_ / name;
    fs::create_directories(folder);
    return folder;
  }
  // A new empty folder for one run.
  fs::path RunFolder() { return Folder("runs/" + std::to_string(++runs_)); }

 private:
  fs::path root_;
  int runs_ = 0;
};

void CopyFolder(const fs::path& from, const fs::path& to) {
  fs::create_directories(to);
  for (const auto& entry : fs::directory_iterator(from))
    gf::bench::CopyFile(fs::path(entry.path()).string(), fs::path(to / entry.path().filename()).string());
}

// --- fixtures ----------------------------------------------------------------

struct Fixtures {
  fs::path seed;          // the built seed
  fs::path bigSeed;       // the seed with UpgradeRows() snippet rows
  fs::path oldProfile;    // a profile of version 1.0.9 lacking a column and half the rows
  fs::path settingsProfile;
  fs::path serversProfile;
  fs::path keywordsProfile;
};

std::string SequenceInsert(int count, const std::string& insert) {
  return "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i+1 FROM n WHERE i<" + std::to_string(count - 1) +
         ") " + insert + ";\n";
}

Fixtures MakeFixtures(Workspace& space) {
  Fixtures f;
  f.seed = ShareDir() / kDbName;
  if (!fs::exists(f.seed)) Fail("no built seed at " + f.seed.string());
  const fs::path dir = space.Folder("fixtures");

  f.bigSeed = dir / "seed-big.qfs";
  gf::bench::CopyFile(fs::path(f.seed).string(), fs::path(f.bigSeed).string());
  ShellSetUp(f.bigSeed, dir,
             "BEGIN;\n" +
                 SequenceInsert(UpgradeRows(),
                                "INSERT INTO TSnippets(IDSnippet,IDLang,Label,Description,Value) SELECT i+1, 1, "
                                "'Snippet '||i, 'What snippet '||i||' is for', '<a class=\"button\" "
                                "href=\"page'||i||'.html\">Item '||i||'</a>' FROM n") +
                 "COMMIT;\n");

  // A registered profile made from a seed; more is done to it through the
  // helper or, once the helper is closed, through the shell.
  const auto profile = [&](const std::string& name, const fs::path& seed, BenchSettingsHelper& helper) {
    const fs::path db = space.Folder("fixtures/" + name) / kDbName;
    InitProfile(helper, db, seed);
    return db;
  };
  {
    BenchSettingsHelper helper;
    f.oldProfile = profile("old", f.bigSeed, helper);
    helper.Done();
    ShellSetUp(f.oldProfile, dir,
               "DELETE FROM TSnippets WHERE IDSnippet > " + std::to_string(UpgradeRows() / 2) +
                   ";\nALTER TABLE TSnippets DROP COLUMN Description;\n"
                   "UPDATE TGlobalSettings SET GlobalValue='1.0.9' WHERE GlobalName='DataBaseVersion';\n");
  }
  {
    BenchSettingsHelper helper;
    f.settingsProfile = profile("settings", f.seed, helper);
    if (!Table<ExtraSettings>(helper)->SetProgramSetting(kSettingName, "start", DT_STRING))
      Fail("cannot store the program setting");
  }
  {
    BenchSettingsHelper helper;
    f.serversProfile = profile("servers", f.seed, helper);
    std::vector<ServerInfo> list;
    for (int i = 1; i <= kKeptServers; ++i) list.push_back(MakeServer(i, "kept"));
    if (!Table<ServersInfo>(helper)->SetServerList(list)) Fail("cannot store the server fixture");
  }
  {
    BenchSettingsHelper helper;
    f.keywordsProfile = profile("keywords", f.seed, helper);
    helper.Done();
    const std::string lang = std::to_string(kLanguage);
    // 5 sets of 1,000 words, 200 tags with 5 parameters each, 2 values per parameter.
    ShellSetUp(f.keywordsProfile, dir,
               "BEGIN;\n" +
                   SequenceInsert(5, "INSERT INTO TEditorKeywords(IDKey,IDLang,KeyIndex) SELECT 9000+i, " + lang +
                                         ", i FROM n") +
                   SequenceInsert(5000, "INSERT INTO TEditorKeywordsValues(IDKey,Value) SELECT 9000+i%5, "
                                        "'keyword'||i FROM n") +
                   SequenceInsert(200, "INSERT INTO TEditorAutoKeywords(IDAutoKey,IDLang,AutoKeyValue,SelfClosed) "
                                       "SELECT 9000+i, " + lang + ", 'tag'||i, i%7=0 FROM n") +
                   SequenceInsert(1000, "INSERT INTO TEditorAutoParameters(IDAutoParam,IDLang,IDAutoKey,Value) "
                                        "SELECT 9000+i, " + lang + ", 9000+i/5, 'attr'||(i%5) FROM n") +
                   SequenceInsert(2000, "INSERT INTO TEditorAutoValues(IDLang,IDAutoKey,IDParam,Value) SELECT " +
                                            lang + ", 9000+i/10, 9000+i/2, 'value'||i FROM n") +
                   "COMMIT;\n");
  }
  return f;
}

std::vector<Scenario> MakeScenarios(const Fixtures& f) {
  const auto copyOf = [](const fs::path& profile, const fs::path& folder) {
    const fs::path db = folder / kDbName;
    gf::bench::CopyFile(fs::path(profile).string(), fs::path(db).string());
    return db;
  };
  return {
      {"fresh-profile Init", 2.0, 20,
       [f](const fs::path& folder) { return std::make_unique<InitRun>(folder / kDbName, f.seed); }, f.seed},
      {"Init upgrading " + Grouped(UpgradeRows()) + " rows", 2.0, 5,
       [f, copyOf](const fs::path& folder) {
         return std::make_unique<InitRun>(copyOf(f.oldProfile, folder), f.bigSeed);
       },
       f.seed},
      {Grouped(SettingChanges()) + " SetProgramSetting changes", 1.3, 3,
       [f, copyOf](const fs::path& folder) {
         return std::make_unique<SettingChangesRun>(copyOf(f.settingsProfile, folder), f.seed);
       },
       f.seed},
      {"SetServerList of 500 (250 updated, 250 new)", 2.0, 5,
       [f, copyOf](const fs::path& folder) {
         return std::make_unique<ServerListRun>(copyOf(f.serversProfile, folder), f.seed);
       },
       f.seed},
      // Reads only: every run works on the one file, as the shell does.
      {"GetLanguageKeywords (5,000 + 200 + 1,000 + 2,000 rows)", 1.5, 20,
       [f](const fs::path&) { return std::make_unique<KeywordsRun>(f.keywordsProfile, f.seed); }, f.seed},
  };
}

// --- the benchmarks ----------------------------------------------------------

// A loaded machine makes single runs noisy: each run is a repetition and
// the median of them counts.
void OneRunPerRepetition(benchmark::internal::Benchmark* b, int runs) {
  b->UseManualTime()->Iterations(1)->Repetitions(runs)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
}

void RegisterOurs(const Scenario& scenario, Workspace& space) {
  auto* b = benchmark::RegisterBenchmark(("ours/" + scenario.name).c_str(),
                               [&scenario, &space](benchmark::State& state) {
                                 for (auto _ : state) {
                                   const fs::path folder = space.RunFolder();
                                   auto run = scenario.make(folder);
                                   const auto start = Clock::now();
                                   const bool ok = run->Run();
                                   state.SetIterationTime(Seconds(Clock::now() - start));
                                   run.reset();
                                   fs::remove_all(folder);
                                   if (!ok) {
                                     state.SkipWithError("the operation failed");
                                     break;
                                   }
                                 }
                               });
  OneRunPerRepetition(b, gf::bench::Runs(scenario.runs));
}

void RegisterShell(const Scenario& scenario, const ShellPeer& peer, const fs::path& emptyScript) {
  auto* b = benchmark::RegisterBenchmark(("sqlite3/" + scenario.name).c_str(),
                               [&peer, &emptyScript](benchmark::State& state) {
                                 for (auto _ : state) {
                                   std::string error;
                                   const auto seconds = peer.RunOnce(emptyScript, error);
                                   if (!seconds) {
                                     state.SkipWithError(("the shell failed: " + error).c_str());
                                     break;
                                   }
                                   state.SetIterationTime(std::max(*seconds, 1e-9));
                                 }
                               });
  OneRunPerRepetition(b, gf::bench::Runs(scenario.runs));
}

// One untimed run with the statement trace on, the files as they were just
// before the timed operation kept for the shell.
ShellPeer RecordScenario(const Scenario& scenario, Workspace& space, StatementRecorder& recorder,
                         const std::string& label) {
  const fs::path folder = space.RunFolder();
  const fs::path snapshot = space.Folder("peer/" + label + "/before");
  auto run = scenario.make(folder);
  CopyFolder(folder, snapshot);
  recorder.Start();
  const bool ok = run->Run();
  recorder.Stop();
  run.reset();
  if (!ok) Fail("the recording run of \"" + scenario.name + "\" failed");
  ShellPeer peer(recorder.Files(), snapshot, folder, scenario.createdFrom, space.Folder("peer/" + label + "/work"));
  fs::remove_all(folder);
  return peer;
}

fs::path EmptyScript(Workspace& space) {
  const fs::path empty = space.Folder("peer") / "empty.sql";
  gf::bench::WriteBytes(empty.string(), "");
  return empty;
}

// --- cipher --------------------------------------------------------------------

std::vector<unsigned char> CipherInput() {
  std::vector<unsigned char> data(kCipherBytes);
  uint32_t x = 2463534242u;
  for (auto& byte : data) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    byte = static_cast<unsigned char>(x);
  }
  return data;
}

const unsigned char* KeyBytes() { return reinterpret_cast<const unsigned char*>(kCipherKey.data()); }

void RegisterCipher(const std::vector<unsigned char>& input) {
  benchmark::RegisterBenchmark("ours/CBlowFish CFB 16 MiB", [&input](benchmark::State& state) {
    const CBlowFish cipher(KeyBytes(), kCipherKey.size());
    std::vector<unsigned char> out(input.size());
    for (auto _ : state) {
      cipher.Encrypt(input.data(), out.data(), input.size(), CBlowFish::CFB);
      benchmark::DoNotOptimize(out.data());
    }
  })->Unit(benchmark::kMillisecond)->Repetitions(gf::bench::Runs(5))->ReportAggregatesOnly(true);
  benchmark::RegisterBenchmark("ours/Encrypt 16-byte text", [](benchmark::State& state) {
    const CEncrypter2 cipher(KeyBytes(), kCipherKey.size());
    const std::string text = "0123456789abcdef";
    for (auto _ : state) benchmark::DoNotOptimize(cipher.Encrypt(text));
  })->Repetitions(gf::bench::Runs(5))->ReportAggregatesOnly(true);
  benchmark::RegisterBenchmark("ours/DeEncrypt 16-byte text", [](benchmark::State& state) {
    const CEncrypter2 cipher(KeyBytes(), kCipherKey.size());
    const std::string text = "0123456789abcdef";
    const std::string stored = cipher.Encrypt(text);
    if (cipher.DeEncrypt(stored) != text) {
      state.SkipWithError("DeEncrypt does not give the text back");
      return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(cipher.DeEncrypt(stored));
  })->Repetitions(gf::bench::Runs(5))->ReportAggregatesOnly(true);
}

const char* const kPythonCfb = R"(import sys, time, warnings
warnings.simplefilter("ignore")
from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes
key, data_path, out_path, runs = bytes.fromhex(sys.argv[1]), sys.argv[2], sys.argv[3], int(sys.argv[4])
data = open(data_path, "rb").read()
times = []
for _ in range(runs):
    start = time.process_time()
    encryptor = Cipher(algorithms.Blowfish(key), modes.CFB(bytes(8))).encryptor()
    out = encryptor.update(data) + encryptor.finalize()
    times.append(time.process_time() - start)
open(out_path, "wb").write(out)
print(sorted(times)[len(times) // 2])
)";

std::string Hex(const std::string& bytes) {
  static const char* const kDigits = "0123456789abcdef";
  std::string hex;
  for (unsigned char c : bytes) {
    hex += kDigits[c >> 4];
    hex += kDigits[c & 15];
  }
  return hex;
}

// python3-cryptography's CPU seconds for the same 16 MiB; its cipher text
// must equal ours.
std::optional<double> PythonCfb(const std::vector<unsigned char>& input, Workspace& space) {
  const fs::path dir = space.Folder("python");
  const fs::path data = dir / "input.bin", out = dir / "python.bin", time = dir / "time.txt";
  gf::bench::WriteBytes(data.string(), std::string(input.begin(), input.end()));
  const ProgramRun run = RunProgramTimed(
      {"/usr/bin/python3", "-c", kPythonCfb, Hex(kCipherKey), data.string(), out.string(), "5"}, "", time.string());
  if (!run.exitedCleanly) {
    std::fprintf(stderr, "python3-cryptography failed: %s\n", run.errors.c_str());
    return std::nullopt;
  }
  std::vector<unsigned char> ours(input.size());
  CBlowFish(KeyBytes(), kCipherKey.size()).Encrypt(input.data(), ours.data(), input.size(), CBlowFish::CFB);
  if (gf::bench::ReadBytes(out.string()) != std::string(ours.begin(), ours.end())) {
    std::fprintf(stderr, "python3-cryptography's cipher text differs from ours\n");
    return std::nullopt;
  }
  return std::atof(gf::bench::ReadBytes(time.string()).c_str());
}

// CPU seconds of one 16-byte operation in `openssl speed` (its "+F" line
// gives bytes per second).
std::optional<double> OpensslSpeedOp(Workspace& space) {
  const fs::path out = space.Folder("openssl") / "speed.txt";
  const ProgramRun run = RunProgramTimed({"/usr/bin/openssl", "speed", "-provider", "legacy", "-provider", "default",
                                          "-evp", "bf-cfb", "-bytes", "16", "-seconds",
                                          gf::bench::Quick() ? "1" : "3", "-mr"},
                                         "", out.string());
  const std::string text = gf::bench::ReadBytes(out.string());
  const auto at = text.find("+F:");
  if (!run.exitedCleanly || at == std::string::npos) {
    std::fprintf(stderr, "openssl speed failed: %s\n", run.errors.c_str());
    return std::nullopt;
  }
  const auto rate = text.rfind(':', text.find('\n', at));
  const double bytesPerSecond = std::atof(text.c_str() + rate + 1);
  if (bytesPerSecond <= 0) return std::nullopt;
  return 16.0 / bytesPerSecond;
}

int Main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
  Workspace space;
  const Fixtures fixtures = MakeFixtures(space);
  const std::vector<Scenario> scenarios = MakeScenarios(fixtures);

  std::vector<ShellPeer> peers;
  {
    StatementRecorder recorder;
    for (size_t i = 0; i < scenarios.size(); ++i)
      peers.push_back(RecordScenario(scenarios[i], space, recorder, std::to_string(i)));
  }
  const fs::path emptyScript = EmptyScript(space);
  std::printf("The sqlite3 shell runs what our code ran (its start-up with an empty script subtracted):\n");
  for (size_t i = 0; i < scenarios.size(); ++i) {
    std::printf("  %s: %s\n", scenarios[i].name.c_str(), peers[i].Describe().c_str());
    RegisterOurs(scenarios[i], space);
    RegisterShell(scenarios[i], peers[i], emptyScript);
  }
  const std::vector<unsigned char> input = CipherInput();
  RegisterCipher(input);

  gf::bench::RecordingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const auto python = PythonCfb(input, space);
  const auto openssl = OpensslSpeedOp(space);

  std::printf("\nRatios (ours / peer):\n");
  for (const auto& scenario : scenarios)
    gf::bench::PrintRatio(scenario.name + " vs sqlite3", reporter.Real("ours/" + scenario.name),
                          reporter.Real("sqlite3/" + scenario.name), scenario.target);
  gf::bench::PrintRatio("CBlowFish CFB 16 MiB vs python3-cryptography (CPU)",
                        reporter.Cpu("ours/CBlowFish CFB 16 MiB"), python, 1.2);
  gf::bench::PrintRatio("Encrypt 16-byte text vs openssl speed bf-cfb 16 (CPU)",
                        reporter.Cpu("ours/Encrypt 16-byte text"), openssl, 4.0);
  gf::bench::PrintRatio("DeEncrypt 16-byte text vs openssl speed bf-cfb 16 (CPU)",
                        reporter.Cpu("ours/DeEncrypt 16-byte text"), openssl, 4.0);
  benchmark::Shutdown();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "C.UTF-8");
  try {
    return Main(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "settings_vs_peers: %s\n", e.what());
    return 1;
  }
}
