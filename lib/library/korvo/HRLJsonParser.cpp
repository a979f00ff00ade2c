/*
 * Parses JSON text into a document and keeps a pointer, the root, to the part of it a caller is
 * interested in. DoParse fills the document and resets the root, SetRoot moves the root down one
 * member at a time, and GetRoot or TakeRoot hands that part out.
 */
#include "HRLJsonParser.h"

#include <exception>

#include <json/reader.h>

#include "FtpLog.h"
#include "JsonHelper.h"
#include "KorvoJson.h"

// The old reader: replies are read as the service has always been read.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

bool HRLJsonParser::DoParse(const std::string& text)
{
    // Everything is reset first, so a failed parse leaves nothing of an earlier document, and the
    // root no longer points into it.
    m_parsed = false;
    m_errors.clear();
    m_document = Json::Value();
    m_root = &m_document;
    if (text.empty())
        return false;
    Json::Reader reader;
    bool ok = false;
    try
    {
        ok = reader.parse(text, m_document, false);
        m_errors = reader.getFormattedErrorMessages();
    }
    catch (const std::exception& error)
    {
        // Nesting beyond the reader's limit.
        m_document = Json::Value();
        m_errors = error.what();
    }
    // "{}", "[]" or a bare number is valid JSON but has size 0, so it counts as not parsed. The
    // error text is then empty.
    m_parsed = ok && m_document.size() > 0;
    return m_parsed;
}

#pragma GCC diagnostic pop

bool HRLJsonParser::Parse(const std::string& text)
{
    if (DoParse(text))
        return true;
    FTP_LOG(TS_WARNING, wxS("Failed to parse message: %s"), wxString::FromUTF8(m_errors));
    return false;
}

bool HRLJsonParser::Parse(const wxString& text)
{
    return Parse(std::string(text.utf8_str().data()));
}

bool HRLJsonParser::SetRoot(const std::string& key)
{
    // The key is looked up in the current root, so calls can be chained to go deeper. No copy is
    // made: the root points into m_document.
    if (m_root->isObject() && m_root->isMember(key))
    {
        m_root = &(*m_root)[key];
        return true;
    }
    m_root = &m_document;
    return false;
}

bool HRLJsonParser::SetRoot(const std::string& key, const wxString& text)
{
    // Only the very first character is tested, so leading white space fails too. An earlier
    // document and root then stay as they were.
    if (!text.StartsWith(wxS("{")))
        return false;
    if (!DoParse(KorvoJson::Utf8Of(text)))
        return false;
    return SetRoot(key);
}

Json::Value HRLJsonParser::GetRoot() const
{
    return *m_root;
}

Json::Value HRLJsonParser::TakeRoot()
{
    Json::Value root;
    // The swap leaves null in the document where the root was. Once "response" has been taken,
    // GetMsgId can no longer find its id, so read that first.
    root.swap(*const_cast<Json::Value*>(m_root));
    return root;
}

int HRLJsonParser::GetMsgId() const
{
    // m_parsed stays true after TakeRoot has emptied the whole document, hence the second test.
    if (!m_parsed || m_document.empty())
        return -1;
    // Read in place: a copy of the response cost as much as its parse.
    return JsonHelper::GetInt(KorvoJson::Member(m_document, "response"), "message_id", -1);
}

std::list<std::string> HRLJsonParser::GetMsgMembers() const
{
    std::list<std::string> names;
    if (m_document.isObject())
    {
        for (const std::string& name : m_document.getMemberNames())
            names.push_back(name);
    }
    return names;
}

bool HRLJsonParser::GetErrorMessages(std::string& text) const
{
    if (m_parsed)
    {
        text.clear();
        return false;
    }
    text = m_errors;
    return true;
}
