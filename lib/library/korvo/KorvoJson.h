#ifndef GF_KORVO_KORVOJSON_H
#define GF_KORVO_KORVOJSON_H

#include <string>

#include <json/value.h>
#include <wx/string.h>

// Member access for replies that never throws: a member of another type
// than the one asked for counts as absent.
namespace KorvoJson
{
// An integer member: an integral number within int range (a real within
// range is cut to its integer part). Null, bool, text and out-of-range
// numbers are absent.
bool ReadInt(const Json::Value& object, const char* key, int* out);
int GetInt(const Json::Value& object, const char* key, int fallback = 0);
// A text member; numbers, bool and null are absent too.
std::string GetText(const Json::Value& object, const char* key);
bool IsText(const Json::Value& object, const char* key, const char* value);
// An integer member, or a text holding a decimal number ("135"); 0 else.
int GetCode(const Json::Value& object, const char* key);
const Json::Value& Member(const Json::Value& object, const char* key);

// UTF-8 of a text (TextOfUtf8 is the way back). Requests are mostly ASCII
// (the writers escape the rest), which is copied byte for byte; anything
// else goes through the trace log's conversion.
std::string Utf8Of(const wxString& text);
}

#endif
