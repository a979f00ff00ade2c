#include "JsonHelper.h"

#include <exception>

#include <json/reader.h>
#include <json/writer.h>

#include "Utf8Text.h"

// The old reader keeps what it read before an error (callers rely on it, e.g.
// the page's fail reply {"response_fail":true;"}), and the fast writer gives
// the exact compact form; both are deprecated in jsoncpp 1.9.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace JsonHelper {
namespace {

// One reader and writer per thread: they are not safe to share.
Json::Reader& threadReader() {
  thread_local Json::Reader reader;
  return reader;
}

Json::FastWriter& threadWriter() {
  thread_local Json::FastWriter writer;
  return writer;
}

const Json::Value* findMember(const Json::Value& object, const char* key) {
  if (!object.isObject()) return nullptr;
  return object.find(key, key + std::char_traits<char>::length(key));
}

// A member counts only in its own JSON type: jsoncpp would otherwise turn
// 5 into the text "5", true into 1 and null into "" or 0.
const Json::Value* typedMember(const Json::Value& object, const char* key,
                               bool (Json::Value::*isType)() const) {
  const Json::Value* member = findMember(object, key);
  return member != nullptr && (member->*isType)() ? member : nullptr;
}

}  // namespace

Json::Value ReadStringToJson(const std::string& text) {
  Json::Value root;
  try {
    threadReader().parse(text, root, true);
  } catch (const std::exception&) {
    // Nesting beyond the reader's limit: nothing sensible was read.
    return Json::Value();
  }
  return root;
}

Json::Value ReadObject(const std::string& text) {
  Json::Value value = ReadStringToJson(text);
  return value.isObject() ? value : Json::Value(Json::objectValue);
}

std::string WriteJsonToString(const Json::Value& value) { return threadWriter().write(value); }

bool IsValidUtf8(const std::string& text) { return Utf8Text::IsUtf8(text); }

std::string ToValidUtf8(const std::string& text) { return Utf8Text::FromBytes(text); }

std::string ToShownPath(const std::string& path) {
  if (IsValidUtf8(path)) return path;
  std::string out;
  for (size_t start = 0;;) {
    const size_t slash = path.find('/', start);
    out += ToValidUtf8(path.substr(start, slash - start));
    if (slash == std::string::npos) return out;
    out += '/';
    start = slash + 1;
  }
}

bool HasString(const Json::Value& object, const char* key) {
  return typedMember(object, key, &Json::Value::isString) != nullptr;
}

// A whole number within int range; 3.0 counts (some writers give whole
// numbers that form), 1.5 does not, as reading it would cut it.
bool HasInt(const Json::Value& object, const char* key) {
  return typedMember(object, key, &Json::Value::isInt) != nullptr;
}

bool HasBool(const Json::Value& object, const char* key) {
  return typedMember(object, key, &Json::Value::isBool) != nullptr;
}

bool HasMember(const Json::Value& object, const char* key) {
  return findMember(object, key) != nullptr;
}

std::string GetString(const Json::Value& object, const char* key, const std::string& fallback) {
  const Json::Value* member = typedMember(object, key, &Json::Value::isString);
  return member != nullptr ? member->asString() : fallback;
}

int GetInt(const Json::Value& object, const char* key, int fallback) {
  const Json::Value* member = typedMember(object, key, &Json::Value::isInt);
  return member != nullptr ? member->asInt() : fallback;
}

bool GetBool(const Json::Value& object, const char* key, bool fallback) {
  const Json::Value* member = typedMember(object, key, &Json::Value::isBool);
  return member != nullptr ? member->asBool() : fallback;
}

Json::Value GetMember(const Json::Value& object, const char* key) {
  const Json::Value* member = findMember(object, key);
  return member != nullptr ? *member : Json::Value();
}

std::string WriteMember(const char* key, const Json::Value& value) {
  Json::Value object(Json::objectValue);
  object[key] = value;
  return WriteJsonToString(object);
}

}  // namespace JsonHelper

#pragma GCC diagnostic pop
