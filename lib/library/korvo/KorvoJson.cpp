/*
 * Reads values from parsed JSON without failing on a missing key or a wrong type, and turns
 * wxString text into UTF-8 for requests. The readers go through Member, which gives a shared null
 * value when there is nothing to find, so each needs only a type check before it falls back to its
 * default.
 */
#include "KorvoJson.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "TraceLineFormat.h"

namespace KorvoJson
{
namespace
{
const Json::Value& Null()
{
    static const Json::Value null;
    return null;
}
}

// The reference points into object, so it must not outlive it.
const Json::Value& Member(const Json::Value& object, const char* key)
{
    if (!object.isObject())
        return Null();
    const Json::Value* member = object.find(key, key + std::char_traits<char>::length(key));
    return member != nullptr ? *member : Null();
}

// Leaves out untouched when it returns false.
bool ReadInt(const Json::Value& object, const char* key, int* out)
{
    // A whole number within int range (3.0 counts); 1.5 is no integer,
    // where converting it would cut it to 1.
    const Json::Value& member = Member(object, key);
    if (!member.isInt())
        return false;
    *out = member.asInt();
    return true;
}

int GetInt(const Json::Value& object, const char* key, int fallback)
{
    int value = fallback;
    return ReadInt(object, key, &value) ? value : fallback;
}

std::string GetText(const Json::Value& object, const char* key)
{
    const Json::Value& member = Member(object, key);
    return member.isString() ? member.asString() : std::string();
}

bool IsText(const Json::Value& object, const char* key, const char* value)
{
    const Json::Value& member = Member(object, key);
    return member.isString() && member.asString() == value;
}

// Below 0x80 a character is one equal byte, so plain text is copied directly. At the first other
// character, as in "a/é", the partial copy is dropped and the whole text converted.
std::string Utf8Of(const wxString& text)
{
    const wchar_t* wide = text.wc_str();
    const size_t length = text.length();
    std::string bytes(length, '\0');
    for (size_t i = 0; i < length; ++i)
    {
        // The trace log's conversion: it leaves the text as it is, which
        // utf8_str() does not (it caches inside the string).
        if (static_cast<unsigned long>(wide[i]) >= 0x80)
            return tracelog::Utf8Of(text);
        bytes[i] = static_cast<char>(wide[i]);
    }
    return bytes;
}

// Takes a code as number or text: 404, "404" and "404 x" all give 404. "abc", 1.5 and
// "99999999999" give 0, which a caller cannot tell from a real 0.
int GetCode(const Json::Value& object, const char* key)
{
    int value = 0;
    if (ReadInt(object, key, &value))
        return value;
    const Json::Value& member = Member(object, key);
    if (!member.isString())
        return 0;
    const std::string text = member.asString();
    errno = 0;
    char* end = nullptr;
    const long number = std::strtol(text.c_str(), &end, 10);
    if (end == text.c_str() || errno == ERANGE || number < INT_MIN || number > INT_MAX)
        return 0;
    return static_cast<int>(number);
}
}
