/*
 * Turns signatures, paths, times and dates into the pieces of a log line. The short-name helpers
 * work on positions, so one template serves both wxString and UTF-8 text. FormatLine builds on
 * LinePrefix, which takes its time of day from a per-thread cache and therefore needs no lock.
 */
#include "TraceLineFormat.h"

#include <wx/datetime.h>

#include <utility>

namespace tracelog {

namespace {

// Where ShortFunctionName's part of a signature begins and ends. The marks
// are ASCII: never part of another character in UTF-8, so a UTF-8 text is
// cut where its characters are.
template <typename Text>
std::pair<size_t, size_t> ShortFunctionSpan(const Text& signature) {
  const size_t paren = signature.find('(');
  const size_t end = paren == Text::npos ? signature.length() : paren;
  // With end at 0, end - 1 would wrap round and the search would cover the whole text.
  if (end == 0) return {0, 0};
  // Searching back from the parenthesis ignores blanks among the parameters. In "int A::B(const
  // wxString &)" the parenthesis is at 8 and the blank at 3, so the span is 4 to 8.
  const size_t blank = signature.rfind(' ', end - 1);
  return {blank == Text::npos ? 0 : blank + 1, end};
}

template <typename Text>
size_t SourceFileStart(const Text& path) {
  // "src/a.cpp" gives 4; a path ending in "/" gives its length, hence an empty name.
  const size_t slash = path.rfind('/');
  return slash == Text::npos ? 0 : slash + 1;
}

}  // namespace

std::string Utf8Of(const wxString& text) {
  if (text.empty()) return {};
  const wchar_t* const wide = text.wc_str();
  // The first call only measures. Because the length is passed, no terminator is counted and the
  // second call fills the string exactly.
  const size_t size = wxConvUTF8.FromWChar(nullptr, 0, wide, text.length());
  if (size == wxCONV_FAILED) return {};
  std::string utf8(size, '\0');
  wxConvUTF8.FromWChar(utf8.data(), size, wide, text.length());
  return utf8;
}

wxString ShortFunctionName(const wxString& signature) {
  const std::pair<size_t, size_t> span = ShortFunctionSpan(signature);
  return signature.substr(span.first, span.second - span.first);
}

wxString SourceFileName(const wxString& path) {
  return path.substr(SourceFileStart(path));
}

std::string SourcePrefixUtf8(unsigned long threadId, const wxString& sourceFile,
                             const wxString& function, unsigned int line) {
  // The views point into temporary strings, which live until the call returns.
  return SourcePrefixUtf8(threadId, std::string_view(Utf8Of(sourceFile)),
                          std::string_view(Utf8Of(function)), line);
}

std::string SourcePrefixUtf8(unsigned long threadId, std::string_view sourceFile,
                             std::string_view function, unsigned int line) {
  const std::pair<size_t, size_t> name = ShortFunctionSpan(function);
  std::string prefix("[");
  prefix += std::to_string(threadId);
  prefix += ':';
  prefix += sourceFile.substr(SourceFileStart(sourceFile));
  prefix += ':';
  prefix += function.substr(name.first, name.second - name.first);
  prefix += ':';
  prefix += std::to_string(line);
  prefix += ']';
  return prefix;
}

wxString SourcePrefix(unsigned long threadId, const wxString& sourceFile,
                      const wxString& function, unsigned int line) {
  return wxString::FromUTF8(SourcePrefixUtf8(threadId, sourceFile, function, line));
}

namespace {

const char* WordOf(LineKind kind) {
  switch (kind) {
    case LineKind::Plain:
      return "";
    case LineKind::Error:
      return "Error: ";
    case LineKind::Warning:
      return "Warning: ";
  }
  return "";
}

std::string FormTimeOfDay(std::time_t when) {
  std::tm local{};
  // localtime_r fills the caller's own struct, so threads do not share a result as they would with
  // localtime.
  if (!localtime_r(&when, &local)) return "00:00:00";
  char buffer[64];
  // "%X" follows the C locale setting. A result that does not fit gives length 0 and so an empty
  // string.
  const std::size_t length = std::strftime(buffer, sizeof buffer, "%X", &local);
  return std::string(buffer, length);
}

// Formed once a second per thread: a busy log writes many lines in one.
const std::string& TimeOfDay(std::time_t when) {
  thread_local bool anyFormed = false;
  thread_local std::time_t formedAt = 0;
  thread_local std::string formed;
  // Without the flag, a first call with time 0 would match the initial formedAt and return the
  // empty string.
  if (!anyFormed || when != formedAt) {
    formed = FormTimeOfDay(when);
    anyFormed = true;
    formedAt = when;
  }
  return formed;
}

}  // namespace

std::string LinePrefix(LineKind kind, std::time_t when) {
  std::string prefix = TimeOfDay(when);
  prefix += ": ";
  prefix += WordOf(kind);
  return prefix;
}

std::string FormatLine(LineKind kind, const wxString& text, std::time_t when) {
  std::string line = LinePrefix(kind, when);
  line += Utf8Of(text);
  line += '\n';
  return line;
}

long BuildNumberFromDate(const wxString& compilerDate) {
  // The compiler pads a one-digit day with a blank ("Aug  6 2012").
  wxString text(compilerDate);
  // Repeated because one pass only shortens a longer run: four blanks become two, then one.
  while (text.Replace(wxS("  "), wxS(" ")) > 0) {
  }
  text.Trim(true).Trim(false);
  wxDateTime date;
  wxString::const_iterator end;
  if (!date.ParseDate(text, &end) || !date.IsValid()) return 0;
  // GetMonth counts from 0, so August is 7: 2012 * 10000 + (7 + 1) * 100 + 16 = 20120816.
  return static_cast<long>(date.GetYear()) * 10000L +
         (static_cast<long>(date.GetMonth()) + 1) * 100L + date.GetDay();
}

}  // namespace tracelog
