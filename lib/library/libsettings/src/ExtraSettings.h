#pragma once

#include <map>
#include <string>

#include "SettsBase.h"
#include "SharedSettsDB.h"

// One cached row of TExtraSettings.
struct SProgramData {
  std::string value;
  int format = DT_INTEGER;
  int IDExtraSettings = -1;
};

// This application's named program settings (TExtraSettings), each a text
// with its type. Every public operation holds the database's guard; the
// reference GetProgramSettings hands out is for main-thread callers.
class ExtraSettings : public SettsBase {
 public:
  static int GetSettingsType() { return 2; }

  void ReadFromDB();
  bool ReloadDB();
  std::map<std::string, SProgramData>& GetProgramSettings();
  // Writes the name's row unless the store already holds this value and
  // type; false when it could not be written (nothing is cached then).
  bool SetProgramSetting(const std::string& name, const std::string& value, EDataType type);
  bool SetProgramSetting(const std::string& name, int value);
  // Only for a setting stored with type DT_INTEGER; its leading number.
  int GetProgramSettingAsInt(const std::string& name, int defaultValue);
  // Only for a setting stored with type DT_STRING.
  std::string GetProgramSettingAsString(const std::string& name, const std::string& defaultValue);
  int InsertSettingInDb(const std::string& name, const std::string& value, EDataType type);
  bool UpdateSettingInDb(int key, const std::string& name, const std::string& value, EDataType type);

 private:
  // What the store holds under one name.
  struct StoredRows {
    bool read = false;
    int newestKey = 0;  // 0: no row
    bool holdValue = true;  // every row holds the value and the type
  };

  StoredRows ReadStoredRows(const char* condition, const std::string& value, EDataType type);
  // The key of the name's row, now holding the value, or -1.
  int WriteSetting(const std::string& name, const std::string& value, EDataType type);
  bool UpdateWhere(const char* condition, const std::string& name, const std::string& value,
                   EDataType type);

  bool m_loaded = false;
  std::map<std::string, SProgramData> m_settings;
};
