#pragma once

// Text helpers of the trace log: how a source tag, a log line and the build
// number are formed. Pure functions, shared by the singleton and its tests.

#include <wx/string.h>

#include <ctime>
#include <string>
#include <string_view>

namespace tracelog {

// The text in UTF-8, read without writing to the string: utf8_string()
// fills a conversion cache inside the string even when it is const, and
// callers share constant tags and texts between threads. Empty when the text
// does not convert.
std::string Utf8Of(const wxString& text);

// "int A::B(const wxString &)" -> "A::B": cut at the first "(", then keep
// what follows the last blank.
wxString ShortFunctionName(const wxString& signature);

// The part of a path after its last "/" (the whole path when it has none).
wxString SourceFileName(const wxString& path);

// "[tid:file:function:line]" with the file and function shortened.
wxString SourcePrefix(unsigned long threadId, const wxString& sourceFile,
                      const wxString& function, unsigned int line);

// The same in UTF-8, formed without wx's formatting: every written line has
// one.
std::string SourcePrefixUtf8(unsigned long threadId, const wxString& sourceFile,
                             const wxString& function, unsigned int line);

// The same from UTF-8 names, as the compiler spells __FILE__ and
// __PRETTY_FUNCTION__: no wide copy of either for a line.
std::string SourcePrefixUtf8(unsigned long threadId, std::string_view sourceFile,
                             std::string_view function, unsigned int line);

// Which word a written line carries after its time of day.
enum class LineKind { Plain, Error, Warning };

// What comes before a line's text: time of day ("%X") + ": " + the kind's
// word.
std::string LinePrefix(LineKind kind, std::time_t when);

// One line of the log file in UTF-8: LinePrefix + text + "\n".
std::string FormatLine(LineKind kind, const wxString& text, std::time_t when);

// yyyymmdd of a compiler date text ("Aug 16 2012" -> 20120816); 0 when the
// text is not a date.
long BuildNumberFromDate(const wxString& compilerDate);

}  // namespace tracelog
