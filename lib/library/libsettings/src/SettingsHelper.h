#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ApplicationInfo.h"
#include "ISettingsFileSystem.h"
#include "SettsBase.h"
#include "SharedSettsDB.h"

// One column as "PRAGMA table_info" reports it.
struct SFieldInfo {
  std::string name;
  std::string type;
  bool notNull = false;
  std::string defaultValue;  // SQL text of the default, "" when none
  bool primaryKey = false;
};

// Positive when first is the newer version: segments compared as numbers
// (1.0.9 < 1.0.10), "" lowest, a prefix below the longer version.
int CompareDatabaseVersions(const std::string& first, const std::string& second);
bool CopyTable(SharedSettsDB* seed, SharedSettsDB* user, const std::string& table);
bool TableExists(SharedSettsDB* db, const std::string& table);
bool RecordExists(SharedSettsDB* db, const std::string& table, const std::string& keyColumn,
                  int key);
bool AddFieldToTable(SharedSettsDB* db, const std::string& table, const SFieldInfo& field);
std::string StdMakeLower(const std::string& text);

// How GetInfo makes a table object; a class that needs constructor arguments
// specialises it.
template <class T>
struct SettsFactory {
  static std::unique_ptr<T> Create() { return std::make_unique<T>(); }
};

// Brings the shared settings file into a usable state for one application
// (seed copy, schema upgrade, registration) and hands out one table object
// per class, all on its database.
class SettingsHelper {
 public:
  static constexpr const char* kDatabaseVersion = "1.0.10";

  SettingsHelper();
  virtual ~SettingsHelper();
  SettingsHelper(const SettingsHelper&) = delete;
  SettingsHelper& operator=(const SettingsHelper&) = delete;

  bool Init(const std::string& appName, const std::string& appVersion, const std::string& dbPath,
            const std::string& seedPath);
  // The cached object of T's settings type; the helper owns it. Safe from
  // any thread.
  template <class T>
  bool GetInfo(T*& out);
  void Done();
  std::string GetLastError() const;
  bool Clear() const;
  int GetIDApp() const { return m_IDApp; }

  bool UpdateTableStructure(const std::string& seedPath);
  bool UpgradeDB(const std::string& seedPath);
  bool GetTablesList(SharedSettsDB* db, std::vector<std::string>& tables);
  bool GetFieldsList(SharedSettsDB* db, const std::string& table, std::vector<SFieldInfo>& fields);
  bool UpgradeTable(SharedSettsDB* seed, SharedSettsDB* user, const std::string& table);
  bool CleanDB();

 protected:
  virtual bool UpdateApplicationData() = 0;
  virtual std::unique_ptr<SharedSettsDB> CreateDataBase();

 private:
  bool PrepareFile(const std::string& dbPath, const std::string& seedPath);
  bool Register();
  bool UpgradeFromSeed(const std::string& seedPath, bool setTexts);
  void SetLastError(const std::string& text);
  void ReleaseAll();

  std::string m_storedDbVersion;
  std::string m_storedAppVersion;
  std::unique_ptr<SharedSettsDB> m_db;
  std::unique_ptr<ApplicationInfo> m_app;
  bool m_initialised = false;
  std::string m_lastError;
  int m_IDApp = -1;
  std::map<int, std::unique_ptr<SettsBase>> m_cache;
  std::unique_ptr<ISettingsFileSystem> m_fs;
  mutable std::mutex m_cacheMutex;
};

template <class T>
bool SettingsHelper::GetInfo(T*& out) {
  std::lock_guard<std::mutex> lock(m_cacheMutex);
  if (!m_initialised) return false;
  auto& slot = m_cache[T::GetSettingsType()];
  if (!slot) {
    std::unique_ptr<T> made = SettsFactory<T>::Create();
    made->OpenDB(m_db.get(), m_IDApp);
    slot = std::move(made);
  }
  out = static_cast<T*>(slot.get());
  return true;
}
