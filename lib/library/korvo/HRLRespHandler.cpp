/*
 * Checks a server reply and keeps its errors for the reply handlers built on this base. Init must
 * come first: it stores the reply and tests the common fields, after which ValidateMsg reads the
 * status and fills the error list that the getters serve. ValidateWith adds a test for members a
 * certain kind of reply needs. Each failed check leaves its text in m_errorText, which GetError
 * hands out.
 */
#include "HRLRespHandler.h"

#include "Harrowline.h"
#include "KorvoJson.h"

bool HRLRespHandler::Init(Harrowline* owner, Json::Value reply, unsigned long job, long taskId)
{
    m_job = job;
    m_taskId = taskId;
    // The shorter Init leaves m_job and m_taskId alone, so the values set above survive it.
    return Init(owner, std::move(reply));
}

bool HRLRespHandler::Init(Harrowline* owner, Json::Value reply)
{
    // Leftovers of the previous reply must go before the first check, or GetError would report
    // them for this one.
    ClearErrors();
    m_result.clear();
    m_owner = owner;
    m_reply = std::move(reply);
    const Json::Value& status = KorvoJson::Member(m_reply, "status");
    const Json::Value& session = KorvoJson::Member(m_reply, "session_id");
    if (!status.isString() || !session.isString())
    {
        m_errorText = wxS("The message does not contain all expected common fields.");
        return false;
    }
    // The session id reaches the client before the status is judged, so a reply that reports a
    // failure updates it too.
    if (m_owner != nullptr)
        m_owner->SetSessionId(session.asString());
    return true;
}

bool HRLRespHandler::ValidateMsg()
{
    m_errors.clear();
    if (KorvoJson::IsText(m_reply, "status", "success"))
        return true;
    const Json::Value& errors = KorvoJson::Member(m_reply, "errors");
    // A failure without an error array leaves m_errors empty, so the code getter returns 0 and
    // only the text tells of it.
    if (!errors.isArray())
    {
        m_errorText = wxS("The message status field reported a failure.");
        return false;
    }
    std::string text;
    for (const Json::Value& entry : errors)
    {
        SResponseError error;
        error.description = KorvoJson::GetText(entry, "error_description");
        error.code = KorvoJson::GetCode(entry, "error_code");
        error.localizedDescription = KorvoJson::GetText(entry, "error_description_locale");
        error.severity = KorvoJson::GetInt(entry, "error_severity", 0);
        m_errors.push_back(error);
        // One line per entry: code 5 with "Denied" gives "5 - Denied" and a line break. GetError
        // trims the last break.
        text += std::to_string(error.code) + " - " + error.description + "\n";
    }
    m_errorText = wxString::FromUTF8(text);
    return false;
}

bool HRLRespHandler::ValidateWith(std::initializer_list<const char*> members,
                                  const wxChar* missingText)
{
    // The qualified name is needed: derived ValidateMsg overrides call ValidateWith, and a virtual
    // call here would lead back to them without end.
    if (!HRLRespHandler::ValidateMsg())
        return false;
    for (const char* member : members)
    {
        // isMember may only be asked of an object, hence the order. A member whose value is null
        // still counts as present.
        if (!m_reply.isObject() || !m_reply.isMember(member))
        {
            m_errorText = missingText;
            return false;
        }
    }
    return true;
}

bool HRLRespHandler::GetError(wxString& text) const
{
    // The caller's text is replaced even when the result is false.
    text = m_errorText;
    text.Trim(true);
    return !text.empty();
}

void HRLRespHandler::ClearErrors()
{
    m_errorText.clear();
    m_errors.clear();
}

bool HRLRespHandler::HasErrorCode(int code) const
{
    for (const SResponseError& error : m_errors)
    {
        if (error.code == code)
            return true;
    }
    return false;
}

int HRLRespHandler::GetFirstServerErrorCode() const
{
    return m_errors.empty() ? 0 : m_errors.front().code;
}

std::string HRLRespHandler::GetFirstServerErrorText() const
{
    return m_errors.empty() ? std::string() : m_errors.front().description;
}

int HRLRespHandler::GetFirstServerErrorSeverity() const
{
    return m_errors.empty() ? 0 : m_errors.front().severity;
}
