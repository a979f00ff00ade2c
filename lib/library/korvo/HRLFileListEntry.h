#ifndef GF_KORVO_HRLFILELISTENTRY_H
#define GF_KORVO_HRLFILELISTENTRY_H

#include <cstdint>

#include <json/value.h>
#include <wx/arrstr.h>
#include <wx/filename.h>
#include <wx/string.h>

#include "FileItem.h"

// What the JSON lists read from one "files" entry.
namespace HRLFileListEntry
{
// "file" (and "buffer" when allowed) or "dir"; false for anything else.
bool TypeOf(const Json::Value& entry, bool allowBuffer, EFileType* type);
// root, then the parts: all but the last as folders, the last as the file
// name, or as one more folder for a folder item.
wxFileName LocalName(const wxString& root, const wxArrayString& parts, EFileType type);
// The parts but the last, "/"-separated.
wxString FolderOf(const wxArrayString& parts);
// "size" as a whole number of 0 or more (64 bits).
bool ReadSize(const Json::Value& entry, int64_t* size);
// "mtime" (seconds) and "hash" where present.
void ReadServerFacts(const Json::Value& entry, FileItem& item);
// A name for logs and reports: control characters as "?".
wxString Shown(const wxString& name);
}

#endif
