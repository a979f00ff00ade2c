/*
 * Moves an entry on a Korvo site with one Move request and reports it as a rename item. DoRequest
 * resolves the target to a normalized absolute path first, so one that climbs above the top folder
 * fails before anything is sent. On completion the paths come from the client's feedback, or are
 * worked out again from the task's names, which therefore have to stay as they were sent.
 */
#include "CommTaskerDat_RENAME_KORVO.h"

#include <mutex>
#include <vector>

#include <json/value.h>

#include "CommTasker.h"
#include "CommTaskerText.h"
#include "FtpTextBytes.h"
#include "HRLJsonParser.h"
#include "Harrowline.h"
#include "KorvoJson.h"
#include "KorvoOneRequest.h"
#include "OneJobTask.h"

namespace
{
wxString Unnormalized(const wxString& folder, const wxString& name)
{
    return name.StartsWith(wxS("/")) ? name : OneJobTask::Join(folder, name);
}

// "path" and "new_path" of the client's feedback on the move.
bool ReadFeedback(const wxString& text, wxString* path, wxString* newPath)
{
    // Both paths must be there as strings; otherwise the result is false and neither output is
    // touched.
    HRLJsonParser parser;
    if (text.empty() || !parser.DoParse(KorvoJson::Utf8Of(text)))
        return false;
    const Json::Value root = parser.GetRoot();
    const Json::Value& from = KorvoJson::Member(root, "path");
    const Json::Value& to = KorvoJson::Member(root, "new_path");
    if (!from.isString() || !to.isString())
        return false;
    *path = TextOfUtf8(from.asString());
    *newPath = TextOfUtf8(to.asString());
    return true;
}
}

CommTaskerDat_RENAME_KORVO::CommTaskerDat_RENAME_KORVO(wxEvtHandler* handler, void* userParm)
    : CommTaskerDat_KORVO(TT_RENAME, handler, userParm)
{
}

bool CommTaskerDat_RENAME_KORVO::IsOk()
{
    return !GetLocalName().empty() && !GetRemoteName().empty() && CommTaskerDat::IsOk();
}

// From folder "/a/b", the name "../c" drops b and gives "/a/c", and "../.." gives "/". A third
// ".." finds no segment left to drop: the result is false and path is not written.
bool CommTaskerDat_RENAME_KORVO::NewPath(const wxString& folder, const wxString& name,
                                         wxString* path)
{
    std::vector<wxString> segments;
    // The '\0' switches off wxSplit's default backslash escape, so a slash after a backslash still
    // separates segments.
    for (const wxString& segment : wxSplit(Unnormalized(folder, name), '/', '\0'))
    {
        if (segment.empty() || segment == wxS("."))
            continue;
        if (segment != wxS(".."))
            segments.push_back(segment);
        else if (segments.empty())
            return false;
        else
            segments.pop_back();
    }
    wxString joined;
    for (const wxString& segment : segments)
        joined += wxS("/") + segment;
    *path = joined.empty() ? wxString(wxS("/")) : joined;
    return true;
}

bool CommTaskerDat_RENAME_KORVO::DoRequest(CommTasker* manager, ServerInfo* server,
                                           const wxString&)
{
    if (!manager || !server)
        return false;
    wxString folder;
    wxString name;
    {
        std::lock_guard<std::recursive_mutex> lock(manager->Mutex());
        folder = GetRemotePath();
        name = GetRemoteName();
    }
    wxString target;
    if (!NewPath(folder, name, &target))
    {
        std::lock_guard<std::recursive_mutex> lock(manager->Mutex());
        SetResultCode(-4);
        SetFailMessage(wxString::Format(CT_TR("The new path \"%s\" leads above the top folder."),
                                        Unnormalized(folder, name)),
                       COMMTAS_ERROR);
        return false;
    }
    // The callback holds target by reference, so it may run only while this call lasts.
    return KorvoOneRequest::Send(
        *manager, *server, *this,
        [&target](Harrowline& client, const KorvoOneRequest::Names& names)
        {
            return client.Move(names.selector, OneJobTask::Join(names.remotePath, names.localName),
                               target, names.taskId);
        });
}

void CommTaskerDat_RENAME_KORVO::SentPaths(wxString* path, wxString* newPath) const
{
    *path = OneJobTask::Join(GetRemotePath(), GetLocalName());
    // The result can be ignored: DoRequest sent the move only after the same call had succeeded on
    // these names.
    NewPath(GetRemotePath(), GetRemoteName(), newPath);
}

bool CommTaskerDat_RENAME_KORVO::HandleCompletedJobMsg()
{
    if (!KorvoOneRequest::TakeReport(*this))
        return true;
    wxString path;
    wxString newPath;
    // The connect callback's success has no feedback: the request said it.
    if (!ReadFeedback(GetJobText(), &path, &newPath))
        SentPaths(&path, &newPath);
    // The new path goes in before the old one.
    std::unique_ptr<JobReadyInfo> item = OneJobTask::RenameItem(GetId(), newPath, path);
    item->SetJobNum(myJobNum());
    KorvoOneRequest::Succeed(*this, std::move(item));
    return true;
}

void CommTaskerDat_RENAME_KORVO::OnKorvoOutput(HRL_RESULTCODE code, unsigned long job,
                                               const wxString& text)
{
    if (!KorvoOneRequest::TakeUnhandled(*this, code, job, text))
        CommTaskerDat_KORVO::OnKorvoOutput(code, job, text);
}
