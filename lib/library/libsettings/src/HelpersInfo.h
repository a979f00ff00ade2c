#pragma once

#include <map>
#include <string>

#include "SettsBase.h"

// One helper entry of an editor language.
struct HelperInfo {
  int IDHelper = -1;
  int IDLang = -1;
  int Identifier = -1;
  std::string Label;
  std::string Description;
};

// THelpers, read per language; shared by every application.
class HelpersInfo : public SettsBase {
 public:
  static int GetSettingsType() { return 9; }

  void ReadFromDB(int idLang);
  bool GetHelpers(int idLang, std::map<int, HelperInfo>& helpers);
  bool HasHelpers(int idLang);

 private:
  std::map<int, std::map<int, HelperInfo>> m_helpers;
};
