/*
 * Holds the text types in a map by TypeIndex, loaded from the whole table on first use and
 * refilled by ReloadDB. Lookups hand out copies. Writing has two routes: a whole map replaces the
 * cache and is stored in one transaction, while a list is merged into the cache and stored record
 * by record. Both end in WriteTypeInfoToDB, which finds the row by TypeIndex.
 */
#include "EditorTypesInfo.h"

#include "SettingsNames.h"
#include "SettsSql.h"
#include "SharedSettsDB.h"

void EditorTypesInfo::ReadFromDB() {
  if (!m_db) return;
  auto guard = m_db->Guard();
  if (m_loaded) return;
  m_types.clear();
  if (!m_db->ExecQuery(sdb::TEditorTypes, std::string("SELECT * FROM ") + sdb::TEditorTypes)) return;
  for (; !m_db->EndOfQuery(); m_db->NextRowQuery()) {
    EditorTypeInfo t;
    t.TypeIndex = m_db->GetIntFieldQuery(sdb::TypeIndex, 0);
    t.TypeName = m_db->GetStringFieldQuery(sdb::TypeName, "");
    t.Foreground = m_db->GetIntFieldQuery(sdb::Foreground, 0);
    t.Background = m_db->GetIntFieldQuery(sdb::Background, 0);
    t.Fontname = m_db->GetStringFieldQuery(sdb::Fontname, "");
    t.Fontsize = m_db->GetIntFieldQuery(sdb::Fontsize, 0);
    t.FontStyle = m_db->GetIntFieldQuery(sdb::FontStyle, 0);
    t.LetterCase = m_db->GetIntFieldQuery(sdb::LetterCase, 0);
    t.IDLang = m_db->GetIntFieldQuery(sdb::IDLang, 0);
    // If two rows share a TypeIndex, the one read last stays.
    m_types[t.TypeIndex] = t;
  }
  m_db->FinalizeQuery();
  m_loaded = true;
}

bool EditorTypesInfo::ReloadDB() {
  if (!m_db) return false;
  auto guard = m_db->Guard();
  // ReadFromDB would return early with the flag set. It stays false if the query fails, and so
  // gives the result.
  m_loaded = false;
  ReadFromDB();
  return m_loaded;
}

std::map<int, EditorTypeInfo> EditorTypesInfo::GetEditorTypesInfoMap() {
  if (!m_db) return m_types;
  auto guard = m_db->Guard();
  ReadFromDB();
  return m_types;
}

bool EditorTypesInfo::SetEditorTypesInfoMap(const std::map<int, EditorTypeInfo>& types) {
  if (!m_db) return false;
  auto guard = m_db->Guard();
  m_types = types;
  return WriteToDB();
}

// Takes no guard and opens no transaction itself; WriteToDB provides both, SetEditorTypeInfoList
// only the guard. The values must stand in the order of the columns.
bool EditorTypesInfo::WriteTypeInfoToDB(const EditorTypeInfo& t) {
  if (!m_db) return false;
  // Type rows belong to no application.
  return m_db->UpdateTable(sdb::TEditorTypes,
                           {sdb::IDApp, sdb::TypeIndex, sdb::TypeName, sdb::Foreground, sdb::Background,
                            sdb::Fontname, sdb::Fontsize, sdb::FontStyle, sdb::LetterCase, sdb::IDLang},
                           {"-1", IntToStr(t.TypeIndex), t.TypeName, IntToStr(t.Foreground),
                            IntToStr(t.Background), t.Fontname, IntToStr(t.Fontsize), IntToStr(t.FontStyle),
                            IntToStr(t.LetterCase), IntToStr(t.IDLang)},
                           settsql::Equals(sdb::TypeIndex, t.TypeIndex));
}

bool EditorTypesInfo::WriteToDB() {
  if (!m_db) return false;
  auto guard = m_db->Guard();
  // Nothing to write counts as success. Setting an empty map thus clears the cache and leaves the
  // rows in place.
  if (m_types.empty()) return true;
  if (!m_db->BeginTransaction()) return false;
  bool ok = true;
  // ok in the loop condition stops the writing at the first failed row.
  for (auto it = m_types.begin(); ok && it != m_types.end(); ++it) ok = WriteTypeInfoToDB(it->second);
  if (ok && m_db->CommitTransaction()) return true;
  m_db->RollbackTransaction();
  return false;
}

bool EditorTypesInfo::GetEditorTypeInfo(int typeIndex, EditorTypeInfo& out) {
  if (!m_db) return false;
  auto guard = m_db->Guard();
  ReadFromDB();
  const auto it = m_types.find(typeIndex);
  if (it == m_types.end()) return false;
  // out changes only on a hit, whereas GetEditorTypeInfoByLang empties its list before it looks.
  out = it->second;
  return true;
}

bool EditorTypesInfo::GetEditorTypeInfoByLang(int idLang, std::vector<EditorTypeInfo>& out) {
  out.clear();
  if (!m_db) return false;
  auto guard = m_db->Guard();
  ReadFromDB();
  // The map is ordered, so the result is in rising TypeIndex: types 7 and 3 of one language come
  // out as 3, 7.
  for (const auto& [index, t] : m_types)
    if (t.IDLang == idLang) out.push_back(t);
  return !out.empty();
}

// Types not in the list keep their cached entries. With no transaction around the loop, a failed
// update does not undo the ones before it.
void EditorTypesInfo::SetEditorTypeInfoList(const std::vector<EditorTypeInfo>& list) {
  if (!m_db) return;
  auto guard = m_db->Guard();
  for (const auto& t : list) {
    m_types[t.TypeIndex] = t;
    WriteTypeInfoToDB(t);
  }
}
