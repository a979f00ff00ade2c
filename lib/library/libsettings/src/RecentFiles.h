#pragma once

#include <string>
#include <vector>

#include "KeyedRows.h"
#include "SettsBase.h"

// One recently used file, local or remote.
struct RecentFile {
  // For a remote entry the user and password part of the address is dropped.
  void Set(const std::string& toShow, const std::string& toOpen, int isRemote);

  std::string ToShow;
  std::string ToOpen;
  int IsRemote = -1;
  int IDRecent = -1;
};

// The text of a remote address without the user and password: the
// authority runs from after the first "//" (from the start when there is
// none) to the next "/"; everything in it up to its last "@" goes.
std::string WithoutCredentials(const std::string& address);

// This application's recent files (TRecentFiles), oldest first.
class RecentFiles : public SettsBase {
 public:
  static int GetSettingsType() { return 14; }

  void ReadFromDB();
  // Updates the entry with the same ToShow, or adds one; the key or -1. The
  // row holds the open text as the entry keeps it (without credentials).
  int SaveRecentFile(RecentFile& file);
  bool DeleteRecentFile(int key);
  std::vector<RecentFile>& GetRecentFiles();
  RecentFile GetRecentFileById(int key);
  int GetRecentFilesCount();
  bool DeleteOldest();

 private:
  bool m_loaded = false;
  KeyedRows<RecentFile, &RecentFile::IDRecent> m_files;
};
