#pragma once

#include <string>
#include <vector>

#include "KeyedRows.h"
#include "SettsBase.h"

// One code template of this application.
struct TemplateInfo {
  void Set(const std::string& name, const std::string& description, const std::string& code, int type) {
    TemplateName = name;
    Description = description;
    Code = code;
    CodeType = type;
  }
  std::string TemplateName;
  std::string Description;
  std::string Code;
  int CodeType = 0;  // EDataType
  int IDTemplate = -1;
};

// This application's templates (TTemplates, whose application column is IDAPP).
class TemplatesInfo : public SettsBase {
 public:
  static int GetSettingsType() { return 16; }

  void ReadFromDB();
  std::vector<TemplateInfo>& GetTemplatesInfo();
  TemplateInfo GetTemplateInfoById(int id);
  // Updates the template with the record's id or inserts it; the id or -1.
  int SaveTemplateInfo(TemplateInfo& info);
  bool DeleteTemplateInfo(int id);

 private:
  bool m_loaded = false;
  KeyedRows<TemplateInfo, &TemplateInfo::IDTemplate> m_templates;
};
