/*
 * Reads single entries of a JSON file list and turns their type, name parts, size and server facts
 * into what a FileItem takes. The helpers keep no state, and the path parts they join are those
 * HRLFileList::LocalParts has split.
 */
#include "HRLFileListEntry.h"

#include <cmath>

#include "KorvoJson.h"

namespace HRLFileListEntry
{
// The match is exact, and type is left unchanged when the result is false.
bool TypeOf(const Json::Value& entry, bool allowBuffer, EFileType* type)
{
    const std::string text = KorvoJson::GetText(entry, "type");
    if (text == "file")
        *type = FT_FILE;
    else if (text == "buffer" && allowBuffer)
        *type = FT_BUFFER;
    else if (text == "dir")
        *type = FT_FOLDER;
    else
        return false;
    return true;
}

// With root "/r" and parts a, b a file becomes "/r/a/b", while a folder becomes the directory
// "/r/a/b/" with no file name. No parts give the root itself.
wxFileName LocalName(const wxString& root, const wxArrayString& parts, EFileType type)
{
    wxFileName name = wxFileName::DirName(root.empty() ? wxString(wxS(".")) : root);
    for (size_t i = 0; i + 1 < parts.size(); ++i)
        name.AppendDir(parts[i]);
    if (parts.empty())
        return name;
    if (type == FT_FOLDER)
        name.AppendDir(parts.Last());
    else
        name.SetFullName(parts.Last());
    return name;
}

// Parts a, b, c give "a/b"; a single part gives an empty text.
wxString FolderOf(const wxArrayString& parts)
{
    wxString folder;
    for (size_t i = 0; i + 1 < parts.size(); ++i)
    {
        if (!folder.empty())
            folder += wxS("/");
        folder += parts[i];
    }
    return folder;
}

bool ReadSize(const Json::Value& entry, int64_t* size)
{
    const Json::Value& value = KorvoJson::Member(entry, "size");
    if (value.isInt64() && value.asInt64() >= 0)
    {
        *size = value.asInt64();
        return true;
    }
    // The bound lies below the int64_t maximum of about 9.22e18, so the cast cannot overflow. A
    // fraction is dropped: 1536.7 becomes 1536.
    if (value.isDouble() && value.asDouble() >= 0 && value.asDouble() < 9.0e18)
    {
        *size = static_cast<int64_t>(std::floor(value.asDouble()));
        return true;
    }
    return false;
}

// A fact that is absent or of another JSON type leaves the item's value as it was.
void ReadServerFacts(const Json::Value& entry, FileItem& item)
{
    const Json::Value& mtime = KorvoJson::Member(entry, "mtime");
    if (mtime.isInt64())
        item.SetSvrModTime(static_cast<long>(mtime.asInt64()));
    const Json::Value& hash = KorvoJson::Member(entry, "hash");
    if (hash.isString())
        item.SetSvrHash(hash.asString());
}

// For display only: control characters become "?" one for one, so a line break in a name cannot
// split a log line.
wxString Shown(const wxString& name)
{
    wxString shown = name;
    for (size_t i = 0; i < shown.length(); ++i)
    {
        const wxUint32 value = shown[i].GetValue();
        if (value < 0x20 || value == 0x7F)
            shown[i] = wxS('?');
    }
    return shown;
}
}
