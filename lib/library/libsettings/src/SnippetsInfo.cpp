/*
 * Caches each language's snippets in a map and carries changes to the user's ones over to the
 * database. GetSnippets loads a language on demand, shipped rows before user rows; an empty list
 * counts as not loaded, so the next call queries again. Adding, editing and deleting change the
 * cached list first and then the table, with the row id linking the two. Methods call one another
 * while holding the database guard, so the guard has to allow nesting on one thread.
 */
#include "SnippetsInfo.h"

#include <algorithm>

#include "SettingsNames.h"
#include "SettsSql.h"
#include "SharedSettsDB.h"

namespace {

// Columns and values are paired by position, so this order must match the value lists in WriteToDB
// and UpdateSnippetInDB.
const std::vector<std::string> kUserColumns = {sdb::IDSnippet, sdb::IDLang, sdb::Label,
                                               sdb::Description, sdb::Value, sdb::CursorPos};
// IDSnippet is left out so that the database assigns the key, which is then read back with
// LastRowId. The order must match InsertValues.
const std::vector<std::string> kInsertColumns = {sdb::IDLang, sdb::Label, sdb::Description, sdb::Value,
                                                 sdb::CursorPos};

std::vector<std::string> InsertValues(int idLang, const SnippetInfo& s) {
  return {IntToStr(idLang), s.Label, s.Description, s.Value, IntToStr(s.CursorPos)};
}

}  // namespace

// Appends to the language's list without clearing it, which lets ReadFromDB run it once per table.
// False means the query failed; a table with no matching rows still gives true.
bool SnippetsInfo::ReadTable(const char* table, int idLang, bool user) {
  CppSQLite3Buffer order;
  // "%w" doubles any double quote in the name, as needed inside a quoted identifier. Sorting on
  // lower() puts "alpha" before "Beta", where plain byte order would put the capital first.
  order.format(" ORDER BY lower(\"%w\")", sdb::Label);
  if (!m_db->ExecQuery(table, settsql::SelectWhere(table, settsql::Equals(sdb::IDLang, idLang)) +
                                  static_cast<const char*>(order)))
    return false;
  auto& list = m_snippets[idLang];
  for (; !m_db->EndOfQuery(); m_db->NextRowQuery()) {
    SnippetInfo s;
    s.IDSnippet = m_db->GetIntFieldQuery(sdb::IDSnippet, 0);
    s.IDLang = idLang;
    s.Label = m_db->GetStringFieldQuery(sdb::Label, "");
    s.Description = m_db->GetStringFieldQuery(sdb::Description, "");
    s.Value = m_db->GetStringFieldQuery(sdb::Value, "");
    // Shipped snippets get -1 without reading the column.
    s.CursorPos = user ? m_db->GetIntFieldQuery(sdb::CursorPos, -1) : -1;
    s.user = user;
    list.push_back(s);
  }
  m_db->FinalizeQuery();
  return true;
}

void SnippetsInfo::ReadFromDB(int idLang) {
  if (!m_db) return;
  auto guard = m_db->Guard();
  m_snippets[idLang].clear();
  if (ReadTable(sdb::TSnippets, idLang, false)) ReadTable(sdb::TUserSnippets, idLang, true);
}

// Compares the stored user rows with the list inside one transaction. With rows 3 and 5 stored and
// a list holding 5 and a new snippet with id -1, row 3 is deleted, row 5 updated and the new one
// inserted.
void SnippetsInfo::WriteToDB(int idLang) {
  if (!m_db) return;
  auto guard = m_db->Guard();
  auto& list = m_snippets[idLang];
  // With nothing to keep, one delete replaces the comparison and needs no transaction of its own.
  if (list.empty()) {
    settsql::DeleteWhere(*m_db, sdb::TUserSnippets, settsql::Equals(sdb::IDLang, idLang));
    return;
  }
  if (!m_db->BeginTransaction()) return;
  // The selected rows change below: collect them and close the cursor first.
  std::vector<int> stored;
  CppSQLite3Buffer sql;
  sql.format("SELECT \"%w\" FROM \"%w\" WHERE %s", sdb::IDSnippet, sdb::TUserSnippets,
             settsql::Equals(sdb::IDLang, idLang).c_str());
  if (m_db->ExecQuery(sdb::TUserSnippets, static_cast<const char*>(sql))) {
    for (; !m_db->EndOfQuery(); m_db->NextRowQuery()) stored.push_back(m_db->GetIntFieldQuery(sdb::IDSnippet, 0));
    m_db->FinalizeQuery();
  }
  for (int id : stored) {
    const std::string condition = settsql::Equals(sdb::IDSnippet, id);
    const int at = FindUser(idLang, id);
    if (at >= 0) {
      const SnippetInfo& s = list[at];
      m_db->UpdateTable(sdb::TUserSnippets, kUserColumns,
                        {IntToStr(id), IntToStr(idLang), s.Label, s.Description, s.Value, IntToStr(s.CursorPos)},
                        condition);
    } else {
      settsql::DeleteWhere(*m_db, sdb::TUserSnippets, condition);
    }
  }
  for (auto& s : list) {
    // Shipped entries share this list and must not be copied into the user table; a negative id
    // marks a user snippet that has no row yet.
    if (s.IDSnippet >= 0 || !s.user) continue;
    if (m_db->InsertIntoTable(sdb::TUserSnippets, kInsertColumns, InsertValues(idLang, s)))
      s.IDSnippet = m_db->LastRowId();
  }
  if (!m_db->CommitTransaction()) m_db->RollbackTransaction();
}

// Gives the position in the list or -1. The user flag is tested too, because the two tables number
// their rows separately and a shipped snippet may carry the same id.
int SnippetsInfo::FindUser(int idLang, int idSnippet) {
  const auto& list = m_snippets[idLang];
  const auto it = std::find_if(list.begin(), list.end(),
                               [&](const SnippetInfo& s) { return s.user && s.IDSnippet == idSnippet; });
  return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

bool SnippetsInfo::GetSnippets(int idLang, std::vector<SnippetInfo>& out) {
  if (!m_db) return false;
  auto guard = m_db->Guard();
  if (m_snippets[idLang].empty()) ReadFromDB(idLang);
  out = m_snippets[idLang];
  return !out.empty();
}

// Answers from the cache when it has entries, otherwise counts rows without loading them. It uses
// find, since operator[] would add an empty entry for each language asked about.
bool SnippetsInfo::HasSnippets(int idLang) {
  if (!m_db) return false;
  auto guard = m_db->Guard();
  const auto it = m_snippets.find(idLang);
  if (it != m_snippets.end() && !it->second.empty()) return true;
  for (const char* table : {sdb::TSnippets, sdb::TUserSnippets}) {
    CppSQLite3Buffer sql;
    sql.format("SELECT COUNT(*) FROM \"%w\" WHERE %s", table, settsql::Equals(sdb::IDLang, idLang).c_str());
    if (m_db->ExecScalar(static_cast<const char*>(sql), 0) > 0) return true;
  }
  return false;
}

void SnippetsInfo::SetSnippetsArray(int idLang, const std::vector<SnippetInfo>& list) {
  if (!m_db) return;
  auto guard = m_db->Guard();
  // The cache is replaced first because WriteToDB works from it. New row ids therefore end up in
  // the cached copy, not in the caller's list.
  m_snippets[idLang] = list;
  WriteToDB(idLang);
}

int SnippetsInfo::AddSnippet(int idLang, const SnippetInfo& snippet) {
  if (!snippet.user) return -1;
  // Without a database an empty guard is used and the change stays in memory.
  auto guard = m_db ? m_db->Guard() : SharedSettsDB::ScopedGuard();
  auto& list = m_snippets[idLang];
  list.push_back(snippet);
  // Passing the cached element by reference lets the new row id reach the cache; the caller's
  // record is const and keeps its old id.
  AddSnippetToDB(idLang, list.back());
  return static_cast<int>(list.size()) - 1;
}

void SnippetsInfo::AddSnippetToDB(int idLang, SnippetInfo& snippet) {
  if (!m_db || !snippet.user) return;
  auto guard = m_db->Guard();
  if (m_db->InsertIntoTable(sdb::TUserSnippets, kInsertColumns, InsertValues(idLang, snippet)))
    snippet.IDSnippet = m_db->LastRowId();
}

// Replaces the whole cached record and returns its position, or -1 when the id belongs to no user
// snippet of this language.
int SnippetsInfo::EditSnippet(int idLang, const SnippetInfo& snippet) {
  auto guard = m_db ? m_db->Guard() : SharedSettsDB::ScopedGuard();
  const int at = FindUser(idLang, snippet.IDSnippet);
  if (at < 0) return -1;
  m_snippets[idLang][at] = snippet;
  UpdateSnippetInDB(snippet);
  return at;
}

void SnippetsInfo::UpdateSnippetInDB(const SnippetInfo& s) {
  if (!m_db || !s.user) return;
  m_db->UpdateTable(sdb::TUserSnippets, kUserColumns,
                    {IntToStr(s.IDSnippet), IntToStr(s.IDLang), s.Label, s.Description, s.Value,
                     IntToStr(s.CursorPos)},
                    settsql::Equals(sdb::IDSnippet, s.IDSnippet));
}

void SnippetsInfo::DeleteSnippet(int idLang, int idSnippet) {
  auto guard = m_db ? m_db->Guard() : SharedSettsDB::ScopedGuard();
  const int at = FindUser(idLang, idSnippet);
  if (at < 0) return;
  auto& list = m_snippets[idLang];
  // Positions returned earlier for later entries shift down by one here.
  list.erase(list.begin() + at);
  DeleteSnippetFromDB(idSnippet);
}

void SnippetsInfo::DeleteSnippetFromDB(int idSnippet) {
  if (!m_db) return;
  settsql::DeleteWhere(*m_db, sdb::TUserSnippets, settsql::Equals(sdb::IDSnippet, idSnippet));
}
