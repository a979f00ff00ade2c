/*
 * Loads the helper entries of an editor language on first request and keeps them in one map per
 * language, keyed by Identifier. GetHelpers fills that cache, while HasHelpers can answer without
 * loading anything.
 */
#include "HelpersInfo.h"

#include "SettingsNames.h"
#include "SettsSql.h"
#include "SharedSettsDB.h"

void HelpersInfo::ReadFromDB(int idLang) {
  if (!m_db) return;
  auto guard = m_db->Guard();
  auto& helpers = m_helpers[idLang];
  helpers.clear();
  if (!m_db->ExecQuery(sdb::THelpers, settsql::SelectWhere(sdb::THelpers, settsql::Equals(sdb::IDLang, idLang))))
    return;
  for (; !m_db->EndOfQuery(); m_db->NextRowQuery()) {
    HelperInfo info;
    info.IDHelper = m_db->GetIntFieldQuery(sdb::IDHelper, 0);
    info.Identifier = m_db->GetIntFieldQuery(sdb::Identifier, 0);
    info.Label = m_db->GetStringFieldQuery(sdb::Label, "");
    info.Description = m_db->GetStringFieldQuery(sdb::Description, "");
    info.IDLang = idLang;
    // If two rows share an Identifier, the one read last stays.
    helpers[info.Identifier] = info;
  }
  m_db->FinalizeQuery();
}

bool HelpersInfo::GetHelpers(int idLang, std::map<int, HelperInfo>& helpers) {
  if (!m_db) return false;
  auto guard = m_db->Guard();
  // Tests for the map entry, not its content, so a language found to have no helpers is not
  // queried again.
  if (!m_helpers.count(idLang)) ReadFromDB(idLang);
  helpers = m_helpers[idLang];
  return !helpers.empty();
}

bool HelpersInfo::HasHelpers(int idLang) {
  if (!m_db) return false;
  auto guard = m_db->Guard();
  const auto it = m_helpers.find(idLang);
  if (it != m_helpers.end() && !it->second.empty()) return true;
  // Counts in the database instead of loading the rows; %w escapes the table name as a quoted
  // identifier.
  CppSQLite3Buffer sql;
  sql.format("SELECT COUNT(*) FROM \"%w\" WHERE %s", sdb::THelpers, settsql::Equals(sdb::IDLang, idLang).c_str());
  return m_db->ExecScalar(static_cast<const char*>(sql), 0) > 0;
}
