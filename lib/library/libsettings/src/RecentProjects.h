#pragma once

#include <functional>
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

// This application's recent projects (TRecentProjects), oldest first. The
// readers answer from the list kept since the last read or change; every
// change reads the stored list again first, since other running copies of
// the program write the same rows. Every public operation holds the
// database's guard; the reference GetRecentProjects hands out is for
// main-thread callers.
class RecentProjects : public SettsBase {
 public:
  static int GetSettingsType() { return 15; }

  void ReadFromDB();
  // Updates the entry with the same path, or adds one; the key or -1.
  int SaveRecentProject(RecentProject& project);
  // Stores the project as the newest entry (entries with its path go) and
  // deletes the oldest beyond the limit, in one write, so that no copy of
  // the program sharing the file finds more; the new key or -1.
  int SaveNewest(RecentProject& project, int limit);
  bool DeleteRecentProject(int key);
  std::vector<RecentProject>& GetRecentProjects();
  RecentProject GetRecentProjectById(int key);
  int GetRecentProjectsCount();
  bool DeleteOldest();

 private:
  // Runs the change on the list read afresh, in one write transaction;
  // when it fails nothing is stored and the list is as read.
  bool WriteFresh(const std::function<bool()>& change);
  std::vector<std::string> RowValues(const RecentProject& project) const;
  std::vector<RecentProject>::iterator FindPath(const std::string& path);
  int InsertLocked(RecentProject& project);
  int SaveLocked(RecentProject& project);

  bool m_loaded = false;
  KeyedRows<RecentProject, &RecentProject::IDProject> m_projects;
};
