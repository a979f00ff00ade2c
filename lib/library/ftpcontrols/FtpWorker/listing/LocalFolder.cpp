/*
 * Reads one directory with readdir and sorts its entries into those whose name bytes read as UTF-8
 * and those that do not. Each entry's path is built from its raw bytes, so stat asks about the
 * very entry that was read. Results are appended to the listing passed in.
 */
#include "LocalFolder.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstring>
#include <memory>
#include <string>

#include "FtpTextBytes.h"
#include "NotUtf8Name.h"

namespace
{
struct DirClose
{
    void operator()(DIR* dir) const { ::closedir(dir); }
};

bool IsDotOrDotDot(const char* name)
{
    return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
}

bool IsFolder(const std::string& path)
{
    // stat follows links, so a dangling link counts as no folder.
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}
} // namespace

namespace LocalFolder
{
bool List(const wxString& folder, bool hidden, Listing& listing)
{
    std::string base = Utf8Bytes(folder);
    const std::unique_ptr<DIR, DirClose> dir(::opendir(base.c_str()));
    if (!dir)
        return false;
    if (base.empty() || base.back() != '/')
        base += '/';
    while (const dirent* entry = ::readdir(dir.get()))
    {
        const char* name = entry->d_name;
        if (IsDotOrDotDot(name) || (!hidden && name[0] == '.'))
            continue;
        const std::string bytes(name);
        const wxString text = TextOfUtf8(bytes);
        // A directory entry's name is never empty, so empty text means its bytes did not convert.
        if (text.empty())
        {
            const wxString shown = TextFromBytes(base + bytes);
            NotUtf8Name::LogLeftOut(shown);
            listing.notUtf8.push_back(shown);
            continue;
        }
        listing.entries.push_back(Entry{text, IsFolder(base + bytes)});
    }
    return true;
}
} // namespace LocalFolder
