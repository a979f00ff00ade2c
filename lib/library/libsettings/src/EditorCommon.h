#pragma once

#include <map>
#include <memory>
#include <string>

#include "SettingsHelper.h"
#include "SettsBase.h"

// One stored editor option.
struct SEditorSetting {
  std::string ECValue;
  int ECFormat = 0;
  bool stored = false;  // a row exists for it
};

// The eighteen editor switches.
struct SEditorCommonInfo {
  bool syntaxEnable = true;
  bool foldEnable = true;
  bool indentEnable = true;
  bool overTypeInitial = false;
  bool readOnlyInitial = false;
  bool wrapModeInitial = false;
  bool displayEOLEnable = false;
  bool indentGuideEnable = false;
  bool lineNumberEnable = true;
  bool longLineOnEnable = false;
  bool whiteSpaceEnable = false;
  bool dndEnable = false;
  bool autoCompQuotes = true;
  bool autoCompCloseTags = true;
  bool autoCompEnable = true;
  bool multipleAutoCompEnable = true;
  bool wrapSelectionWithQuotes = true;
  bool editOpeningAndClosingTag = true;
};

// The common editor options of this application and one configuration set
// (TEditorConfig), read once and written whole.
class EditorCommon : public SettsBase {
 public:
  static int GetSettingsType() { return 0; }

  explicit EditorCommon(int idEditorCommon);
  // A detached snapshot: the set and the options only, no database.
  EditorCommon(const EditorCommon& other);
  EditorCommon& operator=(const EditorCommon&) = delete;

  void ReadFromDB();
  // Every option in one transaction; any failed statement rolls back and
  // gives false, and options count as stored only after the commit.
  bool WriteToDB();
  bool GetBoolValue(const std::string& name, bool defaultValue);
  bool SetBoolValueByKey(const std::string& name, bool value);
  bool SetValue(const std::string& name, bool value);
  SEditorCommonInfo GetAllCommon();
  bool SetAllCommon(const SEditorCommonInfo& info);
  int GetIDEditorCommon() const { return m_idEditorCommon; }
  const std::map<std::string, SEditorSetting>& GetOptions() const { return m_options; }

  bool GetSyntaxEnable();
  bool GetFoldEnable();
  bool GetIndentEnable();
  bool GetOverTypeInitial();
  bool GetReadOnlyInitial();
  bool GetWrapModeInitial();
  bool GetDisplayEOLEnable();
  bool GetIndentGuideEnable();
  bool GetLineNumberEnable();
  bool GetLongLineNumberOnEnable();
  bool GetWhiteSpaceEnable();
  bool GetDndEnable();
  bool GetAutoCompQuotes();
  bool GetAutoCompCloseTags();
  bool GetAutoCompEnable();
  bool GetMultipleAutoCompEnable();
  bool GetWrapInQuotes();
  bool GetEditOpenAndEnd();
  bool SetSyntaxEnable(bool value);
  bool SetFoldEnable(bool value);
  bool SetIndentEnable(bool value);
  bool SetOverTypeInitial(bool value);
  bool SetReadOnlyInitial(bool value);
  bool SetWrapModeInitial(bool value);
  bool SetDisplayEOLEnable(bool value);
  bool SetIndentGuideEnable(bool value);
  bool SetLineNumberEnable(bool value);
  bool SetLongLineNumberOnEnable(bool value);
  bool SetWhiteSpaceEnable(bool value);
  bool SetDndEnable(bool value);
  bool SetAutoCompQuotes(bool value);
  bool SetAutoCompCloseTags(bool value);
  bool SetAutoCompEnable(bool value);
  bool SetMultipleAutoCompEnable(bool value);
  bool SetWrapInQuotes(bool value);
  bool SetEditOpenAndEnd(bool value);

 private:
  bool m_loaded = false;
  int m_idEditorCommon;
  std::map<std::string, SEditorSetting> m_options;
};

// The helper makes the object for configuration set 1.
template <>
struct SettsFactory<EditorCommon> {
  static std::unique_ptr<EditorCommon> Create() { return std::make_unique<EditorCommon>(1); }
};
