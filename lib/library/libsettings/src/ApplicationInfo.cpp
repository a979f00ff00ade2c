/*
 * Loads and stores one application's settings row, found by the application's name. An Init
 * overload picks the database, either opened and owned here or borrowed from the caller, and has
 * to come before the other calls. ReadAppInfo fills the members once, with m_read barring repeats
 * until RefreshAppInfo clears it. UpdateAppInfo reads first too, since an IDApp still at -1 means
 * no row was found and turns the write into an insert.
 */
#include "ApplicationInfo.h"

#include <vector>

#include "SettingsNames.h"
#include "SharedSettsDB.h"

ApplicationInfo::ApplicationInfo() = default;
ApplicationInfo::~ApplicationInfo() = default;

// The new database is kept only once it has opened, so a failed call leaves the members as they
// were.
bool ApplicationInfo::Init(const std::string& appName, const std::string& dbPath) {
  auto db = std::make_unique<SharedSettsDB>();
  if (!db->Init(dbPath)) return false;
  m_ownedDb = std::move(db);
  m_db = m_ownedDb.get();
  m_appName = appName;
  return true;
}

bool ApplicationInfo::Init(const std::string& appName, SharedSettsDB* db) {
  m_ownedDb.reset();
  m_db = db;
  m_appName = appName;
  if (!m_db) return false;
  CppSQLite3Buffer buf;
  buf.format("SELECT COUNT(*) FROM sqlite_master WHERE type='table' AND name=%Q",
             sdb::TApplications);
  return m_db->ExecScalar(static_cast<const char*>(buf), 0) > 0;
}

void ApplicationInfo::RefreshAppInfo() {
  m_read = false;
  ReadAppInfo();
}

void ApplicationInfo::ReadAppInfo() {
  if (m_read || !m_db) return;
  auto guard = m_db->Guard();
  CppSQLite3Buffer buf;
  buf.format("SELECT * FROM \"%w\" WHERE \"%w\"=%Q", sdb::TApplications, sdb::AppName,
             m_appName.c_str());
  // A failed query leaves m_read false, so the next call tries again.
  if (!m_db->ExecQuery(sdb::TApplications, static_cast<const char*>(buf))) return;
  // The first row returned is kept and the ids of the others are collected: rows 3, 7 and 9, in
  // that order, keep 3 and delete 7 and 9.
  std::vector<int> duplicates;
  if (!m_db->EndOfQuery()) {
    IDApp = m_db->GetIntFieldQuery(sdb::IDApp, 0);
    m_usesCommonEditor = m_db->GetIntFieldQuery(sdb::UsesCommonEditor, 0) != 0;
    m_usesCommonServers = m_db->GetIntFieldQuery(sdb::UsesCommonServers, 0) != 0;
    m_usesCommonProxies = m_db->GetIntFieldQuery(sdb::UsesCommonProxies, 0) != 0;
    m_usesCommonTemplates = m_db->GetIntFieldQuery(sdb::UsesCommonTemplates, 0) != 0;
    AppVersion = m_db->GetStringFieldQuery(sdb::AppVersion, "");
    m_db->NextRowQuery();
  }
  while (!m_db->EndOfQuery()) {
    duplicates.push_back(m_db->GetIntFieldQuery(sdb::IDApp, 0));
    m_db->NextRowQuery();
  }
  // The cursor is closed before the table changes under it.
  m_db->FinalizeQuery();
  for (int id : duplicates) {
    buf.format("DELETE FROM \"%w\" WHERE \"%w\"=%d", sdb::TApplications, sdb::IDApp, id);
    m_db->ExecDML(static_cast<const char*>(buf));
  }
  m_read = true;
}

bool ApplicationInfo::UpdateAppInfo(const std::string& version, int editor, int servers,
                                    int proxies, int templates) {
  if (!m_db) return false;
  // Four default flags add up to 4 and ask for no column change, so with a known row and version
  // the database isn't touched.
  if (version == AppVersion && IDApp != -1 && editor + servers + proxies + templates == 4)
    return true;
  // ReadAppInfo takes the guard again while this one is held, so the guard has to be re-entrant.
  auto guard = m_db->Guard();
  ReadAppInfo();
  bool ok;
  if (IDApp == -1) {
    ok = m_db->InsertIntoTable(
        sdb::TApplications,
        {sdb::AppName, sdb::UsesCommonEditor, sdb::UsesCommonServers, sdb::UsesCommonProxies,
         sdb::UsesCommonTemplates, sdb::AppVersion},
        {m_appName, IntToStr(editor), IntToStr(servers), IntToStr(proxies), IntToStr(templates),
         version});
    if (ok) IDApp = m_db->LastRowId();
  } else {
    std::vector<std::string> fields = {sdb::AppVersion};
    std::vector<std::string> values = {version};
    const std::pair<const char*, int> flags[] = {{sdb::UsesCommonEditor, editor},
                                                 {sdb::UsesCommonServers, servers},
                                                 {sdb::UsesCommonProxies, proxies},
                                                 {sdb::UsesCommonTemplates, templates}};
    for (const auto& [column, flag] : flags) {
      // With editor 0 and the rest 1, just AppVersion and UsesCommonEditor are written. The insert
      // above stores all four flags, ones included.
      if (flag == 1) continue;
      fields.push_back(column);
      values.push_back(IntToStr(flag));
    }
    CppSQLite3Buffer buf;
    buf.format("\"%w\"=%d", sdb::IDApp, IDApp);
    ok = m_db->UpdateTable(sdb::TApplications, fields, values, static_cast<const char*>(buf));
  }
  if (ok) AppVersion = version;
  return ok;
}
