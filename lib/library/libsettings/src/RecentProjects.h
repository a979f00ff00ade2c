#pragma once

#include <string>
#include <vector>

#include "KeyedRows.h"
#include "SettsBase.h"

// One recently used project; IDProject -1 until stored.
struct RecentProject {
  void Set(const std::string& name, const std::string& path) {
    ProjectName = name;
    ProjectPath = path;
  }

  std::string ProjectName;
  std::string ProjectPath;
  int IDProject = -1;
};

// This application's recent projects (TRecentProjects), oldest first. Every
// public operation holds the database's guard; the reference
// GetRecentProjects hands out is for main-thread callers.
class RecentProjects : public SettsBase {
 public:
  static int GetSettingsType() { return 15; }

  void ReadFromDB();
  // Updates the entry with the same path, or adds one; the key or -1.
  int SaveRecentProject(RecentProject& project);
  bool DeleteRecentProject(int key);
  std::vector<RecentProject>& GetRecentProjects();
  RecentProject GetRecentProjectById(int key);
  int GetRecentProjectsCount();
  bool DeleteOldest();

 private:
  bool m_loaded = false;
  KeyedRows<RecentProject, &RecentProject::IDProject> m_projects;
};
