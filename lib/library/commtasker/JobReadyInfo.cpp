/*
 * Turns one feedback JSON text into an item, reading each member through helpers that give a
 * default when it is absent or of the wrong type. Only text that does not parse, or whose root is
 * not an object, makes the item invalid; missing members do not. Texts are converted from UTF-8 on
 * the way in, except the action, which stays a plain string.
 */
#include "JobReadyInfo.h"

#include <cstdint>

#include <json/value.h>

#include "FtpTextBytes.h"
#include "HRLJsonParser.h"
#include "KorvoJson.h"

namespace
{
// A number member as a checked 64-bit value: negatives give 0, any other
// type counts as absent (0). jsoncpp's asUInt throws above 4 GiB.
uint64_t ReadSize(const Json::Value& object, const char* key)
{
    const Json::Value& value = KorvoJson::Member(object, key);
    if (value.isUInt64())
        return value.asUInt64();
    // Fractional numbers land here: 1536.7 gives 1536. The upper bound stays below 2^64, about
    // 1.845e19, because converting a larger double to uint64_t is undefined.
    if (value.isDouble() && value.asDouble() > 0 && value.asDouble() < 1.8e19)
        return static_cast<uint64_t>(value.asDouble());
    return 0;
}

int64_t ReadSeconds(const Json::Value& object, const char* key)
{
    const Json::Value& value = KorvoJson::Member(object, key);
    // A missing or non-integer date gives 0, which the constructor turns into the start of 1970.
    return value.isInt64() ? value.asInt64() : 0;
}

// The service names the account of an item "hosting_account"; the client
// writes "korvo_account".
int ReadAccount(const Json::Value& object)
{
    // The service's member wins when both are present; with neither, the account is 0.
    int id = 0;
    if (KorvoJson::ReadInt(object, "hosting_account", &id))
        return id;
    return KorvoJson::GetInt(object, "korvo_account", 0);
}
}

JobReadyInfo::JobReadyInfo(long taskId)
{
    // m_valid stays false for an item made this way; it speaks only of parsed feedback.
    entry.SetTaskId(taskId);
}

JobReadyInfo::JobReadyInfo(const wxString& feedback)
{
    HRLJsonParser parser;
    m_valid = parser.Parse(feedback);
    if (!m_valid)
        return;
    const Json::Value root = parser.GetRoot();
    // Text such as "[1]" parses but has no members to read, so it is invalid too, and entry keeps
    // its default content.
    if (!root.isObject())
    {
        m_valid = false;
        return;
    }
    m_type = KorvoJson::GetText(root, "action");
    m_path = TextOfUtf8(KorvoJson::GetText(root, "path"));
    int code = 0;
    if (KorvoJson::ReadInt(root, "error_code", &code))
        m_errorCode = code;
    if (root.isMember("error_description"))
        m_errorDescription = TextOfUtf8(KorvoJson::GetText(root, "error_description"));
    if (root.isMember("uploaded_name"))
    {
        m_uploadedName = TextOfUtf8(KorvoJson::GetText(root, "uploaded_name"));
        // The source path is read only along with an uploaded name.
        m_sourcePath = TextOfUtf8(KorvoJson::GetText(root, "source_path"));
    }
    const wxDateTime date(static_cast<time_t>(ReadSeconds(root, "date")));
    // For "folder" only its presence counts; the value is not looked at.
    entry.Init(TextOfUtf8(KorvoJson::GetText(root, "name")),
               wxULongLongNative(ReadSize(root, "size")), date, root.isMember("folder"), false,
               ReadAccount(root), false);
}

void JobReadyInfo::SetError(int code, const wxString& description)
{
    m_errorCode = code;
    m_errorDescription = description;
}
