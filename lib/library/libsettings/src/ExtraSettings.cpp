#include "ExtraSettings.h"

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
  const auto it = m_settings.find(name);
  if (it != m_settings.end()) {
    SProgramData& cached = it->second;
    if (cached.value == value && cached.format == type) return true;
    if (!UpdateSettingInDb(cached.IDExtraSettings, name, value, type)) return false;
    cached.value = value;
    cached.format = type;
    return true;
  }
  const int key = InsertSettingInDb(name, value, type);
  // A row that was not stored is not cached: the next set inserts again.
  if (key == -1) return false;
  m_settings[name] = SProgramData{value, type, key};
  return true;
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
  return m_db->UpdateTable(sdb::TExtraSettings, kColumns,
                           {IntToStr(m_IDApp), name, value, IntToStr(type)},
                           static_cast<const char*>(condition));
}
