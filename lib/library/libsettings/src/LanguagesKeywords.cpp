/*
 * Loads one language's keyword sets and its auto-completion tree (key, parameter, value) from the
 * settings database into maps, and answers lookups from those maps. The tree's levels are linked
 * by id: a key's name gives the id that indexes its parameters, and the key and parameter ids
 * together index the values. An edit holds the database guard, consults the maps to see whether
 * there is work, changes the table and then the map, so it relies on ReadFromDB having run. The
 * class at the end caches one such object per language and loads it on demand.
 */
#include "LanguagesKeywords.h"

#include <algorithm>

#include "SettingsNames.h"
#include "SettsSql.h"
#include "SharedSettsDB.h"

namespace {

// The separator goes before each word but the first, so {"if", "for"} gives "if for" and an empty
// list gives an empty string.
std::string Join(const std::vector<std::string>& words) {
  std::string out;
  for (size_t i = 0; i < words.size(); ++i) out += (i ? " " : "") + words[i];
  return out;
}

// A std::map iterates in key order, so the names come out sorted whatever order the rows were read
// in.
template <class Map>
std::vector<std::string> Names(const Map& map) {
  std::vector<std::string> out;
  for (const auto& entry : map) out.push_back(entry.first);
  return out;
}

// "a.b = c.b" for the keyword join.
std::string KeywordJoin() {
  CppSQLite3Buffer buf;
  // %w doubles a double quote inside a name, which keeps the name within its quoted identifier.
  // Callers insert the finished text with a plain %s, so all escaping has to happen here.
  return buf.format("\"%w\" JOIN \"%w\" on \"%w\".\"%w\" = \"%w\".\"%w\"", sdb::TEditorKeywords,
                    sdb::TEditorKeywordsValues, sdb::TEditorKeywords, sdb::IDKey, sdb::TEditorKeywordsValues,
                    sdb::IDKey);
}

}  // namespace

LanguageKeywords::LanguageKeywords(int idLang, SharedSettsDB* db) : m_idLang(idLang), m_db(db) {}

// Both callers pass KeyIndex, to turn a set number into the row key under which that set's words
// are stored.
std::string LanguageKeywords::LangAnd(const char* column, int value) const {
  return settsql::Equals(sdb::IDLang, m_idLang, column, value);
}

// Runs the four readers in order and stops at the first failure, leaving m_loaded false so that a
// later call can try again. Each reader clears its own map first, so a retry does not double
// entries. An object that is already loaded also returns false, so false alone does not mean that
// the query failed.
bool LanguageKeywords::ReadFromDB() {
  if (m_loaded || !m_db || m_idLang == -1) return false;
  auto guard = m_db->Guard();
  m_loaded = ReadKeywordsFromDB() && ReadAutoCompKeysFromDB() && ReadAutoCompParamsFromDB() &&
             ReadAutoCompValuesFromDB();
  return m_loaded;
}

// Rows (0, "do"), (0, "if") and (1, "int") give set 0 two words and set 1 one. The inner join
// returns no row for a set without words, so such a set gets no map entry and AddKeyWord will
// refuse it.
bool LanguageKeywords::ReadKeywordsFromDB() {
  m_keywords.clear();
  CppSQLite3Buffer sql;
  sql.format("SELECT DISTINCT \"%w\", \"%w\" FROM %s WHERE %s ORDER BY \"%w\",\"%w\" ASC", sdb::KeyIndex,
             sdb::Value, KeywordJoin().c_str(), settsql::Equals(sdb::IDLang, m_idLang).c_str(), sdb::KeyIndex,
             sdb::Value);
  if (!m_db->ExecQuery(static_cast<const char*>(sql))) return false;
  for (; !m_db->EndOfQuery(); m_db->NextRowQuery()) {
    const int set = m_db->GetIntFieldQueryFromTable(sdb::TEditorKeywords, sdb::KeyIndex, 0);
    // The first row of a set creates its entry; later rows of the same set append to it.
    SKeywords& keywords = m_keywords[set];
    keywords.KeyIndex = set;
    // Deciphered as a value of its own table, should that table be registered.
    keywords.words.push_back(m_db->GetStringFieldQueryFromTable(sdb::TEditorKeywordsValues, sdb::Value, ""));
  }
  m_db->FinalizeQuery();
  return true;
}

// The map is keyed by name, so two rows with the same name share one entry and the later row
// supplies its id and flag.
bool LanguageKeywords::ReadAutoCompKeysFromDB() {
  m_keys.clear();
  const auto table = sdb::TEditorAutoKeywords;
  if (!m_db->ExecQuery(table, settsql::SelectWhere(table, settsql::Equals(sdb::IDLang, m_idLang)))) return false;
  for (; !m_db->EndOfQuery(); m_db->NextRowQuery()) {
    SAutoKeyword& key = m_keys[m_db->GetStringFieldQuery(sdb::AutoKeyValue, "")];
    key.IDAutoKey = m_db->GetIntFieldQuery(sdb::IDAutoKey, 0);
    key.SelfClosed = m_db->GetIntFieldQuery(sdb::SelfClosed, 0) != 0;
  }
  m_db->FinalizeQuery();
  return true;
}

// Maps key id to parameter name to parameter id. A row with key 7, value "href" and id 12 is
// stored as m_params[7]["href"] = 12, which is what GetAutoParamId(7, "href") then returns.
bool LanguageKeywords::ReadAutoCompParamsFromDB() {
  m_params.clear();
  const auto table = sdb::TEditorAutoParameters;
  if (!m_db->ExecQuery(table, settsql::SelectWhere(table, settsql::Equals(sdb::IDLang, m_idLang)))) return false;
  for (; !m_db->EndOfQuery(); m_db->NextRowQuery()) {
    const int keyId = m_db->GetIntFieldQuery(sdb::IDAutoKey, 0);
    m_params[keyId][m_db->GetStringFieldQuery(sdb::Value, "")] = m_db->GetIntFieldQuery(sdb::IDAutoParam, 0);
  }
  m_db->FinalizeQuery();
  return true;
}

bool LanguageKeywords::ReadAutoCompValuesFromDB() {
  m_values.clear();
  const auto table = sdb::TEditorAutoValues;
  CppSQLite3Buffer order;
  // Values are kept in vectors, not in a sorted map, so this clause alone sets the order in which
  // they are listed. The leading space separates it from the SELECT text it is appended to.
  order.format(" ORDER BY \"%w\", \"%w\", \"%w\" ASC", sdb::IDAutoKey, sdb::IDParam, sdb::Value);
  if (!m_db->ExecQuery(table, settsql::SelectWhere(table, settsql::Equals(sdb::IDLang, m_idLang)) +
                                  static_cast<const char*>(order)))
    return false;
  for (; !m_db->EndOfQuery(); m_db->NextRowQuery()) {
    const int keyId = m_db->GetIntFieldQuery(sdb::IDAutoKey, 0);
    const int paramId = m_db->GetIntFieldQuery(sdb::IDParam, 0);
    m_values[keyId][paramId].push_back(m_db->GetStringFieldQuery(sdb::Value, ""));
  }
  m_db->FinalizeQuery();
  return true;
}

// --- keyword sets

bool LanguageKeywords::GetKeyWordsList(int set, std::vector<std::string>& out) {
  // Clearing first means an unknown set leaves the caller with an empty list and not with earlier
  // contents.
  out.clear();
  const auto it = m_keywords.find(set);
  if (it == m_keywords.end()) return false;
  out = it->second.words;
  return true;
}

bool LanguageKeywords::GetKeyWords(int set, std::string& out) {
  std::vector<std::string> words;
  const bool found = GetKeyWordsList(set, words);
  out = Join(words);
  return found;
}

bool LanguageKeywords::HasSetZeroWords() const {
  const auto it = m_keywords.find(0);
  return it != m_keywords.end() && !it->second.words.empty();
}

// Adds only to a set that is already in memory; an unknown set gives false. A word that is already
// present counts as success and leaves the database alone. A new word goes to the end of the list,
// so the sorted order returns only with the next load.
bool LanguageKeywords::AddKeyWord(int set, const std::string& word) {
  if (!m_db) return false;
  auto guard = m_db->Guard();
  const auto it = m_keywords.find(set);
  if (it == m_keywords.end()) return false;
  auto& words = it->second.words;
  if (std::find(words.begin(), words.end(), word) != words.end()) return true;
  CppSQLite3Buffer sql;
  sql.format("SELECT \"%w\" FROM \"%w\" WHERE %s", sdb::IDKey, sdb::TEditorKeywords,
             LangAnd(sdb::KeyIndex, set).c_str());
  // The -1 is the fallback for a set with no row, in which case there is no key to store the word
  // under.
  const int key = m_db->ExecScalar(static_cast<const char*>(sql), -1);
  if (key == -1) return false;
  if (!m_db->InsertIntoTable(sdb::TEditorKeywordsValues, {sdb::IDKey, sdb::Value}, {IntToStr(key), word}))
    return false;
  words.push_back(word);
  return true;
}

// Reports whether the word is gone afterwards, so an unknown set, word or key row is a success.
// False is left for a missing database or a failed delete, and then the word stays in memory too.
bool LanguageKeywords::RemoveKeyWord(int set, const std::string& word) {
  if (!m_db) return false;
  auto guard = m_db->Guard();
  const auto it = m_keywords.find(set);
  if (it == m_keywords.end()) return true;
  auto& words = it->second.words;
  const auto w = std::find(words.begin(), words.end(), word);
  if (w == words.end()) return true;
  CppSQLite3Buffer sql;
  sql.format("SELECT \"%w\" FROM \"%w\" WHERE %s", sdb::IDKey, sdb::TEditorKeywords,
             LangAnd(sdb::KeyIndex, set).c_str());
  const int key = m_db->ExecScalar(static_cast<const char*>(sql), -1);
  if (key == -1) return true;
  // The values table has no language column: the set's key says it all.
  CppSQLite3Buffer condition;
  // %Q adds the surrounding single quotes and doubles those inside the word, so it's becomes
  // 'it''s'.
  condition.format("\"%w\"=%d AND \"%w\"=%Q", sdb::IDKey, key, sdb::Value, word.c_str());
  if (!settsql::DeleteWhere(*m_db, sdb::TEditorKeywordsValues, static_cast<const char*>(condition))) return false;
  words.erase(w);
  return true;
}

// --- auto-completion keys

int LanguageKeywords::PresentKeyId(const std::string& key) const {
  const auto it = m_keys.find(key);
  return it == m_keys.end() ? -1 : it->second.IDAutoKey;
}

int LanguageKeywords::GetAutoKeyId(const std::string& name) const { return PresentKeyId(name); }

// A language without auto-completion keys offers the words of keyword set 0 instead, and the
// result is then false only if that set is missing as well.
bool LanguageKeywords::GetAutoCompKeysList(std::vector<std::string>& out) {
  out.clear();
  if (m_keys.empty()) return GetKeyWordsList(0, out);
  out = Names(m_keys);
  return true;
}

bool LanguageKeywords::GetAutoCompKeys(std::string& out) {
  std::vector<std::string> keys;
  const bool found = GetAutoCompKeysList(keys);
  out = Join(keys);
  return found;
}

bool LanguageKeywords::AddAutoCompKey(const std::string& name, bool selfClosed) {
  if (!m_db) return false;
  auto guard = m_db->Guard();
  if (PresentKeyId(name) >= 0) return true;
  if (!m_db->InsertIntoTable(sdb::TEditorAutoKeywords, {sdb::IDLang, sdb::AutoKeyValue, sdb::SelfClosed},
                             {IntToStr(m_idLang), name, selfClosed ? "1" : "0"}))
    return false;
  // The id has to be read before another insert replaces it, so this stays under the guard.
  // Parameters and values added later are stored under it.
  m_keys[name] = SAutoKeyword{m_db->LastRowId(), selfClosed};
  return true;
}

// Narrows the caller's condition to this language. AND binds tighter than OR, so a condition
// containing OR would need its own parentheses. The database pointer is not checked here; callers
// do that first.
bool LanguageKeywords::DeleteRows(const char* table, const std::string& condition) {
  return settsql::DeleteWhere(*m_db, table, settsql::Equals(sdb::IDLang, m_idLang) + " AND " + condition);
}

// Shared sequence of the three removals by key: find the id, clear the levels below, delete this
// table's rows, then let forget drop the map entry. An unknown name is a success. The cascade
// calls back into this method, so the guard is taken again while it is already held.
bool LanguageKeywords::RemoveOfKey(const std::string& name, const char* table,
                                   const std::function<void()>& cascade,
                                   const std::function<void(int keyId)>& forget) {
  if (!m_db) return false;
  auto guard = m_db->Guard();
  const int keyId = PresentKeyId(name);
  if (keyId == -1) return true;
  // Downwards first; what the cascade reports does not decide.
  if (cascade) cascade();
  if (!DeleteRows(table, settsql::Equals(sdb::IDAutoKey, keyId))) return false;
  forget(keyId);
  return true;
}

// For a key with id 7 the rows go in the order values, parameters, key. The name must stay in
// m_keys until the end, because each lower level looks up the id by that name.
bool LanguageKeywords::RemoveAutoCompKey(const std::string& name) {
  return RemoveOfKey(name, sdb::TEditorAutoKeywords, [&] { RemoveAutoCompParamsOfKey(name); },
                     [&](int) { m_keys.erase(name); });
}

bool LanguageKeywords::RemoveAutoCompParamsOfKey(const std::string& name) {
  return RemoveOfKey(name, sdb::TEditorAutoParameters, [&] { RemoveAutoCompValuesOfKey(name); },
                     [&](int keyId) { m_params.erase(keyId); });
}

// Values are the lowest level, so there is no cascade to run.
bool LanguageKeywords::RemoveAutoCompValuesOfKey(const std::string& name) {
  return RemoveOfKey(name, sdb::TEditorAutoValues, nullptr, [&](int keyId) { m_values.erase(keyId); });
}

// --- parameters

int LanguageKeywords::GetAutoParamId(int keyId, const std::string& param) const {
  // Uses find and not operator[], so asking about an unknown key does not leave an empty entry
  // behind.
  const auto key = m_params.find(keyId);
  if (key == m_params.end()) return -1;
  const auto it = key->second.find(param);
  return it == key->second.end() ? -1 : it->second;
}

// False means that the key is unknown or has no entry in m_params. An entry whose parameters have
// all been removed still gives true, with an empty list.
bool LanguageKeywords::GetAutoCompParamsList(const std::string& key, std::vector<std::string>& out) {
  out.clear();
  const int keyId = PresentKeyId(key);
  if (keyId == -1) return false;
  const auto it = m_params.find(keyId);
  if (it == m_params.end()) return false;
  out = Names(it->second);
  return true;
}

bool LanguageKeywords::GetAutoCompParams(const std::string& key, std::string& out) {
  std::vector<std::string> params;
  const bool found = GetAutoCompParamsList(key, params);
  out = Join(params);
  return found;
}

// The key must exist already; an existing parameter is left as it is and counts as success.
bool LanguageKeywords::AddAutoCompParam(const std::string& key, const std::string& param) {
  if (!m_db) return false;
  auto guard = m_db->Guard();
  const int keyId = PresentKeyId(key);
  if (keyId == -1) return false;
  if (GetAutoParamId(keyId, param) != -1) return true;
  if (!m_db->InsertIntoTable(sdb::TEditorAutoParameters, {sdb::IDLang, sdb::IDAutoKey, sdb::Value},
                             {IntToStr(m_idLang), IntToStr(keyId), param}))
    return false;
  m_params[keyId][param] = m_db->LastRowId();
  return true;
}

bool LanguageKeywords::RemoveAutoCompParam(const std::string& key, const std::string& param) {
  if (!m_db) return false;
  auto guard = m_db->Guard();
  int keyId = -1;
  const int paramId = ParamIdOf(key, param, keyId);
  if (paramId == -1) return true;
  // The values are found through the parameter's name, so they have to go while that name is still
  // in m_params.
  RemoveAutoCompValuesOfParam(key, param);
  if (!DeleteRows(sdb::TEditorAutoParameters,
                  settsql::Equals(sdb::IDAutoKey, keyId, sdb::IDAutoParam, paramId)))
    return false;
  m_params[keyId].erase(param);
  return true;
}

int LanguageKeywords::ParamIdOf(const std::string& key, const std::string& param, int& keyId) const {
  keyId = PresentKeyId(key);
  return keyId == -1 ? -1 : GetAutoParamId(keyId, param);
}

// --- values

const std::vector<std::string>* LanguageKeywords::ValuesOf(int keyId, int paramId) const {
  // The result points into m_values, so it must not be used after that entry has been erased. Null
  // means that no value was ever stored for the pair or that its entry was removed.
  const auto key = m_values.find(keyId);
  if (key == m_values.end()) return nullptr;
  const auto it = key->second.find(paramId);
  return it == key->second.end() ? nullptr : &it->second;
}

bool LanguageKeywords::RemoveAutoCompValuesOfParam(const std::string& key, const std::string& param) {
  if (!m_db) return false;
  auto guard = m_db->Guard();
  int keyId = -1;
  const int paramId = ParamIdOf(key, param, keyId);
  if (paramId == -1) return true;
  const auto* values = ValuesOf(keyId, paramId);
  // With no values in memory there is nothing to delete, and the database is not touched.
  if (!values || values->empty()) return true;
  if (!DeleteRows(sdb::TEditorAutoValues, settsql::Equals(sdb::IDAutoKey, keyId, sdb::IDParam, paramId)))
    return false;
  m_values[keyId].erase(paramId);
  return true;
}

bool LanguageKeywords::GetAutoCompValuesList(const std::string& key, const std::string& param,
                                             std::vector<std::string>& out) {
  out.clear();
  const int keyId = PresentKeyId(key);
  if (keyId == -1 || !m_values.count(keyId)) return false;
  const int paramId = GetAutoParamId(keyId, param);
  if (paramId == -1) return false;
  const auto* values = ValuesOf(keyId, paramId);
  if (!values) return false;
  out = *values;
  return true;
}

bool LanguageKeywords::GetAutoCompValues(const std::string& key, const std::string& param, std::string& out) {
  std::vector<std::string> values;
  const bool found = GetAutoCompValuesList(key, param, values);
  out = Join(values);
  return found;
}

// Key and parameter must both exist, or nothing is written. A value already listed for the pair is
// a success without a second row.
bool LanguageKeywords::AddAutoCompValue(const std::string& key, const std::string& param,
                                        const std::string& value) {
  if (!m_db) return false;
  auto guard = m_db->Guard();
  int keyId = -1;
  const int paramId = ParamIdOf(key, param, keyId);
  if (paramId == -1) return false;
  const auto* values = ValuesOf(keyId, paramId);
  if (values && std::find(values->begin(), values->end(), value) != values->end()) return true;
  if (!m_db->InsertIntoTable(sdb::TEditorAutoValues, {sdb::IDLang, sdb::IDAutoKey, sdb::IDParam, sdb::Value},
                             {IntToStr(m_idLang), IntToStr(keyId), IntToStr(paramId), value}))
    return false;
  // Creates the levels that are still absent for a parameter's first value.
  m_values[keyId][paramId].push_back(value);
  return true;
}

bool LanguageKeywords::RemoveAutoCompValue(const std::string& key, const std::string& param,
                                           const std::string& value) {
  if (!m_db) return false;
  auto guard = m_db->Guard();
  int keyId = -1;
  const int paramId = ParamIdOf(key, param, keyId);
  if (paramId == -1) return true;
  const auto* values = ValuesOf(keyId, paramId);
  if (!values) return true;
  const auto it = std::find(values->begin(), values->end(), value);
  if (it == values->end()) return true;
  CppSQLite3Buffer condition;
  // Key and parameter ids belong in the condition because the same value text may also be stored
  // under other parameters.
  condition.format("%s AND \"%w\"=%Q", settsql::Equals(sdb::IDAutoKey, keyId, sdb::IDParam, paramId).c_str(),
                   sdb::Value, value.c_str());
  if (!DeleteRows(sdb::TEditorAutoValues, static_cast<const char*>(condition))) return false;
  auto& list = m_values[keyId][paramId];
  // ValuesOf gives a const view, so the value is looked up again in the modifiable list. It is
  // present there, as the check above ran under the same guard.
  list.erase(std::find(list.begin(), list.end(), value));
  return true;
}

// For an unknown key selfClosed keeps the caller's value, so the result must be checked before it
// is used.
bool LanguageKeywords::IsTagSelfClosed(const std::string& key, bool& selfClosed) const {
  const auto it = m_keys.find(key);
  if (it == m_keys.end()) return false;
  selfClosed = it->second.SelfClosed;
  return true;
}

// --- the per-language cache

LanguagesKeywords::~LanguagesKeywords() { ClearLanguageKeywordsMap(); }

// Reads afresh even if the language is cached. Storing the result destroys the previous object, so
// pointers handed out earlier for this language become invalid, also when the new read fails.
bool LanguagesKeywords::ReadLanguageKeywordsFromDB(int idLang) {
  auto guard = m_db ? m_db->Guard() : SharedSettsDB::ScopedGuard();
  auto keywords = std::make_unique<LanguageKeywords>(idLang, m_db);
  const bool ok = keywords->ReadFromDB();
  m_languages[idLang] = ok ? std::move(keywords) : nullptr;
  return ok;
}

// Tests for an entry and not for a non-null pointer, so a failed load is not repeated on each
// request. The cache owns the returned object; callers must accept null and must not delete it.
LanguageKeywords* LanguagesKeywords::GetLanguageKeywords(int idLang) {
  auto guard = m_db ? m_db->Guard() : SharedSettsDB::ScopedGuard();
  if (!m_languages.count(idLang)) ReadLanguageKeywordsFromDB(idLang);
  return m_languages[idLang].get();
}

// A cached language is answered from memory, with a null entry counting as no keywords. For others
// a count query decides, which avoids loading the whole language just to ask.
bool LanguagesKeywords::HasKeywords(int idLang) {
  auto guard = m_db ? m_db->Guard() : SharedSettsDB::ScopedGuard();
  const auto it = m_languages.find(idLang);
  if (it != m_languages.end()) return it->second && it->second->HasSetZeroWords();
  if (!m_db) return false;
  CppSQLite3Buffer sql;
  sql.format("SELECT COUNT(DISTINCT \"%w\") FROM %s WHERE %s", sdb::KeyIndex, KeywordJoin().c_str(),
             settsql::Equals(sdb::IDLang, idLang).c_str());
  return m_db->ExecScalar(static_cast<const char*>(sql), 0) > 0;
}

// Destroys the cached objects, so pointers from GetLanguageKeywords must no longer be in use. The
// next request for a language reads it again.
void LanguagesKeywords::ClearLanguageKeywordsMap() {
  auto guard = m_db ? m_db->Guard() : SharedSettsDB::ScopedGuard();
  m_languages.clear();
}
