/*
 * Keeps an application's recently used files in a list that mirrors its rows. The list is filled
 * once, in key order, and each change goes to the database before the list is touched, so a failed
 * write leaves both as they were. Remote addresses lose their credentials in RecentFile::Set,
 * which both the read and the save path go through.
 */
#include "RecentFiles.h"

#include <algorithm>

#include "SettingsNames.h"
#include "SettsSql.h"
#include "SharedSettsDB.h"

std::string WithoutCredentials(const std::string& address) {
  const size_t slashes = address.find("//");
  const size_t start = slashes == std::string::npos ? 0 : slashes + 2;
  size_t end = address.find('/', start);
  if (end == std::string::npos) end = address.size();
  // With end at 0, end - 1 would wrap around to the largest size_t and search the whole text.
  const size_t at = address.rfind('@', end == 0 ? 0 : end - 1);
  if (at == std::string::npos || at < start || at >= end) return address;
  return address.substr(0, start) + address.substr(at + 1);
}

void RecentFile::Set(const std::string& toShow, const std::string& toOpen, int isRemote) {
  ToShow = toShow;
  IsRemote = isRemote;
  // Only a positive isRemote counts as remote, so a local path with an "@" in it is kept whole.
  ToOpen = isRemote > 0 ? WithoutCredentials(toOpen) : toOpen;
}

void RecentFiles::ReadFromDB() {
  if (!m_db) return;
  auto guard = m_db->Guard();
  if (m_loaded) return;
  m_files.items.clear();
  CppSQLite3Buffer order;
  // Ascending keys put the oldest entry at the front, where DeleteOldest takes it.
  order.format(" ORDER BY \"%w\"", sdb::IDRecent);
  if (!m_db->ExecQuery(sdb::TRecentFiles,
                       settsql::SelectWhere(sdb::TRecentFiles, settsql::Equals(sdb::IDApp, m_IDApp)) +
                           static_cast<const char*>(order)))
    return;
  for (; !m_db->EndOfQuery(); m_db->NextRowQuery()) {
    RecentFile file;
    file.Set(m_db->GetStringFieldQuery(sdb::ToShow, ""), m_db->GetStringFieldQuery(sdb::ToOpen, ""),
             m_db->GetIntFieldQuery(sdb::IsRemote, 0));
    file.IDRecent = m_db->GetIntFieldQuery(sdb::IDRecent, 0);
    m_files.items.push_back(file);
  }
  m_db->FinalizeQuery();
  m_loaded = true;
}

// An update keeps the row's key, and so its place in the order, and leaves file.IDRecent alone;
// only an insert sets it. The caller's ToOpen keeps its credentials, as the stripped text goes
// into a separate record.
int RecentFiles::SaveRecentFile(RecentFile& file) {
  if (!m_db) return -1;
  auto guard = m_db->Guard();
  ReadFromDB();
  RecentFile kept;
  kept.Set(file.ToShow, file.ToOpen, file.IsRemote);
  const std::vector<std::string> columns = {sdb::IDApp, sdb::IsRemote, sdb::ToShow, sdb::ToOpen};
  const std::vector<std::string> values = {IntToStr(m_IDApp), IntToStr(kept.IsRemote), kept.ToShow, kept.ToOpen};
  auto& items = m_files.items;
  const auto it =
      std::find_if(items.begin(), items.end(), [&](const RecentFile& f) { return f.ToShow == file.ToShow; });
  if (it != items.end()) {
    if (!m_db->UpdateTable(sdb::TRecentFiles, columns, values, settsql::Equals(sdb::IDRecent, it->IDRecent)))
      return -1;
    it->Set(kept.ToShow, kept.ToOpen, kept.IsRemote);
    return it->IDRecent;
  }
  if (!m_db->InsertIntoTable(sdb::TRecentFiles, columns, values)) return -1;
  file.IDRecent = m_db->LastRowId();
  kept.IDRecent = file.IDRecent;
  m_files.items.push_back(kept);
  return file.IDRecent;
}

bool RecentFiles::DeleteRecentFile(int key) {
  if (!m_db) return false;
  auto guard = m_db->Guard();
  ReadFromDB();
  return m_files.Delete(*m_db, sdb::TRecentFiles, sdb::IDRecent, key);
}

// Hands out the live list, not a copy: a later save or delete changes what the caller sees and may
// invalidate its iterators.
std::vector<RecentFile>& RecentFiles::GetRecentFiles() {
  ReadFromDB();
  return m_files.items;
}

RecentFile RecentFiles::GetRecentFileById(int key) {
  if (!m_db) return RecentFile();
  auto guard = m_db->Guard();
  ReadFromDB();
  return m_files.CopyOf(key);
}

int RecentFiles::GetRecentFilesCount() {
  if (!m_db) return 0;
  auto guard = m_db->Guard();
  ReadFromDB();
  return static_cast<int>(m_files.items.size());
}

bool RecentFiles::DeleteOldest() {
  if (!m_db) return false;
  auto guard = m_db->Guard();
  ReadFromDB();
  return m_files.DeleteFirst(*m_db, sdb::TRecentFiles, sdb::IDRecent);
}
