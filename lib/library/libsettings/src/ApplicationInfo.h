#pragma once

#include <memory>
#include <string>

class SharedSettsDB;

// This application's row of TApplications: its name, version and whether it
// uses the shared editor settings, servers, proxies and templates.
class ApplicationInfo {
 public:
  ApplicationInfo();
  ~ApplicationInfo();
  ApplicationInfo(const ApplicationInfo&) = delete;
  ApplicationInfo& operator=(const ApplicationInfo&) = delete;

  // Opens a database of its own.
  bool Init(const std::string& appName, const std::string& dbPath);
  // Works on the caller's database; false when it has no TApplications.
  bool Init(const std::string& appName, SharedSettsDB* db);

  // Reads the row once; duplicates of the name are deleted.
  void ReadAppInfo();
  // Reads the row again (another process may have written it meanwhile).
  void RefreshAppInfo();
  // Inserts or updates the row. A flag of 1 leaves its stored column alone.
  bool UpdateAppInfo(const std::string& version, int editor = 1, int servers = 1, int proxies = 1,
                     int templates = 1);

  bool UsesCommonEditor() const { return m_usesCommonEditor; }
  bool UsesCommonServers() const { return m_usesCommonServers; }
  bool UsesCommonProxies() const { return m_usesCommonProxies; }
  bool UsesCommonTemplates() const { return m_usesCommonTemplates; }
  const std::string& GetAppName() const { return m_appName; }

 // Read directly by the bootstrap.
  int IDApp = -1;
  std::string AppVersion;

 private:
  SharedSettsDB* m_db = nullptr;
  std::unique_ptr<SharedSettsDB> m_ownedDb;
  bool m_read = false;
  std::string m_appName;
  bool m_usesCommonEditor = true;
  bool m_usesCommonServers = true;
  bool m_usesCommonProxies = true;
  bool m_usesCommonTemplates = true;
};
