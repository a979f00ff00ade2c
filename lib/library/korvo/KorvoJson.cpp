#include "KorvoJson.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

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

const Json::Value& Member(const Json::Value& object, const char* key)
{
    if (!object.isObject())
        return Null();
    const Json::Value* member = object.find(key, key + std::char_traits<char>::length(key));
    return member != nullptr ? *member : Null();
}

bool ReadInt(const Json::Value& object, const char* key, int* out)
{
    const Json::Value& member = Member(object, key);
    if (member.isNull() || member.isBool() || !member.isNumeric())
        return false;
    if (!member.isConvertibleTo(Json::intValue))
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
