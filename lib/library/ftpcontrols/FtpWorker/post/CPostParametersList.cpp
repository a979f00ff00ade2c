/*
 * Keeps one form field per name in a map. Adding a field looks its name up first and replaces only
 * the value if found; the bytes overload goes the same way.
 */
#include "CPostParametersList.h"

CPostParametersList::~CPostParametersList()
{
    Release();
}

bool CPostParametersList::AddParameter(const CPostParameter& field)
{
    const auto found = m_params.find(field.GetParameterName());
    if (found != m_params.end())
        found->second.SetParameterValue(field);
    else
        m_params.emplace(field.GetParameterName(), field);
    return true;
}

bool CPostParametersList::AddParameter(const wxString& name, const std::string& bytes)
{
    return AddParameter(CPostParameter(name, bytes));
}

void CPostParametersList::Release()
{
    m_params.clear();
}
