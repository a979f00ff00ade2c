#include "LogRedaction.h"

#include <array>

#include <json/reader.h>
#include <json/value.h>

#include "JsonHelper.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace {

const std::array<std::string, 3> kSecretKeys = {"password", "userPassword", "user_pass"};
const char* const kMask = "***";

bool isSecretKey(const std::string& name) {
  for (const auto& key : kSecretKeys)
    if (name == key) return true;
  return false;
}

size_t backslashesBefore(const std::string& text, size_t pos) {
  size_t count = 0;
  while (pos > count && text[pos - count - 1] == '\\') ++count;
  return count;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// A quote written inside `depth` levels of JSON strings is preceded by
// 2^depth - 1 backslashes; returns the depth, or -1 for any other count.
int quoteDepth(size_t backslashes) {
  int depth = 0;
  for (size_t width = 1; width - 1 <= backslashes; width *= 2, ++depth)
    if (width - 1 == backslashes) return depth;
  return -1;
}

// End of the string value whose opening quote (at depth `depth`) ends just
// before `from`: the position of the closing quote's first backslash, or the
// end of the text when it never closes.
size_t stringEnd(const std::string& text, size_t from, int depth) {
  const size_t period = size_t{2} << depth;
  const size_t closing = (size_t{1} << depth) - 1;
  for (size_t i = from; i < text.size(); ++i) {
    if (text[i] != '"') continue;
    const size_t b = backslashesBefore(text, i);
    if (b % period == closing) return i - closing;
  }
  return text.size();
}

// Masks `"key": value` patterns found by scanning, for texts that do not parse.
std::string maskByScan(const std::string& text) {
  std::string out = text;
  for (const auto& key : kSecretKeys) {
    size_t pos = 0;
    while ((pos = out.find(key, pos)) != std::string::npos) {
      const size_t after = pos + key.size();
      pos = after;
      if (after - key.size() == 0 || out[after - key.size() - 1] != '"') continue;
      const size_t quoteAt = after - key.size() - 1;
      const size_t slashes = backslashesBefore(out, quoteAt);
      const int depth = quoteDepth(slashes);
      if (depth < 0) continue;
      const std::string quote = std::string(slashes, '\\') + '"';
      if (out.compare(after, quote.size(), quote) != 0) continue;
      size_t i = after + quote.size();
      while (i < out.size() && isBlank(out[i])) ++i;
      if (i >= out.size() || out[i] != ':') continue;
      ++i;
      while (i < out.size() && isBlank(out[i])) ++i;
      if (out.compare(i, quote.size(), quote) == 0) {
        const size_t start = i + quote.size();
        const size_t end = stringEnd(out, start, depth);
        out.replace(start, end - start, kMask);
        pos = start + 3;
      } else {
        size_t end = i;
        while (end < out.size() && out[end] != ',' && out[end] != '}' && out[end] != ']' &&
               out[end] != '\\' && !isBlank(out[end]))
          ++end;
        if (end == i) continue;
        out.replace(i, end - i, quote + kMask + quote);
        pos = i;
      }
    }
  }
  return out;
}

bool parseStrict(const std::string& text, Json::Value& root) {
  try {
    Json::Reader reader;
    return reader.parse(text, root, false);
  } catch (const std::exception&) {
    return false;
  }
}

bool maskValue(Json::Value& value);

// A string member may itself hold JSON text (a request handed on as a string).
bool maskString(Json::Value& value) {
  const std::string text = value.asString();
  if (!MayHoldPassword(text)) return false;
  Json::Value inner;
  std::string masked;
  if (parseStrict(text, inner) && (inner.isObject() || inner.isArray()) && maskValue(inner)) {
    masked = JsonHelper::WriteJsonToString(inner);
    if (text.empty() || text.back() != '\n') masked.pop_back();
  } else {
    masked = maskByScan(text);
    if (masked == text) return false;
  }
  value = masked;
  return true;
}

bool maskValue(Json::Value& value) {
  bool changed = false;
  if (value.isObject()) {
    for (const auto& name : value.getMemberNames()) {
      Json::Value& member = value[name];
      if (isSecretKey(name)) {
        member = kMask;
        changed = true;
      } else {
        changed = maskValue(member) || changed;
      }
    }
  } else if (value.isArray()) {
    for (auto& element : value) changed = maskValue(element) || changed;
  } else if (value.isString()) {
    changed = maskString(value);
  }
  return changed;
}

// Every secret key holds one of these ("password" and "userPassword" the
// first, "user_pass" the second), in the text's own width.
template <class Char>
const std::array<std::basic_string<Char>, 2>& secretHints() {
  static const std::array<std::basic_string<Char>, 2> hints = [] {
    const std::array<std::string_view, 2> narrow = {"assword", "user_pass"};
    std::array<std::basic_string<Char>, 2> widened;
    for (size_t i = 0; i < narrow.size(); ++i) widened[i].assign(narrow[i].begin(), narrow[i].end());
    return widened;
  }();
  return hints;
}

template <class Char>
bool holdsSecretHint(std::basic_string_view<Char> text) {
  for (const auto& hint : secretHints<Char>())
    if (text.find(hint) != std::basic_string_view<Char>::npos) return true;
  return false;
}

}  // namespace

bool MayHoldPassword(const std::string& text) {
  return holdsSecretHint(std::string_view(text));
}

bool MayHoldPassword(std::wstring_view text) { return holdsSecretHint(text); }

std::string MaskPasswords(const std::string& text) {
  if (!MayHoldPassword(text)) return text;
  Json::Value root;
  // What the reader skips (trailing text) is scanned too.
  if (!parseStrict(text, root) || !maskValue(root)) return maskByScan(text);
  std::string masked = JsonHelper::WriteJsonToString(root);
  if (text.empty() || text.back() != '\n') masked.pop_back();
  return masked;
}

#pragma GCC diagnostic pop
