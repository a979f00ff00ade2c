#pragma once

#include <map>
#include <string>

#include "SettsBase.h"

// One extra display setting of a language (TEditorExtraSetts).
struct EdExtraSett {
  int IDLang = -1;
  std::string SettName;
  std::string DisplayName;
  int Foreground = 0;
  int Background = 0;
  std::string Fontname;
  int Fontsize = 10;
  int Fontstyle = 0;
};

// The languages' extra display settings, shared by every application.
// Writes change existing rows only, chosen by each record's own language and name.
class EditorExtraSettings : public SettsBase {
 public:
  using SettingsMap = std::map<int, std::map<std::string, EdExtraSett>>;
  static int GetSettingsType() { return 18; }

  void ReadFromDB();
  void WriteToDB();
  SettingsMap GetEdExtraMap();
  void SetEdExtraMap(const SettingsMap& settings);
  bool GetEdExtraSett(int idLang, const std::string& name, EdExtraSett& out);
  bool ReloadDB();

 private:
  bool m_loaded = false;
  SettingsMap m_settings;
};
