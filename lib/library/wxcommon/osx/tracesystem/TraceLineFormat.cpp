#include "TraceLineFormat.h"

#include <wx/datetime.h>

namespace tracelog {

wxString ShortFunctionName(const wxString& signature) {
  const wxString name = signature.BeforeFirst(wxS('('));
  return name.AfterLast(wxS(' '));
}

wxString SourceFileName(const wxString& path) {
  return path.AfterLast(wxS('/'));
}

wxString SourcePrefix(unsigned long threadId, const wxString& sourceFile,
                      const wxString& function, unsigned int line) {
  wxString prefix(wxS("["));
  prefix << threadId << wxS(':') << SourceFileName(sourceFile) << wxS(':')
         << ShortFunctionName(function) << wxS(':') << line << wxS(']');
  return prefix;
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
  if (!localtime_r(&when, &local)) return "00:00:00";
  char buffer[64];
  const std::size_t length = std::strftime(buffer, sizeof buffer, "%X", &local);
  return std::string(buffer, length);
}

// Formed once a second per thread: a busy log writes many lines in one.
const std::string& TimeOfDay(std::time_t when) {
  thread_local bool anyFormed = false;
  thread_local std::time_t formedAt = 0;
  thread_local std::string formed;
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
  line += text.utf8_string();
  line += '\n';
  return line;
}

long BuildNumberFromDate(const wxString& compilerDate) {
  // The compiler pads a one-digit day with a blank ("Aug  6 2012").
  wxString text(compilerDate);
  while (text.Replace(wxS("  "), wxS(" ")) > 0) {
  }
  text.Trim(true).Trim(false);
  wxDateTime date;
  wxString::const_iterator end;
  if (!date.ParseDate(text, &end) || !date.IsValid()) return 0;
  return static_cast<long>(date.GetYear()) * 10000L +
         (static_cast<long>(date.GetMonth()) + 1) * 100L + date.GetDay();
}

}  // namespace tracelog
