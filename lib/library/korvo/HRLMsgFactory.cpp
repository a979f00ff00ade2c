/*
 * Keeps the client's identity, session and supplements, and builds request texts from them. Init
 * stores the application's values; each Make method then creates an HRLJsonMsg, which reads its
 * header back through the locked getters, adds its own members and returns the written text. The
 * mutex is not recursive, so a message must not be constructed while m_lock is held.
 */
#include "HRLMsgFactory.h"

#include "HRLJsonMsg.h"
#include "HRLJsonParser.h"
#include "Harrowline.h"
#include "JsonHelper.h"

namespace
{
std::string Utf8(const wxString& text)
{
    return std::string(text.utf8_str().data());
}
}

void HRLMsgFactory::Init(const wxString& applicationId, const wxString& applicationVersion,
                         const wxString& platform, Harrowline* owner,
                         const wxString& platformVersion, const wxString& language)
{
    HRLJsonParser parser;
    bool parsed = false;
    // Parsed into a local parser before locking, so other threads do not wait for it.
    if (owner != nullptr)
        parsed = parser.DoParse(owner->GetConfig().supplements);
    std::lock_guard<std::mutex> lock(m_lock);
    m_clientVersion = 1;
    m_applicationId = Utf8(applicationId);
    m_applicationVersion = Utf8(applicationVersion);
    m_platform = Utf8(platform);
    m_platformVersion = Utf8(platformVersion);
    m_language = Utf8(language);
    m_owner = owner;
    // Without an owner the earlier supplements stay in force. The session id and the manifested
    // flag are not touched by Init at all.
    if (owner != nullptr)
    {
        m_supplementsValid = parsed;
        m_supplements = parsed ? parser.GetRoot() : Json::Value();
    }
}

void HRLMsgFactory::SetSessionId(const std::string& sessionId)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_sessionId = sessionId;
}

std::string HRLMsgFactory::GetSessionId() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    // The copy is made while the lock is held, so a SetSessionId on another thread cannot change
    // it halfway.
    return m_sessionId;
}

std::string HRLMsgFactory::GetApplicationId() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_applicationId;
}

Json::Value HRLMsgFactory::GetSupplements() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    // A null value stands for "none": AddJsonSupplement tests for an object and then adds nothing.
    return m_supplementsValid ? m_supplements : Json::Value();
}

bool HRLMsgFactory::SupplementsValid() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_supplementsValid;
}

void HRLMsgFactory::AddApplicationInfo(HRLJsonMsg* message) const
{
    if (message == nullptr)
        return;
    std::lock_guard<std::mutex> lock(m_lock);
    Json::Value& value = message->GetValueRef();
    // These are plain assignments, so they replace supplements of the same name that the
    // constructor of the message has already merged in.
    value["client_version"] = m_clientVersion;
    value["application_version"] = m_applicationVersion;
    value["platform"] = m_platform;
    value["platform_version"] = m_platformVersion;
    value["language"] = m_language;
}

wxString HRLMsgFactory::AddApplicationInfo() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    // The first two pairs are present even when the version is empty; the others are left out when
    // they have no value. With only a platform "p" and version "2" the result is
    // "client_version=1&application_version=2&platform=p".
    std::string query = "client_version=" + std::to_string(m_clientVersion)
                        + "&application_version=" + m_applicationVersion;
    if (!m_platform.empty())
        query += "&platform=" + m_platform;
    if (!m_platformVersion.empty())
        query += "&platform_version=" + m_platformVersion;
    if (!m_language.empty())
        query += "&language=" + m_language;
    return wxString::FromUTF8(query);
}

bool HRLMsgFactory::MakeCommandMsg(int accountId, int requestId, const std::string& membersJson,
                                   std::string& requestText)
{
    HRLJsonMsg message(requestId, 1, this);
    Json::Value& value = message.GetValueRef();
    // Set before the caller's members are copied, so a "korvo_account" among them wins. The same
    // holds for header members such as "message_id".
    value["korvo_account"] = accountId;
    if (!membersJson.empty())
    {
        HRLJsonParser parser;
        // Parse also rejects "{}", because it has no members; a command without members passes an
        // empty string instead. On each false return requestText is left unchanged.
        if (!parser.Parse(membersJson))
            return false;
        const Json::Value members = parser.GetRoot();
        // Members come from an object only; anything else is no command.
        if (!members.isObject())
            return false;
        for (const std::string& name : members.getMemberNames())
            value[name] = members[name];
    }
    requestText = message.Write();
    return true;
}

std::string HRLMsgFactory::MakeConnectMsg()
{
    HRLJsonMsg message(GetConnectMsgId(), 1, this);
    // Called once the message is complete with its header, because both the constructor and this
    // call take m_lock in turn.
    AddApplicationInfo(&message);
    return message.Write();
}

std::string HRLMsgFactory::MakeCreateAccountMsg()
{
    HRLJsonMsg message(GetCreateAccountMsgId(), 1, this);
    AddApplicationInfo(&message);
    return message.Write();
}

std::string HRLMsgFactory::MakeFetchUserInfoMsg()
{
    return HRLJsonMsg(GetFetchUserInfoMsgId(), 1, this).Write();
}

std::string HRLMsgFactory::MakeCloseSessionMsg(int reason)
{
    HRLJsonMsg message(GetCloseSessionMsgId(), 1, this);
    // Assigned after the supplements were merged, so the caller's reason replaces a configured
    // "reason_code".
    message.GetValueRef()["reason_code"] = reason;
    return message.Write();
}

bool HRLMsgFactory::IsManifested() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_manifested;
}

void HRLMsgFactory::SetManifested(bool manifested)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_manifested = manifested;
}
