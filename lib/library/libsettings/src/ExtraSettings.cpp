#include "ExtraSettings.h"

#include <algorithm>
#include <sstream>

#include "SettingsNames.h"

namespace {

const std::vector<std::string> kColumns = {sdb::IDApp, sdb::ESName, sdb::ESValue, sdb::ESFormat};

}  // namespace

void ExtraSettings::ReadFromDB() {
  if (!m_db) return;
  auto guard = m_db->Guard();
  if (m_loaded) return;
  CppSQLite3Buffer sql;
  sql.format("SELECT * FROM \"%w\" WHERE \"%w\"=%d", sdb::TExtraSettings, sdb::IDApp, m_IDApp);
  if (!m_db->ExecQuery(sdb::TExtraSettings, static_cast<const char*>(sql))) return;
  // Names that left the table meanwhile stay cached.
  for (; !m_db->EndOfQuery(); m_db->NextRowQuery()) {
    SProgramData data;
    data.value = m_db->GetStringFieldQuery(sdb::ESValue, "");
    data.format = m_db->GetIntFieldQuery(sdb::ESFormat, 0);
    data.IDExtraSettings = m_db->GetIntFieldQuery(sdb::IDExtraSettings, 0);
    m_settings[m_db->GetStringFieldQuery(sdb::ESName, "")] = data;
  }
  m_db->FinalizeQuery();
  m_loaded = true;
}

bool ExtraSettings::ReloadDB() {
  if (!m_db) return false;
  auto guard = m_db->Guard();
  m_loaded = false;
  ReadFromDB();
  return m_loaded;
}

std::map<std::string, SProgramData>& ExtraSettings::GetProgramSettings() {
  ReadFromDB();
  return m_settings;
}

bool ExtraSettings::SetProgramSetting(const std::string& name, const std::string& value,
                                      EDataType type) {
  if (!m_db) return false;
  auto guard = m_db->Guard();
  ReadFromDB();
  // Not skipped when the cache already holds the value: another copy of the
  // program may have changed the row since, and this choice is the newer.
  const int key = WriteSetting(name, value, type);
  // A row that was not stored is not cached: the cache keeps what is stored.
  if (key == -1) return false;
  m_settings[name] = SProgramData{value, type, key};
  return true;
}

int ExtraSettings::WriteSetting(const std::string& name, const std::string& value, EDataType type) {
  // By name under the write lock, not by the key read at start: another
  // process may have added the name or removed its row since, and the
  // name must keep one row with the value written last.
  if (!m_db->BeginImmediateTransaction()) return -1;
  CppSQLite3Buffer named;
  named.format("\"%w\"=%d AND \"%w\"=%Q", sdb::IDApp, m_IDApp, sdb::ESName, name.c_str());
  const StoredRows stored = ReadStoredRows(static_cast<const char*>(named), value, type);
  int key = stored.newestKey;
  bool ok = stored.read;
  if (ok && key == 0) {
    key = InsertSettingInDb(name, value, type);
    ok = key != -1;
  } else if (ok && !stored.holdValue) {
    ok = UpdateWhere(static_cast<const char*>(named), name, value, type);
  }
  if (ok && m_db->CommitTransaction()) return key;
  m_db->RollbackTransaction();
  return -1;
}

ExtraSettings::StoredRows ExtraSettings::ReadStoredRows(const char* condition,
                                                        const std::string& value,
                                                        EDataType type) {
  // Through the table, so that a registered value column compares deciphered.
  CppSQLite3Buffer sql;
  sql.format("SELECT \"%w\", \"%w\", \"%w\" FROM \"%w\" WHERE %s", sdb::IDExtraSettings,
             sdb::ESValue, sdb::ESFormat, sdb::TExtraSettings, condition);
  StoredRows stored;
  stored.read = m_db->ExecQuery(sdb::TExtraSettings, static_cast<const char*>(sql));
  for (; stored.read && !m_db->EndOfQuery(); m_db->NextRowQuery()) {
    stored.newestKey = std::max(stored.newestKey, m_db->GetIntFieldQuery(sdb::IDExtraSettings, 0));
    stored.holdValue = stored.holdValue && m_db->GetStringFieldQuery(sdb::ESValue, "") == value &&
                       m_db->GetIntFieldQuery(sdb::ESFormat, -1) == type;
  }
  m_db->FinalizeQuery();
  return stored;
}

bool ExtraSettings::SetProgramSetting(const std::string& name, int value) {
  return SetProgramSetting(name, IntToStr(value), DT_INTEGER);
}

int ExtraSettings::GetProgramSettingAsInt(const std::string& name, int defaultValue) {
  if (!m_db) return defaultValue;
  auto guard = m_db->Guard();
  ReadFromDB();
  const auto it = m_settings.find(name);
  if (it == m_settings.end() || it->second.format != DT_INTEGER) return defaultValue;
  // As a stream reads a number: blanks skipped, sign and digits, the rest ignored.
  std::istringstream in(it->second.value);
  int number = 0;
  if (!(in >> number)) return defaultValue;
  return number;
}

std::string ExtraSettings::GetProgramSettingAsString(const std::string& name,
                                                     const std::string& defaultValue) {
  if (!m_db) return defaultValue;
  auto guard = m_db->Guard();
  ReadFromDB();
  const auto it = m_settings.find(name);
  if (it == m_settings.end() || it->second.format != DT_STRING) return defaultValue;
  return it->second.value;
}

int ExtraSettings::InsertSettingInDb(const std::string& name, const std::string& value,
                                     EDataType type) {
  if (!m_db) return -1;
  auto guard = m_db->Guard();
  if (!m_db->InsertIntoTable(sdb::TExtraSettings, kColumns,
                             {IntToStr(m_IDApp), name, value, IntToStr(type)}))
    return -1;
  return m_db->LastRowId();
}

bool ExtraSettings::UpdateSettingInDb(int key, const std::string& name, const std::string& value,
                                      EDataType type) {
  if (!m_db) return false;
  CppSQLite3Buffer condition;
  condition.format("\"%w\"=%d", sdb::IDExtraSettings, key);
  return UpdateWhere(static_cast<const char*>(condition), name, value, type);
}

bool ExtraSettings::UpdateWhere(const char* condition, const std::string& name,
                                const std::string& value, EDataType type) {
  return m_db->UpdateTable(sdb::TExtraSettings, kColumns,
                           {IntToStr(m_IDApp), name, value, IntToStr(type)}, condition);
}
