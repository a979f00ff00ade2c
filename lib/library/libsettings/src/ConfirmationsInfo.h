#pragma once

#include <string>
#include <vector>

#include "KeyedRows.h"
#include "SettsBase.h"

// A remembered answer to a confirmation question.
struct ConfirmationInfo {
  void Set(const std::string& target, int type) {
    Target = target;
    Type = type;
  }
  std::string Target;
  int Type = 0;  // ConfirmType, stored as given
  int IDConfirmation = -1;
};

// This application's remembered answers (TConfirmations).
class ConfirmationsInfo : public SettsBase {
 public:
  static int GetSettingsType() { return 10; }

  void ReadFromDB();
  // Updates the first entry with the same key or, failing that, the same
  // target; adds one otherwise. The key or -1.
  int SaveConfirmation(ConfirmationInfo& info);
  bool DeleteConfirmation(int key);
  std::vector<ConfirmationInfo>& GetConfirmations();
  ConfirmationInfo GetConfirmationByTarget(const std::string& target);

 private:
  bool m_loaded = false;
  KeyedRows<ConfirmationInfo, &ConfirmationInfo::IDConfirmation> m_list;
};
