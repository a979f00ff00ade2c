/*
 * Stores an application's recent projects and keeps a list of them in memory. Readers load the
 * list once and answer from it. Changes go through WriteFresh, which opens a write transaction,
 * reads the rows again, runs the change and commits. The helpers ending in Locked work inside that
 * transaction and update both the table and the list, relying on WriteFresh to undo both when a
 * step fails.
 */
#include "RecentProjects.h"

#include <algorithm>

#include "SettingsNames.h"
#include "SharedSettsDB.h"

namespace {

// Same order as RowValues. IDProject is left out, so an insert lets SQLite assign it and an update
// cannot change it.
const std::vector<std::string> kColumns = {sdb::IDApp, sdb::ProjectName, sdb::ProjectPath};

}  // namespace

void RecentProjects::ReadFromDB() {
  if (!m_db) return;
  auto guard = m_db->Guard();
  if (m_loaded) return;
  m_projects.items.clear();
  CppSQLite3Buffer sql;
  sql.format("SELECT * FROM \"%w\" WHERE \"%w\"=%d ORDER BY \"%w\"", sdb::TRecentProjects,
             sdb::IDApp, m_IDApp, sdb::IDProject);
  if (!m_db->ExecQuery(sdb::TRecentProjects, static_cast<const char*>(sql))) return;
  for (; !m_db->EndOfQuery(); m_db->NextRowQuery()) {
    RecentProject project;
    project.IDProject = m_db->GetIntFieldQuery(sdb::IDProject, 0);
    project.ProjectName = m_db->GetStringFieldQuery(sdb::ProjectName, "");
    project.ProjectPath = m_db->GetStringFieldQuery(sdb::ProjectPath, "");
    m_projects.items.push_back(project);
  }
  m_db->FinalizeQuery();
  m_loaded = true;
}

// Needs a non-null m_db and the guard held by the caller. If the transaction cannot start, the
// list and m_loaded stay untouched.
bool RecentProjects::WriteFresh(const std::function<bool()>& change) {
  // The list is read again under the write lock: another copy of the
  // program may have added or removed rows since this one read them, and
  // a change decided on an old list (the oldest, the entry with a path,
  // the count) would act on rows that are gone or miss new ones.
  if (!m_db->BeginImmediateTransaction()) return false;
  m_loaded = false;
  ReadFromDB();
  // Copied after the fresh read, so a failure goes back to what the table holds, not to the older
  // list.
  const auto stored = m_projects.items;
  // m_loaded is false here when the read failed; the change must not run on the empty list that
  // leaves.
  if (m_loaded && change() && m_db->CommitTransaction()) return true;
  m_db->RollbackTransaction();
  m_projects.items = stored;
  return false;
}

std::vector<std::string> RecentProjects::RowValues(const RecentProject& project) const {
  return {IntToStr(m_IDApp), project.ProjectName, project.ProjectPath};
}

int RecentProjects::InsertLocked(RecentProject& project) {
  if (!m_db->InsertIntoTable(sdb::TRecentProjects, kColumns, RowValues(project))) return -1;
  project.IDProject = m_db->LastRowId();
  m_projects.items.push_back(project);
  return project.IDProject;
}

// Compares paths byte for byte. The iterator is good only until the list next changes.
std::vector<RecentProject>::iterator RecentProjects::FindPath(const std::string& path) {
  auto& items = m_projects.items;
  return std::find_if(items.begin(), items.end(),
                      [&](const RecentProject& p) { return p.ProjectPath == path; });
}

// An entry with this path is updated in place and keeps its key, and so its age; SaveNewest is the
// way to make it the newest.
int RecentProjects::SaveLocked(RecentProject& project) {
  const auto it = FindPath(project.ProjectPath);
  if (it == m_projects.items.end()) return InsertLocked(project);
  CppSQLite3Buffer condition;
  condition.format("\"%w\"=%d", sdb::IDProject, it->IDProject);
  if (!m_db->UpdateTable(sdb::TRecentProjects, kColumns, RowValues(project),
                         static_cast<const char*>(condition)))
    return -1;
  it->Set(project.ProjectName, project.ProjectPath);
  project.IDProject = it->IDProject;
  return project.IDProject;
}

int RecentProjects::SaveRecentProject(RecentProject& project) {
  if (!m_db) return -1;
  auto guard = m_db->Guard();
  // A key may be assigned before the commit fails. Putting the given one back keeps the caller
  // from holding the key of a row that was rolled back.
  const int given = project.IDProject;
  if (WriteFresh([&] { return SaveLocked(project) != -1; })) return project.IDProject;
  project.IDProject = given;
  return -1;
}

int RecentProjects::SaveNewest(RecentProject& project, int limit) {
  if (!m_db) return -1;
  auto guard = m_db->Guard();
  const int given = project.IDProject;
  const auto newest = [&] {
    // Each deletion changes the list and invalidates the iterator, so the search starts over until
    // no entry has the path.
    for (auto it = FindPath(project.ProjectPath); it != m_projects.items.end();
         it = FindPath(project.ProjectPath)) {
      if (!m_projects.Delete(*m_db, sdb::TRecentProjects, sdb::IDProject, it->IDProject))
        return false;
    }
    if (InsertLocked(project) == -1) return false;
    // A limit of 0 or less counts as 1, so the project just added survives; a negative limit cast
    // to size_t would instead become huge and delete nothing. With limit 5 and six entries, one
    // goes.
    while (m_projects.items.size() > static_cast<size_t>(std::max(limit, 1))) {
      if (!m_projects.DeleteFirst(*m_db, sdb::TRecentProjects, sdb::IDProject)) return false;
    }
    return true;
  };
  if (WriteFresh(newest)) return project.IDProject;
  project.IDProject = given;
  return -1;
}

bool RecentProjects::DeleteRecentProject(int key) {
  if (!m_db) return false;
  auto guard = m_db->Guard();
  return WriteFresh(
      [&] { return m_projects.Delete(*m_db, sdb::TRecentProjects, sdb::IDProject, key); });
}

std::vector<RecentProject>& RecentProjects::GetRecentProjects() {
  ReadFromDB();
  return m_projects.items;
}

RecentProject RecentProjects::GetRecentProjectById(int key) {
  if (!m_db) return RecentProject();
  auto guard = m_db->Guard();
  ReadFromDB();
  return m_projects.CopyOf(key);
}

int RecentProjects::GetRecentProjectsCount() {
  if (!m_db) return 0;
  auto guard = m_db->Guard();
  ReadFromDB();
  return static_cast<int>(m_projects.items.size());
}

// Which entry is the oldest is decided inside WriteFresh, on the rows as they are then.
bool RecentProjects::DeleteOldest() {
  if (!m_db) return false;
  auto guard = m_db->Guard();
  return WriteFresh([&] { return m_projects.DeleteFirst(*m_db, sdb::TRecentProjects, sdb::IDProject); });
}
