/*
 * Caches this application's templates and writes changes through to the TTemplates table. Each
 * public call first runs ReadFromDB, which queries once and then returns at once because of
 * m_loaded. Saving and deleting work on the loaded list, so loading has to come before any lookup
 * by id.
 */
#include "TemplatesInfo.h"

#include <algorithm>

#include "SettingsNames.h"
#include "SettsSql.h"
#include "SharedSettsDB.h"

void TemplatesInfo::ReadFromDB() {
  // Without a database there is nothing to read.
  if (!m_db) return;
  auto guard = m_db->Guard();
  // Tested under the guard, so two threads cannot both load. The flag is set only after a complete
  // read, so a failed query is tried again on the next call.
  if (m_loaded) return;
  m_templates.items.clear();
  if (!m_db->ExecQuery(sdb::TTemplates, settsql::SelectWhere(sdb::TTemplates, settsql::Equals(sdb::IDAPP, m_IDApp))))
    return;
  for (; !m_db->EndOfQuery(); m_db->NextRowQuery()) {
    TemplateInfo t;
    t.IDTemplate = m_db->GetIntFieldQuery(sdb::IDTemplate, 0);
    t.CodeType = m_db->GetIntFieldQuery(sdb::CodeType, 0);
    t.TemplateName = m_db->GetStringFieldQuery(sdb::TemplateName, "");
    t.Description = m_db->GetStringFieldQuery(sdb::Description, "");
    t.Code = m_db->GetStringFieldQuery(sdb::Code, "");
    m_templates.items.push_back(t);
  }
  m_db->FinalizeQuery();
  m_loaded = true;
}

// Hands out the cached vector itself, not a copy: a later insert or delete through this class can
// invalidate references and iterators into it. Without a database the list is empty.
std::vector<TemplateInfo>& TemplatesInfo::GetTemplatesInfo() {
  ReadFromDB();
  return m_templates.items;
}

TemplateInfo TemplatesInfo::GetTemplateInfoById(int id) {
  if (!m_db) return TemplateInfo();
  auto guard = m_db->Guard();
  ReadFromDB();
  return m_templates.CopyOf(id);
}

int TemplatesInfo::SaveTemplateInfo(TemplateInfo& info) {
  if (!m_db) return -1;
  auto guard = m_db->Guard();
  ReadFromDB();
  const std::vector<std::string> columns = {sdb::IDAPP, sdb::TemplateName, sdb::Description, sdb::Code,
                                            sdb::CodeType};
  const std::vector<std::string> values = {IntToStr(m_IDApp), info.TemplateName, info.Description, info.Code,
                                           IntToStr(info.CodeType)};
  const auto it = m_templates.Find(info.IDTemplate);
  if (it != m_templates.items.end()) {
    // The table is changed before the cache, so a failed update leaves the cached template as it
    // was.
    if (!m_db->UpdateTable(sdb::TTemplates, columns, values, settsql::Equals(sdb::IDTemplate, it->IDTemplate)))
      return -1;
    it->Set(info.TemplateName, info.Description, info.Code, info.CodeType);
    return it->IDTemplate;
  }
  if (!m_db->InsertIntoTable(sdb::TTemplates, columns, values)) return -1;
  // An id that matches no template is replaced: a record arriving with 7 and stored as row 12
  // leaves with 12.
  info.IDTemplate = m_db->LastRowId();
  m_templates.items.push_back(info);
  return info.IDTemplate;
}

bool TemplatesInfo::DeleteTemplateInfo(int id) {
  if (!m_db) return false;
  auto guard = m_db->Guard();
  ReadFromDB();
  return m_templates.Delete(*m_db, sdb::TTemplates, sdb::IDTemplate, id);
}
