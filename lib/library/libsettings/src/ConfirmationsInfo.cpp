/*
 * Caches one application's confirmation answers in memory and writes changes through to their
 * table. The operations call ReadFromDB first, which fills the list once and then returns early
 * through m_loaded. A save changes the database before the list, so a failed write leaves the list
 * unchanged.
 */
#include "ConfirmationsInfo.h"

#include <algorithm>

#include "SettingsNames.h"
#include "SettsSql.h"
#include "SharedSettsDB.h"

void ConfirmationsInfo::ReadFromDB() {
  if (!m_db) return;
  auto guard = m_db->Guard();
  if (m_loaded) return;
  // A read that broke off may have left rows behind; without clearing, the retry would add them
  // twice.
  m_list.items.clear();
  CppSQLite3Query query;
  if (!m_db->ExecAndReturnQuery(settsql::SelectWhere(sdb::TConfirmations, settsql::Equals(sdb::IDApp, m_IDApp)),
                                query))
    return;
  try {
    for (; !query.eof(); query.nextRow()) {
      ConfirmationInfo info;
      info.Target = m_db->GetStringFieldUsingQuery(query, sdb::TConfirmations, sdb::Target, "");
      info.IDConfirmation = m_db->GetIntFieldUsingQuery(query, sdb::IDConfirmation, 0);
      info.Type = m_db->GetIntFieldUsingQuery(query, sdb::Type, 0);
      m_list.items.push_back(info);
    }
  } catch (const CppSQLite3Exception&) {
    // A step that fails ends the read quietly: what was read stays, unloaded.
    return;
  }
  m_loaded = true;
}

int ConfirmationsInfo::SaveConfirmation(ConfirmationInfo& info) {
  if (!m_db) return -1;
  auto guard = m_db->Guard();
  ReadFromDB();
  const std::vector<std::string> columns = {sdb::IDApp, sdb::Target, sdb::Type};
  const std::vector<std::string> values = {IntToStr(m_IDApp), info.Target, IntToStr(info.Type)};
  auto& items = m_list.items;
  // The earliest entry matching by key or by target is the one updated. A new entry still has key
  // -1 and is thus normally found by its target.
  const auto it = std::find_if(items.begin(), items.end(), [&](const ConfirmationInfo& c) {
    return c.IDConfirmation == info.IDConfirmation || c.Target == info.Target;
  });
  if (it != items.end()) {
    if (!m_db->UpdateTable(sdb::TConfirmations, columns, values,
                           settsql::Equals(sdb::IDConfirmation, it->IDConfirmation)))
      return -1;
    // The entry keeps its own key, which is returned; the caller's info isn't changed on this
    // path.
    it->Set(info.Target, info.Type);
    return it->IDConfirmation;
  }
  if (!m_db->InsertIntoTable(sdb::TConfirmations, columns, values)) return -1;
  // The new key is set before the copy goes into the list, so the caller's object and the cached
  // entry both carry it.
  info.IDConfirmation = m_db->LastRowId();
  m_list.items.push_back(info);
  return info.IDConfirmation;
}

bool ConfirmationsInfo::DeleteConfirmation(int key) {
  if (!m_db) return false;
  auto guard = m_db->Guard();
  ReadFromDB();
  return m_list.Delete(*m_db, sdb::TConfirmations, sdb::IDConfirmation, key);
}

// Hands out the cached list itself: edits made through it don't reach the database, and a later
// save may move its elements.
std::vector<ConfirmationInfo>& ConfirmationsInfo::GetConfirmations() {
  ReadFromDB();
  return m_list.items;
}

// Returns a copy; an unknown target gives a default entry, recognizable by its key of -1.
ConfirmationInfo ConfirmationsInfo::GetConfirmationByTarget(const std::string& target) {
  if (!m_db) return ConfirmationInfo();
  auto guard = m_db->Guard();
  ReadFromDB();
  const auto& items = m_list.items;
  const auto it =
      std::find_if(items.begin(), items.end(), [&](const ConfirmationInfo& c) { return c.Target == target; });
  return it == items.end() ? ConfirmationInfo() : *it;
}
