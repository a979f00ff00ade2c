/*
 * Writes remote entries as tab-separated text and reads them back one at a time. The constructor
 * picks the direction: given an output string, Append adds to it; given a text, each GetEntry call
 * takes six fields from the tokenizer and overwrites the members behind the getters. For a link it
 * also replaces the name through InitFileNameFromLink, and getLink then takes that name apart, so
 * the getters and getLink describe the entry of the last successful GetEntry.
 */
#include "DragFilesBuffer.h"

#include <limits>
#include <vector>

#include "ListingText.h"

namespace
{
const wxString kSeparator = wxS("\t");

// Seconds since 1970 for which milliseconds still fit in 64 bits.
const wxInt64 kMaxSeconds = std::numeric_limits<wxInt64>::max() / 1000;

wxString SecondsText(const wxDateTime& time)
{
    if (!time.IsValid())
        return wxString();
    // wxDateTime counts in milliseconds, and plain division would round towards zero: -1500 gives
    // (1500 + 999) / 1000 = 2, hence -2 and not -1.
    const wxInt64 ms = time.GetValue().GetValue();
    // Whole seconds, rounded down also before 1970.
    const wxInt64 seconds = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
    return wxString::Format(wxS("%lld"), static_cast<long long>(seconds));
}

wxDateTime TimeFromSeconds(const wxString& text)
{
    wxLongLong_t seconds = 0;
    // An empty field fails the conversion and so reads back as an unknown time; the range test
    // keeps the multiplication by 1000 from overflowing.
    if (!text.ToLongLong(&seconds) || seconds > kMaxSeconds || seconds < -kMaxSeconds)
        return wxDateTime();
    return wxDateTime(wxLongLong(seconds * 1000));
}
} // namespace

// Every empty field counts, the last one of an entry too (an unknown
// time).
DragFilesBuffer::DragFilesBuffer(const wxString& text)
    : m_tokens(text, kSeparator, wxTOKEN_RET_EMPTY_ALL)
{
}

DragFilesBuffer::DragFilesBuffer(wxString* out) : m_out(out)
{
}

void DragFilesBuffer::Append(int type, const wxString& link, const wxString& name,
                             const wxString& perms, const wxULongLongNative& size,
                             const wxDateTime& time)
{
    if (m_out == nullptr)
        return;
    wxString& out = *m_out;
    out << type << kSeparator << link << kSeparator << name << kSeparator << perms << kSeparator
        << wxString::Format(wxS("%llu"), static_cast<unsigned long long>(size.GetValue()))
        << kSeparator << SecondsText(time) << kSeparator;
}

bool DragFilesBuffer::GetEntry()
{
    std::vector<wxString> fields;
    while (fields.size() < kFieldsPerEntry && m_tokens.HasMoreTokens())
    {
        const wxString field = m_tokens.GetNextToken();
        // Text after the final tab is no field.
        if (m_tokens.GetLastDelimiter() == wxUniChar(0))
            break;
        fields.push_back(field);
    }
    // Members are assigned only past this point, so an entry cut short leaves the previous one in
    // place.
    if (fields.size() < kFieldsPerEntry)
        return false;
    if (!fields[0].ToLong(&m_type))
        m_type = 0;
    m_linkText = fields[1];
    m_name = fields[2];
    const wxString& perms = fields[3];
    m_link = perms.StartsWith(wxS("l"));
    m_folder = !m_link && perms.StartsWith(wxS("d"));
    // Replaces the name field just read by one taken from m_linkText, which must be set by now.
    if (m_link)
        InitFileNameFromLink();
    wxULongLong_t size = 0;
    m_size = fields[4].ToULongLong(&size) ? size : 0;
    m_time = TimeFromSeconds(fields[5]);
    return true;
}

void DragFilesBuffer::InitFileNameFromLink()
{
    wxString text = m_linkText;
    const size_t arrow = text.find(wxS("-> "));
    if (arrow != wxString::npos)
    {
        m_name = text.substr(arrow + 3);
        return;
    }
    if (text.length() >= 2 && text.EndsWith(wxS("/")) && text[text.length() - 2] != wxS('.'))
    {
        text.RemoveLast();
        // "ftp://host/" names no file at all.
        const size_t scheme = text.find(wxS("//"));
        if (scheme != wxString::npos && text.find(wxS('/'), scheme + 2) == wxString::npos)
            text.clear();
    }
    m_name = text.AfterLast(wxS('/'));
}

bool DragFilesBuffer::getLink(int& ups, wxString& out) const
{
    if (!m_link)
        return false;
    return ListingText::RelativeLinkTarget(m_name, ups, out);
}
