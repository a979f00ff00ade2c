#pragma once

#include <string>

#include <json/value.h>

// The one JSON reader and compact writer of the application, plus member
// access that never throws: handlers must survive any request text.
namespace JsonHelper {

// Parses with the lenient reader (comments collected, success ignored): an
// empty or broken text yields what was read before the parser stopped, null
// when nothing was.
Json::Value ReadStringToJson(const std::string& text);

// The same, where only an object makes sense: anything else reads as {}.
Json::Value ReadObject(const std::string& text);

// Compact form: keys in byte order, no blanks, exactly one trailing newline.
std::string WriteJsonToString(const Json::Value& value);

// Text from outside (files, paths, raw requests) made fit for a JSON value:
// valid UTF-8 stays as it is, anything else is read as ISO-8859-1.
std::string ToValidUtf8(const std::string& text);
bool IsValidUtf8(const std::string& text);
// A path for a message: each "/"-separated component is made valid on its
// own, so UTF-8 folder names beside one that is not stay as they are.
std::string ToShownPath(const std::string& path);

// Member access. A request that is not an object counts as {}; a member is
// present only in its own JSON type: a text is a string, an int a whole
// number within int range (3.0 too, 1.5 not), a bool true or false. Anything
// else, null included, reads as absent and the fallback is returned. A
// member a sender may give in more than one type is read with GetMember.
bool HasString(const Json::Value& object, const char* key);
bool HasInt(const Json::Value& object, const char* key);
bool HasBool(const Json::Value& object, const char* key);
bool HasMember(const Json::Value& object, const char* key);

std::string GetString(const Json::Value& object, const char* key,
                      const std::string& fallback = std::string());
int GetInt(const Json::Value& object, const char* key, int fallback = 0);
bool GetBool(const Json::Value& object, const char* key, bool fallback = false);
// The member itself, or null when the request is not an object or lacks it.
Json::Value GetMember(const Json::Value& object, const char* key);

// {key: value} written compactly, the usual one-member reply.
std::string WriteMember(const char* key, const Json::Value& value);

}  // namespace JsonHelper
