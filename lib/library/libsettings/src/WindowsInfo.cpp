/*
 * Caches this application's window positions by window identifier and writes changes through to
 * the tWindows table. Every operation loads the rows on first use; the cached IDWin then names the
 * row to update or delete.
 */
#include "WindowsInfo.h"

#include "SettingsNames.h"
#include "SettsSql.h"
#include "SharedSettsDB.h"

void WindowsInfo::ReadFromDB() {
  if (!m_db) return;
  auto guard = m_db->Guard();
  if (m_loaded) return;
  // Reached only until a read succeeds; a failed query leaves m_loaded false and the next call
  // starts again from an empty map.
  m_windows.clear();
  if (!m_db->ExecQuery(sdb::tWindows, settsql::SelectWhere(sdb::tWindows, settsql::Equals(sdb::IDApp, m_IDApp))))
    return;
  for (; !m_db->EndOfQuery(); m_db->NextRowQuery()) {
    WindowInfo info;
    info.IDWin = m_db->GetIntFieldQuery(sdb::IDWin, 0);
    info.Set(m_db->GetIntFieldQuery(sdb::wxID, 0), m_db->GetIntFieldQuery(sdb::topPos, 0),
             m_db->GetIntFieldQuery(sdb::leftPos, 0), m_db->GetIntFieldQuery(sdb::width, 0),
             m_db->GetIntFieldQuery(sdb::height, 0));
    // If two rows share a window identifier, the one read last replaces the other.
    m_windows[info.wxID] = info;
  }
  m_db->FinalizeQuery();
  m_loaded = true;
}

bool WindowsInfo::SaveWindowInfo(WindowInfo& info) {
  if (!m_db) return false;
  auto guard = m_db->Guard();
  ReadFromDB();
  const std::vector<std::string> columns = {sdb::IDApp, sdb::wxID, sdb::topPos, sdb::leftPos, sdb::width, sdb::height};
  const std::vector<std::string> values = {IntToStr(m_IDApp),     IntToStr(info.wxID),  IntToStr(info.topPos),
                                           IntToStr(info.leftPos), IntToStr(info.width), IntToStr(info.height)};
  const auto it = m_windows.find(info.wxID);
  if (it != m_windows.end()) {
    if (!m_db->UpdateTable(sdb::tWindows, columns, values, settsql::Equals(sdb::IDWin, it->second.IDWin)))
      return false;
    // Done only after the row was updated, so cache and table stay in step on failure. Set does
    // not touch IDWin, so the entry keeps its row key.
    it->second.Set(info.wxID, info.topPos, info.leftPos, info.width, info.height);
    return true;
  }
  if (!m_db->InsertIntoTable(sdb::tWindows, columns, values)) return false;
  info.IDWin = m_db->LastRowId();
  m_windows[info.wxID] = info;
  return true;
}

WindowInfo* WindowsInfo::GetWindowInfoByWinId(int wxId) {
  if (!m_db) return nullptr;
  auto guard = m_db->Guard();
  ReadFromDB();
  const auto it = m_windows.find(wxId);
  // Points into the map, whose entries stay in place when others are added; deleting this window
  // ends the pointer's life.
  return it == m_windows.end() ? nullptr : &it->second;
}

bool WindowsInfo::DeleteWindowInfo(int wxId) {
  if (!m_db) return false;
  auto guard = m_db->Guard();
  ReadFromDB();
  const auto it = m_windows.find(wxId);
  if (it == m_windows.end()) return false;
  // The row goes first: if that fails, the entry stays cached and the call returns false.
  if (!settsql::DeleteWhere(*m_db, sdb::tWindows, settsql::Equals(sdb::IDWin, it->second.IDWin))) return false;
  m_windows.erase(it);
  return true;
}
