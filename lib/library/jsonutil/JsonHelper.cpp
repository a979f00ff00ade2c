#include "JsonHelper.h"

#include <cstdint>
#include <cstring>
#include <exception>

#include <json/reader.h>
#include <json/writer.h>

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

bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Length of the valid UTF-8 sequence at text[i], 0 when there is none
// (overlong forms, surrogates and code points above U+10FFFF refused).
size_t utf8SequenceAt(const std::string& text, size_t i) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[i + k]); };
  const unsigned char lead = byte(0);
  const size_t left = text.size() - i;
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return left >= 2 && isContinuation(byte(1)) ? 2 : 0;
  if (lead >= 0xE0 && lead <= 0xEF) {
    if (left < 3 || !isContinuation(byte(1)) || !isContinuation(byte(2))) return 0;
    if (lead == 0xE0 && byte(1) < 0xA0) return 0;   // overlong
    if (lead == 0xED && byte(1) >= 0xA0) return 0;  // surrogate
    return 3;
  }
  if (lead >= 0xF0 && lead <= 0xF4) {
    if (left < 4 || !isContinuation(byte(1)) || !isContinuation(byte(2)) ||
        !isContinuation(byte(3)))
      return 0;
    if (lead == 0xF0 && byte(1) < 0x90) return 0;  // overlong
    if (lead == 0xF4 && byte(1) >= 0x90) return 0;  // above U+10FFFF
    return 4;
  }
  return 0;
}

// Every dispatch log line is checked, and they run to megabytes of mostly
// ASCII: it is skipped a block at a time.
constexpr size_t kAsciiBlock = 64;

bool isAsciiBlock(const char* block) {
  std::uint64_t any = 0;
  for (size_t k = 0; k < kAsciiBlock; k += sizeof any) {
    std::uint64_t word;
    std::memcpy(&word, block + k, sizeof word);
    any |= word;
  }
  return (any & 0x8080808080808080ULL) == 0;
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

bool IsValidUtf8(const std::string& text) {
  for (size_t i = 0; i < text.size();) {
    if (text.size() - i >= kAsciiBlock && isAsciiBlock(text.data() + i)) {
      i += kAsciiBlock;
      continue;
    }
    const size_t n = utf8SequenceAt(text, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string ToValidUtf8(const std::string& text) {
  if (IsValidUtf8(text)) return text;
  std::string out;
  out.reserve(text.size() * 2);
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x80) {
      out += ch;
    } else {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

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
