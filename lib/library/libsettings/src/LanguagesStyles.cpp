/*
 * Reads a language's style rows into a fixed array of slots and caches that array per language. A
 * request loads a missing language first and then hands out either a pointer into the cache or a
 * copy.
 */
#include "LanguagesStyles.h"

#include "SettingsNames.h"
#include "SettsSql.h"
#include "SharedSettsDB.h"

bool LanguageStyles::ReadFromDB() {
  if (m_loaded || !m_db || m_idLang == -1) return false;
  auto guard = m_db->Guard();
  if (!m_db->ExecQuery(sdb::TEditorStyles,
                       settsql::SelectWhere(sdb::TEditorStyles, settsql::Equals(sdb::IDLang, m_idLang))))
    return false;
  for (; !m_db->EndOfQuery(); m_db->NextRowQuery()) {
    const int index = m_db->GetIntFieldQuery(sdb::StyleIndex, 0);
    // The index comes from the database and is used as an array subscript, so only 0 to 127 may
    // pass.
    if (index < 0 || index >= kSlots) continue;
    StyleInfoCls& slot = m_slots[index];
    slot.IDType = m_db->GetIntFieldQuery(sdb::IDType, 0);
    slot.Words = m_db->GetIntFieldQuery(sdb::Words, 0);
    slot.Description = m_db->GetStringFieldQuery(sdb::Description, "");
  }
  m_db->FinalizeQuery();
  m_loaded = true;
  return true;
}

// Stores the result even when the read failed; that unloaded entry keeps later requests from
// querying again.
bool LanguagesStyles::ReadLanguageStyleFromDB(int idLang) {
  auto guard = m_db ? m_db->Guard() : SharedSettsDB::ScopedGuard();
  LanguageStyles styles(idLang, m_db);
  const bool ok = styles.ReadFromDB();
  m_styles[idLang] = styles;
  return ok;
}

const StyleInfoCls* LanguagesStyles::GetLanguageStyles(int idLang, unsigned& count) {
  auto guard = m_db ? m_db->Guard() : SharedSettsDB::ScopedGuard();
  if (!m_styles.count(idLang)) ReadLanguageStyleFromDB(idLang);
  const LanguageStyles& styles = m_styles[idLang];
  count = styles.IsLoaded() ? LanguageStyles::kSlots : 0;
  return styles.IsLoaded() ? styles.Slots() : nullptr;
}

// Copies the slots, so a later reread does not affect the caller; on failure out is unchanged.
bool LanguagesStyles::GetLanguageStyles(int idLang, LanguageStyles& out) {
  auto guard = m_db ? m_db->Guard() : SharedSettsDB::ScopedGuard();
  unsigned count = 0;
  if (!GetLanguageStyles(idLang, count)) return false;
  out = m_styles[idLang];
  return true;
}
