#pragma once

#include <map>
#include <string>
#include <vector>

#include "SettsBase.h"

// One editor language (TEditorLangs).
struct LanguageInfo {
  int IDLang = -1;
  std::string LangName;
  int Lexer = 0;
  std::string FilePattern;  // patterns separated by ";"
  int Folds = 0;
  int StyleBits = 0;
  int DisplayPos = -1;      // negative: no position
  std::string ShortName;
};

// The editor languages, shared by every application. Writes change
// existing rows only.
class LanguagesInfo : public SettsBase {
 public:
  static int GetSettingsType() { return 3; }

  void ReadFromDB();
  void WriteToDB();
  std::map<int, LanguageInfo> GetLanguagesInfoMap();
  void SetLanguagesInfoMap(const std::map<int, LanguageInfo>& languages);
  bool GetLanguageInfo(int id, LanguageInfo& out);
  int GetLangId(const std::string& name);
  // The first language (by id) with a pattern matching the file name, case
  // ignored; else the last catch-all ("*.*" or ".*"); else -1.
  int GetLangIdByExtension(const std::string& fileName);
  // Languages without a position in id order, then by position.
  bool GetLanguagesNames(std::vector<std::string>& names);
  bool GetLanguageExtensions(std::vector<std::string>& extensions);

 private:
  bool m_loaded = false;
  std::map<int, LanguageInfo> m_languages;
};
