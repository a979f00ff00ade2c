/*
 * Keeps named editor options as text in a map and mirrors them to TEditorConfig. Getters load the
 * rows on first use and fall back to a default when the name is absent; setters change the map and
 * write it back only if some text changed. kSwitches ties the key, default and struct member of a
 * switch together for the bulk calls and for the accessors made by the macro. Methods that hold
 * the database guard call others that take it again, so it must allow re-entry on the same thread.
 */
#include "EditorCommon.h"

#include <vector>

#include "SettingsNames.h"
#include "SettsSql.h"
#include "SharedSettsDB.h"

namespace {

// The switches in their fixed order: key, default, member of SEditorCommonInfo.
struct Switch {
  const char* key;
  bool defaultValue;
  bool SEditorCommonInfo::*member;
};

// SwitchId indexes this array by position, so an entry added or moved here needs the same change
// there. The defaults equal the initial values in SEditorCommonInfo, and the two should be changed
// together.
const Switch kSwitches[] = {
    {"syntaxEnable", true, &SEditorCommonInfo::syntaxEnable},
    {"foldEnable", true, &SEditorCommonInfo::foldEnable},
    {"indentEnable", true, &SEditorCommonInfo::indentEnable},
    {"overTypeInitial", false, &SEditorCommonInfo::overTypeInitial},
    {"readOnlyInitial", false, &SEditorCommonInfo::readOnlyInitial},
    {"wrapModeInitial", false, &SEditorCommonInfo::wrapModeInitial},
    {"displayEOLEnable", false, &SEditorCommonInfo::displayEOLEnable},
    {"indentGuideEnable", false, &SEditorCommonInfo::indentGuideEnable},
    {"lineNumberEnable", true, &SEditorCommonInfo::lineNumberEnable},
    {"longLineOnEnable", false, &SEditorCommonInfo::longLineOnEnable},
    {"whiteSpaceEnable", false, &SEditorCommonInfo::whiteSpaceEnable},
    {"dndEnable", false, &SEditorCommonInfo::dndEnable},
    {"autoCompQuotes", true, &SEditorCommonInfo::autoCompQuotes},
    {"autoCompCloseTags", true, &SEditorCommonInfo::autoCompCloseTags},
    {"autoCompEnable", true, &SEditorCommonInfo::autoCompEnable},
    {"multipleAutoCompEnable", true, &SEditorCommonInfo::multipleAutoCompEnable},
    {"wrapSelectionWithQuotes", true, &SEditorCommonInfo::wrapSelectionWithQuotes},
    {"editOpeningAndClosingTag", true, &SEditorCommonInfo::editOpeningAndClosingTag},
};

// The order is that of kSwitches: kLineNumber is 8, and kSwitches[8] is lineNumberEnable.
enum SwitchId {
  kSyntax, kFold, kIndent, kOverType, kReadOnly, kWrapMode, kDisplayEOL, kIndentGuide, kLineNumber,
  kLongLine, kWhiteSpace, kDnd, kQuotes, kCloseTags, kAutoComp, kMultipleAutoComp, kWrapInQuotes, kEditOpenAndEnd
};

}  // namespace

EditorCommon::EditorCommon(int idEditorCommon) : m_idEditorCommon(idEditorCommon) {}

// The base is built afresh instead of copied, so the snapshot gets no database from the other
// object. ReadFromDB then returns at once, and the getters answer from the copied options.
EditorCommon::EditorCommon(const EditorCommon& other)
    : SettsBase(), m_idEditorCommon(other.m_idEditorCommon), m_options(other.m_options) {}

void EditorCommon::ReadFromDB() {
  if (!m_db) return;
  auto guard = m_db->Guard();
  // Tested under the guard, so that two threads do not both load. A failed query leaves the flag
  // false, and the next getter tries again.
  if (m_loaded) return;
  const std::string condition = settsql::Equals(sdb::IDApp, m_IDApp, sdb::IDEditorCommon, m_idEditorCommon);
  if (!m_db->ExecQuery(sdb::TEditorConfig, settsql::SelectWhere(sdb::TEditorConfig, condition))) return;
  for (; !m_db->EndOfQuery(); m_db->NextRowQuery()) {
    // The option name is the map key, so a second row of the same name overwrites the first.
    SEditorSetting& option = m_options[m_db->GetStringFieldQuery(sdb::ECName, "")];
    option.ECValue = m_db->GetStringFieldQuery(sdb::ECValue, "");
    option.ECFormat = m_db->GetIntFieldQuery(sdb::ECFormat, 0);
    // Makes WriteToDB update this row instead of inserting another.
    option.stored = true;
  }
  m_db->FinalizeQuery();
  m_loaded = true;
}

bool EditorCommon::WriteToDB() {
  if (!m_db) return false;
  auto guard = m_db->Guard();
  if (!m_db->BeginTransaction()) return false;
  bool ok = true;
  for (auto it = m_options.begin(); ok && it != m_options.end(); ++it) {
    const SEditorSetting& option = it->second;
    CppSQLite3Buffer sql;
    // Straight SQL: these values never pass the column cipher.
    if (option.stored) {
      // %w doubles the double quotes inside an identifier. %Q wraps a value in single quotes and
      // doubles those within, so it's becomes 'it''s'. The arguments must follow the order of the
      // placeholders.
      sql.format("UPDATE \"%w\" SET \"%w\"=%Q, \"%w\"=%d WHERE \"%w\"=%Q AND \"%w\"=%d AND \"%w\"=%d;",
                 sdb::TEditorConfig, sdb::ECValue, option.ECValue.c_str(), sdb::ECFormat, option.ECFormat,
                 sdb::ECName, it->first.c_str(), sdb::IDApp, m_IDApp, sdb::IDEditorCommon, m_idEditorCommon);
    } else {
      sql.format("INSERT INTO \"%w\" (\"%w\", \"%w\", \"%w\", \"%w\", \"%w\") VALUES ( %d, %d, %Q, %Q, %d );",
                 sdb::TEditorConfig, sdb::IDEditorCommon, sdb::IDApp, sdb::ECName, sdb::ECValue, sdb::ECFormat,
                 m_idEditorCommon, m_IDApp, it->first.c_str(), option.ECValue.c_str(), option.ECFormat);
    }
    ok = m_db->ExecDML(static_cast<const char*>(sql));
  }
  // After a failed statement the commit is not tried; a failed commit is rolled back too.
  if (!ok || !m_db->CommitTransaction()) {
    m_db->RollbackTransaction();
    return false;
  }
  // Marking inside the loop would be wrong after a rollback: the next write would update rows that
  // were never inserted.
  for (auto& [name, option] : m_options) option.stored = true;
  return true;
}

bool EditorCommon::GetBoolValue(const std::string& name, bool defaultValue) {
  auto guard = m_db ? m_db->Guard() : SharedSettsDB::ScopedGuard();
  ReadFromDB();
  const auto it = m_options.find(name);
  // The default serves only when the name is absent. A stored text other than "1", even an empty
  // one, reads as false.
  return it == m_options.end() ? defaultValue : it->second.ECValue == "1";
}

// Changes the map only and tells whether the text changed. A new name starts with empty text, so
// its first value counts as a change even when it equals the default.
bool EditorCommon::SetBoolValueByKey(const std::string& name, bool value) {
  auto guard = m_db ? m_db->Guard() : SharedSettsDB::ScopedGuard();
  ReadFromDB();
  SEditorSetting& option = m_options[name];
  const std::string old = option.ECValue;
  option.ECValue = value ? "1" : "0";
  return option.ECValue != old;
}

// An unchanged value skips the write and gives false, so false does not by itself mean that the
// database failed.
bool EditorCommon::SetValue(const std::string& name, bool value) {
  auto guard = m_db ? m_db->Guard() : SharedSettsDB::ScopedGuard();
  return SetBoolValueByKey(name, value) && WriteToDB();
}

SEditorCommonInfo EditorCommon::GetAllCommon() {
  // Held over the whole loop, so that another thread using the guard cannot change a switch
  // halfway through the snapshot.
  auto guard = m_db ? m_db->Guard() : SharedSettsDB::ScopedGuard();
  SEditorCommonInfo info;
  for (const auto& s : kSwitches) info.*(s.member) = GetBoolValue(s.key, s.defaultValue);
  return info;
}

bool EditorCommon::SetAllCommon(const SEditorCommonInfo& info) {
  auto guard = m_db ? m_db->Guard() : SharedSettsDB::ScopedGuard();
  ReadFromDB();
  int changes = 0;
  // The sum makes every switch get its value; joining the calls with || would stop at the first
  // change. All changes then go out in a single WriteToDB.
  for (const auto& s : kSwitches) changes += SetBoolValueByKey(s.key, info.*(s.member)) ? 1 : 0;
  return changes > 0 && WriteToDB();
}

// Makes a getter and a setter from one id, so both use the same key and the getter takes the
// default from the same entry.
#define GF_EDITOR_SWITCH(Getter, Setter, id)                                      \
  bool EditorCommon::Getter() { return GetBoolValue(kSwitches[id].key, kSwitches[id].defaultValue); } \
  bool EditorCommon::Setter(bool value) { return SetValue(kSwitches[id].key, value); }

// Some accessor names differ from their keys: GetWrapInQuotes reads wrapSelectionWithQuotes, and
// GetEditOpenAndEnd reads editOpeningAndClosingTag.
GF_EDITOR_SWITCH(GetSyntaxEnable, SetSyntaxEnable, kSyntax)
GF_EDITOR_SWITCH(GetFoldEnable, SetFoldEnable, kFold)
GF_EDITOR_SWITCH(GetIndentEnable, SetIndentEnable, kIndent)
GF_EDITOR_SWITCH(GetOverTypeInitial, SetOverTypeInitial, kOverType)
GF_EDITOR_SWITCH(GetReadOnlyInitial, SetReadOnlyInitial, kReadOnly)
GF_EDITOR_SWITCH(GetWrapModeInitial, SetWrapModeInitial, kWrapMode)
GF_EDITOR_SWITCH(GetDisplayEOLEnable, SetDisplayEOLEnable, kDisplayEOL)
GF_EDITOR_SWITCH(GetIndentGuideEnable, SetIndentGuideEnable, kIndentGuide)
GF_EDITOR_SWITCH(GetLineNumberEnable, SetLineNumberEnable, kLineNumber)
GF_EDITOR_SWITCH(GetLongLineNumberOnEnable, SetLongLineNumberOnEnable, kLongLine)
GF_EDITOR_SWITCH(GetWhiteSpaceEnable, SetWhiteSpaceEnable, kWhiteSpace)
GF_EDITOR_SWITCH(GetDndEnable, SetDndEnable, kDnd)
GF_EDITOR_SWITCH(GetAutoCompQuotes, SetAutoCompQuotes, kQuotes)
GF_EDITOR_SWITCH(GetAutoCompCloseTags, SetAutoCompCloseTags, kCloseTags)
GF_EDITOR_SWITCH(GetAutoCompEnable, SetAutoCompEnable, kAutoComp)
GF_EDITOR_SWITCH(GetMultipleAutoCompEnable, SetMultipleAutoCompEnable, kMultipleAutoComp)
GF_EDITOR_SWITCH(GetWrapInQuotes, SetWrapInQuotes, kWrapInQuotes)
GF_EDITOR_SWITCH(GetEditOpenAndEnd, SetEditOpenAndEnd, kEditOpenAndEnd)
#undef GF_EDITOR_SWITCH
