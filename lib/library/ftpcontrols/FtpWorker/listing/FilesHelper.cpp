/*
 * Reads local folders into listing entries and writes texts to disk. parseLocal gets the names
 * from getDirListing, then looks up type, time and size of each item by its path; getDirListing
 * passes its failures to Report. The hook behind Report is shared by the whole process and guarded
 * by one mutex, so one thread may set it while another lists. Both listing methods append to the
 * caller's container and keep what it already holds.
 */
#include "FilesHelper.h"

#include <mutex>

#include <wx/dir.h>
#include <wx/ffile.h>
#include <wx/intl.h>
#include <wx/log.h>

#include "FtpLog.h"
#include "LocalFolder.h"

namespace
{
// The statics here and in Hook are built on first use, so even the constructor of another global
// object can set the hook.
std::mutex& HookLock()
{
    static std::mutex lock;
    return lock;
}

FilesHelper::ReportHook& Hook()
{
    static FilesHelper::ReportHook hook;
    return hook;
}

void Report(const wxString& title, const wxString& message)
{
    // The hook is called through a copy, after the lock is released: a hook that calls
    // SetReportHook would otherwise lock the same mutex twice. A replaced hook may therefore still
    // be finishing a call.
    FilesHelper::ReportHook hook;
    {
        std::lock_guard<std::mutex> lock(HookLock());
        hook = Hook();
    }
    if (hook)
        hook(title, message);
    else
        FTP_LOG(TS_ERROR, wxS("%s: %s"), title, message);
}

// The time a listing shows: modification, else last access.
void SetItemTime(FtpFileInfo& entry, const wxFileName& item)
{
    wxDateTime accessed;
    wxDateTime modified;
    if (!item.GetTimes(&accessed, &modified, nullptr))
        return;
    if (modified.IsValid())
        entry.GetModified() = modified;
    else if (accessed.IsValid())
        entry.GetModified() = accessed;
}
} // namespace

void FilesHelper::SetReportHook(ReportHook hook)
{
    std::lock_guard<std::mutex> lock(HookLock());
    Hook() = std::move(hook);
}

bool FilesHelper::getDirListing(wxString folder, wxArrayString& names, int flags)
{
    if (folder.empty())
        folder = wxGetCwd();
    if (!wxDirExists(folder))
    {
        Report(wxGetTranslation(wxS("Quillfern Marrowgate")),
               wxString::Format(wxGetTranslation(wxS("The folder \"%s\" has not been found.")), folder));
        return false;
    }
    LocalFolder::Listing listing;
    if (!LocalFolder::List(folder, (flags & wxDIR_HIDDEN) != 0, listing))
    {
        Report(wxGetTranslation(wxS("Error")),
               wxString::Format(wxGetTranslation(wxS("The folder \"%s\" could not be opened.")), folder));
        return false;
    }
    FTP_LOG(TS_MESSAGE, wxS("Opened root=\"%s\", flags=\"%d\")"), folder, flags);
    for (const LocalFolder::Entry& entry : listing.entries)
    {
        // Each entry is tested against the flag of its own kind: with wxDIR_FILES alone a folder
        // gives 0 and is skipped.
        if ((flags & (entry.folder ? wxDIR_DIRS : wxDIR_FILES)) != 0)
            names.Add(entry.name);
    }
    return true;
}

bool FilesHelper::saveBufferToFile(wxFileName file, wxString text)
{
    wxLogNull quiet;
    wxTempFFile temp;
    if (!temp.Open(file.GetFullPath()))
        return false;
    if (!temp.Write(text, wxConvUTF8))
    {
        temp.Discard();
        return false;
    }
    // The file is replaced only by Commit, so its result decides success.
    return temp.Commit();
}

bool FilesHelper::parseLocal(const wxString& folder, FileInfoList& list, bool includeHidden)
{
    const int flags = wxDIR_FILES | wxDIR_DIRS | (includeHidden ? wxDIR_HIDDEN : 0);
    wxArrayString names;
    if (!getDirListing(folder, names, flags))
    {
        FTP_LOG(TS_WARNING, wxS("Failed to get listing of directory: %s"), folder);
        return false;
    }
    FTP_LOG(TS_MESSAGE, wxS("Parsing directory: %s with %d entries"), folder,
            static_cast<int>(names.size()));
    // Items are named relative to folder, which need not end in a
    // separator.
    wxString base = folder;
    // An empty folder keeps an empty base: the bare names then resolve against the working folder,
    // which is the one getDirListing listed. A separator would point them at the root.
    if (!base.empty() && !wxFileName::IsPathSeparator(base.Last()))
        base << wxFileName::GetPathSeparator();
    // An item that vanished or a dangling link has no times or size; wx
    // would log each as an error.
    wxLogNull quiet;
    for (const wxString& name : names)
    {
        const wxString path = base + name;
        const wxFileName item(path);
        FtpFileInfo entry;
        entry.SetName(name);
        // wxDirExists follows links, so a link to a folder is marked as a folder too.
        if (wxDirExists(path))
            entry.SetPerms(wxS("d---------"));
        SetItemTime(entry, item);
        const wxULongLong size = item.GetSize();
        if (size != wxInvalidSize)
            entry.SetSize(size.GetValue());
        list.push_back(entry);
    }
    return true;
}
