#pragma once

#include <map>
#include <string>
#include <vector>

#include "SettsBase.h"

// One snippet of a language: from TSnippets (read only) or, with the user
// flag, from TUserSnippets.
struct SnippetInfo {
  int IDSnippet = -1;
  int IDLang = -1;
  std::string Label;
  std::string Description;
  std::string Value;
  int CursorPos = -1;
  bool user = true;
};

// Each language's snippets: the shipped ones, then the user's, each group
// ordered by label without regard to case. Only user snippets are written.
class SnippetsInfo : public SettsBase {
 public:
  static int GetSettingsType() { return 8; }

  void ReadFromDB(int idLang);
  // Makes TUserSnippets hold exactly the language's user snippets.
  void WriteToDB(int idLang);
  bool GetSnippets(int idLang, std::vector<SnippetInfo>& out);
  bool HasSnippets(int idLang);
  void SetSnippetsArray(int idLang, const std::vector<SnippetInfo>& list);
  int AddSnippet(int idLang, const SnippetInfo& snippet);
  void AddSnippetToDB(int idLang, SnippetInfo& snippet);
  int EditSnippet(int idLang, const SnippetInfo& snippet);
  void UpdateSnippetInDB(const SnippetInfo& snippet);
  void DeleteSnippet(int idLang, int idSnippet);
  void DeleteSnippetFromDB(int idSnippet);

 private:
  bool ReadTable(const char* table, int idLang, bool user);
  int FindUser(int idLang, int idSnippet);

  std::map<int, std::vector<SnippetInfo>> m_snippets;
};
