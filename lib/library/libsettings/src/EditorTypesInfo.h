#pragma once

#include <map>
#include <string>
#include <vector>

#include "SettsBase.h"

// One editor text type (TEditorTypes); TypeIndex is the key.
struct EditorTypeInfo {
  int TypeIndex = -1;
  std::string TypeName;
  int Foreground = 0;
  int Background = 0;
  std::string Fontname;
  int Fontsize = 10;
  int FontStyle = 0;
  int LetterCase = 0;
  int IDLang = -1;
};

// The editor's text types, shared by every application. Writes change
// existing rows only.
class EditorTypesInfo : public SettsBase {
 public:
  static int GetSettingsType() { return 1; }

  void ReadFromDB();
  bool ReloadDB();
  std::map<int, EditorTypeInfo> GetEditorTypesInfoMap();
  bool SetEditorTypesInfoMap(const std::map<int, EditorTypeInfo>& types);
  // All rows in one transaction: any failed statement rolls back and gives false.
  bool WriteToDB();
  bool WriteTypeInfoToDB(const EditorTypeInfo& info);
  bool GetEditorTypeInfo(int typeIndex, EditorTypeInfo& out);
  bool GetEditorTypeInfoByLang(int idLang, std::vector<EditorTypeInfo>& out);
  void SetEditorTypeInfoList(const std::vector<EditorTypeInfo>& list);

 private:
  bool m_loaded = false;
  std::map<int, EditorTypeInfo> m_types;
};
