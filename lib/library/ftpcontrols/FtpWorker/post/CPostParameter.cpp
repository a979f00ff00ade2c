/*
 * Holds a form field's value as bytes, with trailing white space cut off, and as text when it was
 * given as text. Both constructors go through the setters, so they trim alike.
 */
#include "CPostParameter.h"

CPostParameter::CPostParameter(const wxString& name, const wxString& value) : m_name(name)
{
    SetParameterValue(value);
}

CPostParameter::CPostParameter(const wxString& name, const std::string& value) : m_name(name)
{
    SetParameterValue(value);
}

void CPostParameter::SetParameterValue(const wxString& text)
{
    static const wxString kTrailingSpace(wxS(" \t\r\n\v\f"));
    const size_t last = text.find_last_not_of(kTrailingSpace);
    // A value of white space alone becomes empty.
    m_text = last == wxString::npos ? wxString() : text.substr(0, last + 1);
    const wxScopedCharBuffer utf8 = m_text.utf8_str();
    m_bytes.assign(utf8.data(), utf8.length());
    m_isBytes = false;
}

void CPostParameter::SetParameterValue(const std::string& bytes)
{
    const size_t last = bytes.find_last_not_of("\n\t ");
    m_bytes = last == std::string::npos ? std::string() : bytes.substr(0, last + 1);
    m_isBytes = true;
}

void CPostParameter::SetParameterValue(const CPostParameter& other)
{
    // Copied as stored, so text, bytes and flag stay in step.
    m_text = other.m_text;
    m_bytes = other.m_bytes;
    m_isBytes = other.m_isBytes;
}
