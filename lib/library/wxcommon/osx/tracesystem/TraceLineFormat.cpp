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

std::string TimeOfDay(std::time_t when) {
  std::tm local{};
  if (!localtime_r(&when, &local)) return "00:00:00";
  char buffer[64];
  const std::size_t length = std::strftime(buffer, sizeof buffer, "%X", &local);
  return std::string(buffer, length);
}

}  // namespace

std::string FormatLine(LineKind kind, const wxString& text, std::time_t when) {
  std::string line = TimeOfDay(when);
  line += ": ";
  line += WordOf(kind);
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
