#include "RecentProjects.h"

#include <algorithm>

#include "SettingsNames.h"
#include "SharedSettsDB.h"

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

int RecentProjects::SaveRecentProject(RecentProject& project) {
  if (!m_db) return -1;
  auto guard = m_db->Guard();
  ReadFromDB();
  const std::vector<std::string> columns = {sdb::IDApp, sdb::ProjectName, sdb::ProjectPath};
  const std::vector<std::string> values = {IntToStr(m_IDApp), project.ProjectName, project.ProjectPath};
  auto& items = m_projects.items;
  const auto it = std::find_if(items.begin(), items.end(), [&](const RecentProject& p) {
    return p.ProjectPath == project.ProjectPath;
  });
  if (it != items.end()) {
    CppSQLite3Buffer condition;
    condition.format("\"%w\"=%d", sdb::IDProject, it->IDProject);
    if (!m_db->UpdateTable(sdb::TRecentProjects, columns, values, static_cast<const char*>(condition)))
      return -1;
    it->Set(project.ProjectName, project.ProjectPath);
    project.IDProject = it->IDProject;
    return project.IDProject;
  }
  if (!m_db->InsertIntoTable(sdb::TRecentProjects, columns, values)) return -1;
  project.IDProject = m_db->LastRowId();
  m_projects.items.push_back(project);
  return project.IDProject;
}

bool RecentProjects::DeleteRecentProject(int key) {
  if (!m_db) return false;
  auto guard = m_db->Guard();
  ReadFromDB();
  return m_projects.Delete(*m_db, sdb::TRecentProjects, sdb::IDProject, key);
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

bool RecentProjects::DeleteOldest() {
  if (!m_db) return false;
  auto guard = m_db->Guard();
  ReadFromDB();
  return m_projects.DeleteFirst(*m_db, sdb::TRecentProjects, sdb::IDProject);
}
