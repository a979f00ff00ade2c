// URL building and percent-encoding of the command base.
#include "ftpWorkerCmdBase.h"

#include "FtpCurlInfo.h"
#include "FtpLog.h"
#include "FtpTextBytes.h"

namespace
{
const wxString kSchemeEnd = wxS("://");

// Plain ranges rather than isalnum, whose answer depends on the locale; bytes from 0x80 up are
// refused.
bool IsAsciiAlnum(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// The high half comes first: 0xE9 gives 14 and 9, so "%E9". A signed byte could index before the
// table.
void AppendEscaped(wxString& out, unsigned char byte)
{
    static const char kHex[] = "0123456789ABCDEF";
    out << wxS('%') << wxUniChar(kHex[byte >> 4]) << wxUniChar(kHex[byte & 0x0F]);
}

// Every UTF-8 byte of text that keep() refuses becomes "%XX".
template <class Keep>
wxString EncodeBytes(const wxString& text, Keep keep)
{
    // Escaping works on bytes, not characters: "é" is C3 A9 in UTF-8 and becomes "%C3%A9".
    const std::string bytes = Utf8Bytes(text);
    wxString out;
    out.reserve(bytes.size());
    for (const char c : bytes)
    {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (keep(byte))
            out << wxUniChar(byte);
        else
            AppendEscaped(out, byte);
    }
    return out;
}

// A prefix test in any letter case, so "HTTPS" passes too; an empty scheme does not.
bool IsHttpScheme(const wxString& scheme)
{
    return scheme.Lower().StartsWith(wxS("http"));
}

// An URL cut into scheme, authority (user information, host, port), plain
// path and query. The authority ends at the first "/" after the scheme:
// user name and password carry theirs encoded. Only HTTP URLs have a
// query; for the others a "?" is part of the path.
struct UrlParts
{
    wxString scheme;
    wxString authority;
    wxString path;
    wxString query;
    bool hasScheme = false;
    bool hasQuery = false;
};

UrlParts SplitUrl(const wxString& url)
{
    UrlParts parts;
    size_t rest = 0;
    const size_t schemeEnd = url.find(kSchemeEnd);
    if (schemeEnd != wxString::npos)
    {
        parts.hasScheme = true;
        parts.scheme = url.substr(0, schemeEnd);
        rest = schemeEnd + kSchemeEnd.length();
        const size_t slash = url.find(wxS('/'), rest);
        parts.authority = url.substr(rest, slash == wxString::npos ? wxString::npos : slash - rest);
        // With no slash the authority takes the rest and the path stays empty.
        rest = slash == wxString::npos ? url.length() : slash;
    }
    parts.path = url.substr(rest);
    if (IsHttpScheme(parts.scheme))
    {
        const size_t question = parts.path.find(wxS('?'));
        if (question != wxString::npos)
        {
            // Kept apart from the query text so that a URL ending in a bare "?" keeps it when
            // composed again.
            parts.hasQuery = true;
            parts.query = parts.path.substr(question + 1);
            parts.path = parts.path.substr(0, question);
        }
    }
    return parts;
}
}

// Slashes stay, so the folders remain separate. "%" is escaped as well, so the path must come in
// plain: "%20" would turn into "%2520".
wxString ftpWorkerCmdBase::UrlEncodePath(const wxString& path)
{
    return EncodeBytes(path, [](unsigned char c)
                       { return IsAsciiAlnum(c) || c == '/' || c == '.' || c == '_' || c == '~'; });
}

// For a single value, where a slash is data: "a/b c" becomes "a%2Fb%20c".
wxString ftpWorkerCmdBase::UrlEncodeText(const wxString& text)
{
    return EncodeBytes(text, [](unsigned char c)
                       { return IsAsciiAlnum(c) || c == '-' || c == '.' || c == '_' || c == '~'; });
}

// Escapes what would end the user information early, so "p@s" becomes "p%40s"; SplitUrl relies on
// an escaped "/" here.
wxString ftpWorkerCmdBase::UrlEncodeCredential(const wxString& text)
{
    return EncodeBytes(text,
                       [](unsigned char c)
                       {
                           if (c <= 0x20 || c >= 0x7F)
                               return false;  // blank, controls, non-ASCII
                           return wxString(wxS("!#%/:?@")).find(wxUniChar(c)) == wxString::npos;
                       });
}

wxString ftpWorkerCmdBase::ComposeUrl(const wxString& url, const wxString& name)
{
    const UrlParts parts = SplitUrl(url);
    wxString result;
    if (parts.hasScheme)
        result << parts.scheme << kSchemeEnd << parts.authority;
    wxString path = parts.path;
    // An empty path gets its slash here too, while an empty name leaves the path as given.
    if (!name.empty() && !path.EndsWith(wxS("/")))
        path << wxS('/');
    path << name;
    result << UrlEncodePath(path);
    if (parts.hasQuery)
        result << wxS('?') << parts.query;
    return result;
}

wxString ftpWorkerCmdBase::UrlPath(const wxString& url)
{
    return SplitUrl(url).path;
}

wxString ftpWorkerCmdBase::BuildUrl(const wxString& url) const
{
    return ComposeUrl(url, wxString());
}

void ftpWorkerCmdBase::SetCurlUrl(const wxString& folderUrl, const wxString& name)
{
    // libcurl copies the string, so the temporary buffer may end with this statement.
    curl_easy_setopt(Curl(), CURLOPT_URL, ComposeUrl(folderUrl, name).utf8_str().data());
}

wxString ftpWorkerCmdBase::MaskCredentials(const wxString& url)
{
    return FtpMaskCredentials(url);
}

wxString ftpWorkerCmdBase::GetEffectiveCurlUrl()
{
    // The text belongs to the handle and is copied before returning. If there is none, the result
    // is the bare mask.
    const char* effective = nullptr;
    if (curl_easy_getinfo(Curl(), CURLINFO_EFFECTIVE_URL, &effective) != CURLE_OK
        || effective == nullptr)
        return MaskCredentials(wxString());
    return MaskCredentials(wxString::FromUTF8(effective));
}
