/*
 * Caches the editor languages by id and answers lookups by id, name or file name. Readers go
 * through ReadFromDB, which queries once and then returns at once; SetLanguagesInfoMap replaces
 * the cache and writes it back through WriteToDB. The public methods take the guard and call one
 * another while holding it, so it has to be re-entrant.
 */
#include "LanguagesInfo.h"

#include "ISettingsFileSystem.h"
#include "SettingsNames.h"
#include "SettsSql.h"
#include "SharedSettsDB.h"

namespace {

// Splits at semicolons without trimming. "*.c;*.h;" gives "*.c" and "*.h", as a final semicolon
// adds nothing, but "a;;b" gives an empty pattern in the middle.
std::vector<std::string> SplitPatterns(const std::string& patterns) {
  std::vector<std::string> out;
  if (patterns.empty()) return out;
  size_t start = 0;
  for (;;) {
    const size_t semi = patterns.find(';', start);
    out.push_back(patterns.substr(start, semi == std::string::npos ? std::string::npos : semi - start));
    if (semi == std::string::npos || semi + 1 >= patterns.size()) return out;
    start = semi + 1;
  }
}

bool SameText(const std::string& a, const std::string& b) { return Utf8CaseInsensitiveCompare(a, b) == 0; }

}  // namespace

void LanguagesInfo::ReadFromDB() {
  if (!m_db) return;
  auto guard = m_db->Guard();
  if (m_loaded) return;
  m_languages.clear();
  // On failure m_loaded stays false, so the next call queries again.
  if (!m_db->ExecQuery(sdb::TEditorLangs, std::string("SELECT * FROM ") + sdb::TEditorLangs)) return;
  for (; !m_db->EndOfQuery(); m_db->NextRowQuery()) {
    LanguageInfo lang;
    lang.IDLang = m_db->GetIntFieldQuery(sdb::IDLang, 0);
    lang.LangName = m_db->GetStringFieldQuery(sdb::LangName, "");
    lang.Lexer = m_db->GetIntFieldQuery(sdb::Lexer, 0);
    lang.FilePattern = m_db->GetStringFieldQuery(sdb::FilePattern, "");
    lang.Folds = m_db->GetIntFieldQuery(sdb::Folds, 0);
    lang.StyleBits = m_db->GetIntFieldQuery(sdb::StyleBits, 0);
    lang.DisplayPos = m_db->GetIntFieldQuery(sdb::DisplayPos, -1);
    lang.ShortName = m_db->GetStringFieldQuery(sdb::ShortName, "");
    m_languages[lang.IDLang] = lang;
  }
  m_db->FinalizeQuery();
  m_loaded = true;
}

void LanguagesInfo::WriteToDB() {
  if (!m_db) return;
  auto guard = m_db->Guard();
  // An empty map returns before a transaction is opened.
  if (m_languages.empty() || !m_db->BeginTransaction()) return;
  const std::vector<std::string> columns = {sdb::IDLang, sdb::LangName, sdb::Lexer, sdb::FilePattern,
                                            sdb::Folds, sdb::StyleBits, sdb::DisplayPos, sdb::ShortName};
  for (const auto& [id, l] : m_languages) {
    m_db->UpdateTable(sdb::TEditorLangs, columns,
                      {IntToStr(l.IDLang), l.LangName, IntToStr(l.Lexer), l.FilePattern, IntToStr(l.Folds),
                       IntToStr(l.StyleBits), IntToStr(l.DisplayPos), l.ShortName},
                      settsql::Equals(sdb::IDLang, id));
  }
  // A failed commit is rolled back so that the transaction does not stay open.
  if (!m_db->CommitTransaction()) m_db->RollbackTransaction();
}

std::map<int, LanguageInfo> LanguagesInfo::GetLanguagesInfoMap() {
  if (!m_db) return m_languages;
  auto guard = m_db->Guard();
  ReadFromDB();
  return m_languages;
}

void LanguagesInfo::SetLanguagesInfoMap(const std::map<int, LanguageInfo>& languages) {
  if (!m_db) return;
  auto guard = m_db->Guard();
  m_languages = languages;
  WriteToDB();
}

bool LanguagesInfo::GetLanguageInfo(int id, LanguageInfo& out) {
  if (!m_db) return false;
  auto guard = m_db->Guard();
  ReadFromDB();
  const auto it = m_languages.find(id);
  if (it == m_languages.end()) return false;
  out = it->second;
  return true;
}

int LanguagesInfo::GetLangId(const std::string& name) {
  if (!m_db) return -1;
  auto guard = m_db->Guard();
  ReadFromDB();
  for (const auto& [id, lang] : m_languages)
    if (lang.LangName == name) return id;
  return -1;
}

int LanguagesInfo::GetLangIdByExtension(const std::string& fileName) {
  if (!m_db) return -1;
  auto guard = m_db->Guard();
  ReadFromDB();
  const size_t dot = fileName.rfind('.');
  // For "main.cpp" the two candidates are "main.*" and "*.cpp"; for "Makefile", which has no dot,
  // they are "Makefile.*" and "*.".
  const std::string anyExtension = (dot == std::string::npos ? fileName : fileName.substr(0, dot)) + ".*";
  const std::string byExtension = "*." + (dot == std::string::npos ? std::string() : fileName.substr(dot + 1));
  int fallback = -1;
  for (const auto& [id, lang] : m_languages) {
    for (const auto& pattern : SplitPatterns(lang.FilePattern)) {
      // A catch-all pattern is only remembered, so a language with a specific match wins even if
      // its id comes later. Among several catch-alls the highest id is kept.
      if (SameText(pattern, "*.*") || SameText(pattern, ".*")) {
        fallback = id;
        continue;
      }
      // The comparison ignores case and treats the stars as plain characters, not wildcards. The
      // map runs in id order, so the lowest matching id is returned.
      if (SameText(pattern, fileName) || SameText(pattern, anyExtension) || SameText(pattern, byExtension)) return id;
    }
  }
  return fallback;
}

bool LanguagesInfo::GetLanguagesNames(std::vector<std::string>& names) {
  names.clear();
  if (!m_db) return true;
  auto guard = m_db->Guard();
  ReadFromDB();
  // Sorts the names by DisplayPos. Languages with a negative position go straight into the result,
  // so they stand first, in id order.
  std::map<int, std::string> positioned;
  for (const auto& [id, lang] : m_languages) {
    if (lang.DisplayPos < 0) {
      names.push_back(lang.LangName);
    } else {
      positioned[lang.DisplayPos] = lang.LangName;
    }
  }
  for (const auto& [pos, name] : positioned) names.push_back(name);
  return true;
}

bool LanguagesInfo::GetLanguageExtensions(std::vector<std::string>& extensions) {
  extensions.clear();
  if (!m_db) return true;
  auto guard = m_db->Guard();
  ReadFromDB();
  for (const auto& [id, lang] : m_languages) {
    for (const auto& pattern : SplitPatterns(lang.FilePattern)) {
      // Patterns such as "*.*" or "main.*" name no extension.
      if (pattern.find(".*") != std::string::npos) continue;
      const size_t dot = pattern.rfind('.');
      // "*.cpp" gives "cpp" and "*.tar.gz" gives "gz"; a pattern without a dot, such as
      // "Makefile", is kept whole. Extensions shared by several languages appear once for each.
      extensions.push_back(dot == std::string::npos ? pattern : pattern.substr(dot + 1));
    }
  }
  return true;
}
