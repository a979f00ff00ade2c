#ifndef GF_KORVO_HRLJSONPARSER_H
#define GF_KORVO_HRLJSONPARSER_H

#include <list>
#include <string>

#include <json/value.h>
#include <wx/string.h>

// Reads one reply (or one JSON parameter text) and selects a member of it
// as root. One parser per use; never throws.
class HRLJsonParser
{
public:
    HRLJsonParser() = default;
    HRLJsonParser(const HRLJsonParser&) = delete;
    HRLJsonParser& operator=(const HRLJsonParser&) = delete;

    // True only when the text parsed into a document with at least one
    // member or element.
    bool DoParse(const std::string& text);
    // DoParse, with a warning in the log when it fails.
    bool Parse(const std::string& text);
    bool Parse(const wxString& text);
    // The member key of the current root becomes the root; false (and the
    // document the root again) when there is none.
    bool SetRoot(const std::string& key);
    // Parses text (UTF-8) when it starts with "{", then SetRoot(key).
    bool SetRoot(const std::string& key, const wxString& text);
    Json::Value GetRoot() const;
    // The current root moved out, for a reply that is handled once.
    Json::Value TakeRoot();
    // "response"."message_id" of the document, -1 when absent.
    int GetMsgId() const;
    std::list<std::string> GetMsgMembers() const;
    // False with an empty text after a successful parse; else the reader's
    // error text and true.
    bool GetErrorMessages(std::string& text) const;
    bool IsParsed() const { return m_parsed; }

private:
    bool m_parsed = false;
    Json::Value m_document;
    const Json::Value* m_root = &m_document;
    std::string m_errors;
};

#endif
