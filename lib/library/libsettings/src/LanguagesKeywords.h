#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "SettsBase.h"

class SharedSettsDB;

// One numbered keyword set.
struct SKeywords {
  int KeyIndex = 0;
  std::vector<std::string> words;
};

// One auto-completion key (a tag name).
struct SAutoKeyword {
  int IDAutoKey = -1;
  bool SelfClosed = false;
};

// Keyword sets and tag auto-completion of one language, loaded once; every
// change goes to the database first and to memory after it succeeded.
class LanguageKeywords {
 public:
  LanguageKeywords(int idLang, SharedSettsDB* db);

  bool ReadFromDB();
  bool IsLoaded() const { return m_loaded; }

  bool GetKeyWords(int set, std::string& out);
  bool GetKeyWordsList(int set, std::vector<std::string>& out);
  bool AddKeyWord(int set, const std::string& word);
  bool RemoveKeyWord(int set, const std::string& word);

  bool GetAutoCompKeys(std::string& out);
  bool GetAutoCompKeysList(std::vector<std::string>& out);
  bool AddAutoCompKey(const std::string& name, bool selfClosed);
  int GetAutoKeyId(const std::string& name) const;
  bool RemoveAutoCompKey(const std::string& name);
  bool RemoveAutoCompParamsOfKey(const std::string& name);
  bool RemoveAutoCompValuesOfKey(const std::string& name);

  bool GetAutoCompParams(const std::string& key, std::string& out);
  bool GetAutoCompParamsList(const std::string& key, std::vector<std::string>& out);
  bool AddAutoCompParam(const std::string& key, const std::string& param);
  int GetAutoParamId(int keyId, const std::string& param) const;
  bool RemoveAutoCompParam(const std::string& key, const std::string& param);
  bool RemoveAutoCompValuesOfParam(const std::string& key, const std::string& param);

  bool GetAutoCompValues(const std::string& key, const std::string& param, std::string& out);
  bool GetAutoCompValuesList(const std::string& key, const std::string& param, std::vector<std::string>& out);
  bool AddAutoCompValue(const std::string& key, const std::string& param, const std::string& value);
  bool RemoveAutoCompValue(const std::string& key, const std::string& param, const std::string& value);

  bool IsTagSelfClosed(const std::string& key, bool& selfClosed) const;
  // Set 0 exists and holds a word.
  bool HasSetZeroWords() const;

 private:
  bool ReadKeywordsFromDB();
  bool ReadAutoCompKeysFromDB();
  bool ReadAutoCompParamsFromDB();
  bool ReadAutoCompValuesFromDB();
  // The key's id when it is present (in the map with an id other than -1), else -1.
  int PresentKeyId(const std::string& key) const;
  // The parameter's id (-1 when the key or the parameter is absent); keyId takes the key's.
  int ParamIdOf(const std::string& key, const std::string& param, int& keyId) const;
  const std::vector<std::string>* ValuesOf(int keyId, int paramId) const;
  bool DeleteRows(const char* table, const std::string& condition);
  // Removes a key's rows of one table after the cascade below it.
  bool RemoveOfKey(const std::string& name, const char* table, const std::function<void()>& cascade,
                   const std::function<void(int keyId)>& forget);
  std::string LangAnd(const char* column, int value) const;

  int m_idLang;
  SharedSettsDB* m_db;
  bool m_loaded = false;
  std::map<int, SKeywords> m_keywords;
  std::map<std::string, SAutoKeyword> m_keys;
  std::map<int, std::map<std::string, int>> m_params;
  std::map<int, std::map<int, std::vector<std::string>>> m_values;
};

// Each language's keywords, loaded on first request. A failed load is kept
// as null until ClearLanguageKeywordsMap.
class LanguagesKeywords : public SettsBase {
 public:
  static int GetSettingsType() { return 4; }
  ~LanguagesKeywords() override;

  LanguageKeywords* GetLanguageKeywords(int idLang);
  LanguageKeywords* GetEditableLanguageKeywords(int idLang) { return GetLanguageKeywords(idLang); }
  bool ReadLanguageKeywordsFromDB(int idLang);
  bool HasKeywords(int idLang);
  void ClearLanguageKeywordsMap();

 private:
  std::map<int, std::unique_ptr<LanguageKeywords>> m_languages;
};
