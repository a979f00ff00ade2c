#ifndef GF_FTPWORKER_CPOSTPARAMETERSLIST_H
#define GF_FTPWORKER_CPOSTPARAMETERSLIST_H

#include <map>
#include <string>

#include <wx/string.h>

#include "CPostParameter.h"

// The form fields of a POST job, one per name, visited in name order.
class CPostParametersList
{
public:
    typedef std::map<wxString, CPostParameter> ParamMap;

    CPostParametersList() = default;
    CPostParametersList(const CPostParametersList& other) = default;
    CPostParametersList& operator=(const CPostParametersList& other) = default;
    ~CPostParametersList();

    // A field of the same name takes the new value. Always true.
    bool AddParameter(const CPostParameter& field);
    bool AddParameter(const wxString& name, const std::string& bytes);
    const ParamMap& GetParamList() const { return m_params; }
    void Release();

private:
    ParamMap m_params;
};

#endif
