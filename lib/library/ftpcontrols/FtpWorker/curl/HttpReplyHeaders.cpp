/*
 * Turns the raw header lines of an HTTP transfer into a map of names to values plus the last
 * status. AddLine strips the line end, passes a status line to AddStatusLine and splits other
 * lines at their first colon. A new response resets no stored header, so Clear must run between
 * transfers that should not mix.
 */
#include "HttpReplyHeaders.h"

#include <cstdlib>
#include <strings.h>

namespace
{
const char kBlanks[] = " \t";
const char kLineEnd[] = "\r\n";

std::string TrimmedRight(const std::string& text, const char* chars)
{
    const size_t last = text.find_last_not_of(chars);
    return last == std::string::npos ? std::string() : text.substr(0, last + 1);
}

std::string TrimmedLeft(const std::string& text, const char* chars)
{
    const size_t first = text.find_first_not_of(chars);
    return first == std::string::npos ? std::string() : text.substr(first);
}

bool IsStatusLine(const std::string& line)
{
    return line.compare(0, 5, "HTTP/") == 0;
}
}

bool HttpReplyHeaders::NoCaseLess::operator()(const std::string& a, const std::string& b) const
{
    return strcasecmp(a.c_str(), b.c_str()) < 0;
}

void HttpReplyHeaders::AddLine(const char* data, size_t length)
{
    // Only the bytes handed over: a header line is not zero-terminated.
    const std::string line = TrimmedRight(std::string(data, length), kLineEnd);
    if (line.empty())
        return;
    if (IsStatusLine(line))
    {
        AddStatusLine(line);
        return;
    }
    const size_t colon = line.find(':');
    if (colon == std::string::npos || colon == 0)
        return;
    const std::string name = TrimmedRight(line.substr(0, colon), kBlanks);
    if (name.empty())
        return;
    // Overwriting replaces the value but keeps the name's first spelling.
    m_headers[name] = TrimmedRight(TrimmedLeft(line.substr(colon + 1), kBlanks), kBlanks);
}

void HttpReplyHeaders::AddStatusLine(const std::string& line)
{
    // "HTTP/1.1 404 Not Found"; libcurl writes "HTTP/2 404 " for HTTP/2.
    const size_t codeStart = line.find(' ');
    if (codeStart == std::string::npos)
        return;
    const std::string rest = TrimmedLeft(line.substr(codeStart + 1), kBlanks);
    const size_t codeEnd = rest.find(' ');
    // For "404 Not Found" codeEnd is 3; with no blank after the code it is npos, so substr takes
    // the whole rest and the reason becomes empty. A code that is not a number gives 0.
    m_status = std::strtol(rest.substr(0, codeEnd).c_str(), nullptr, 10);
    m_reason = codeEnd == std::string::npos
        ? std::string()
        : TrimmedRight(TrimmedLeft(rest.substr(codeEnd + 1), kBlanks), kBlanks);
}

void HttpReplyHeaders::Clear()
{
    m_headers.clear();
    m_status = 0;
    m_reason.clear();
}

std::string HttpReplyHeaders::Get(const std::string& name) const
{
    const auto found = m_headers.find(name);
    return found == m_headers.end() ? std::string() : found->second;
}
