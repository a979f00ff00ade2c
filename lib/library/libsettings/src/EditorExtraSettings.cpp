/*
 * Caches the extra display settings in a map of maps, by language and then by setting name. The
 * first read loads the whole table, and ReloadDB drops the loaded mark to force a new load.
 * Readers get copies, so they can go on using them after the guard is released. Changes arrive as
 * a whole map, which replaces the cache and is written out in one transaction.
 */
#include "EditorExtraSettings.h"

#include "SettingsNames.h"
#include "SettsSql.h"
#include "SharedSettsDB.h"

void EditorExtraSettings::ReadFromDB() {
  if (!m_db) return;
  auto guard = m_db->Guard();
  if (m_loaded) return;
  // Drops entries whose rows have gone since the last load. As this precedes the query, a failed
  // reload leaves the map empty.
  m_settings.clear();
  if (!m_db->ExecQuery(sdb::TEditorExtraSetts, std::string("SELECT * FROM ") + sdb::TEditorExtraSetts)) return;
  for (; !m_db->EndOfQuery(); m_db->NextRowQuery()) {
    EdExtraSett s;
    s.IDLang = m_db->GetIntFieldQuery(sdb::IDLang, 0);
    s.SettName = m_db->GetStringFieldQuery(sdb::SettName, "");
    s.DisplayName = m_db->GetStringFieldQuery(sdb::DisplayName, "");
    s.Foreground = m_db->GetIntFieldQuery(sdb::Foreground, 0);
    s.Background = m_db->GetIntFieldQuery(sdb::Background, 0);
    s.Fontname = m_db->GetStringFieldQuery(sdb::Fontname, "");
    s.Fontsize = m_db->GetIntFieldQuery(sdb::Fontsize, 0);
    s.Fontstyle = m_db->GetIntFieldQuery(sdb::Fontstyle, 0);
    m_settings[s.IDLang][s.SettName] = s;
  }
  m_db->FinalizeQuery();
  m_loaded = true;
}

void EditorExtraSettings::WriteToDB() {
  if (!m_db) return;
  auto guard = m_db->Guard();
  // An empty map has nothing to update, so no transaction is opened.
  if (m_settings.empty() || !m_db->BeginTransaction()) return;
  const std::vector<std::string> columns = {sdb::IDLang,     sdb::SettName, sdb::DisplayName, sdb::Foreground,
                                            sdb::Background, sdb::Fontname, sdb::Fontsize,    sdb::Fontstyle};
  for (const auto& [lang, byName] : m_settings) {
    for (const auto& [name, s] : byName) {
      CppSQLite3Buffer condition;
      // The name is text and needs the quoting of %Q; the language is a plain number.
      condition.format("\"%w\"=%d AND \"%w\"=%Q", sdb::IDLang, s.IDLang, sdb::SettName, s.SettName.c_str());
      m_db->UpdateTable(sdb::TEditorExtraSetts, columns,
                        {IntToStr(s.IDLang), s.SettName, s.DisplayName, IntToStr(s.Foreground),
                         IntToStr(s.Background), s.Fontname, IntToStr(s.Fontsize), IntToStr(s.Fontstyle)},
                        static_cast<const char*>(condition));
    }
  }
  // A failed commit can leave the transaction open, which would stop the next one from beginning.
  if (!m_db->CommitTransaction()) m_db->RollbackTransaction();
}

EditorExtraSettings::SettingsMap EditorExtraSettings::GetEdExtraMap() {
  if (!m_db) return m_settings;
  auto guard = m_db->Guard();
  ReadFromDB();
  return m_settings;
}

void EditorExtraSettings::SetEdExtraMap(const SettingsMap& settings) {
  if (!m_db) return;
  auto guard = m_db->Guard();
  // Entries missing from the new map leave the cache, but their rows stay in the table and return
  // with the next reload.
  m_settings = settings;
  WriteToDB();
}

bool EditorExtraSettings::GetEdExtraSett(int idLang, const std::string& name, EdExtraSett& out) {
  if (!m_db) return false;
  auto guard = m_db->Guard();
  ReadFromDB();
  // find is used because operator[] would add an empty entry for an unknown language. On a miss,
  // out is left as it was.
  const auto lang = m_settings.find(idLang);
  if (lang == m_settings.end()) return false;
  const auto it = lang->second.find(name);
  if (it == lang->second.end()) return false;
  out = it->second;
  return true;
}

bool EditorExtraSettings::ReloadDB() {
  if (!m_db) return false;
  auto guard = m_db->Guard();
  m_loaded = false;
  ReadFromDB();
  // ReadFromDB returns nothing, so the flag serves as its result.
  return m_loaded;
}
