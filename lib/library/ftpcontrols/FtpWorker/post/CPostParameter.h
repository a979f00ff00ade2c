#ifndef GF_FTPWORKER_CPOSTPARAMETER_H
#define GF_FTPWORKER_CPOSTPARAMETER_H

#include <string>

#include <wx/string.h>

// One form field of a POST job. The value is sent as bytes; a value given
// as text is sent as its UTF-8 encoding.
class CPostParameter
{
public:
    CPostParameter() = default;
    CPostParameter(const wxString& name, const wxString& value);
    CPostParameter(const wxString& name, const std::string& value);

    void SetParameterName(const wxString& name) { m_name = name; }
    // Trailing white space is dropped.
    void SetParameterValue(const wxString& text);
    // Trailing line feeds, tabs and blanks are dropped (a carriage return
    // stays); the text value is left as it was.
    void SetParameterValue(const std::string& bytes);
    // Takes the other field's value; the name stays.
    void SetParameterValue(const CPostParameter& other);

    wxString GetParameterName() const { return m_name; }
    // The bytes, zero-terminated (a reader taking a C string stops at the
    // first zero byte).
    const char* GetParameterValue() const { return m_bytes.c_str(); }
    const std::string& GetParameterBytes() const { return m_bytes; }
    const wxString& GetParameterText() const { return m_text; }
    bool IsBytes() const { return m_isBytes; }

private:
    wxString m_name;
    wxString m_text;
    std::string m_bytes;
    bool m_isBytes = false;
};

#endif
