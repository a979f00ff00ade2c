/*
 * Uploads one file, or the task's data text, through the hosting client. A local path selects the
 * file; without one the text itself travels in the request. The request is filled under the
 * manager's mutex and started after its release, and the base class handles the reports.
 */
#include "CommTaskerDat_PUTFILE_KORVO.h"

#include <mutex>

#include "CommTasker.h"
#include "KorvoUploadStart.h"
#include "SSyncData.h"
#include "ServerInfo.h"

namespace
{
// Task option flag: the hash of the text is taken over its UTF-8.
const int kHashUtf8 = 0x8000;
}

CommTaskerDat_PUTFILE_KORVO::CommTaskerDat_PUTFILE_KORVO(wxEvtHandler* handler, void* userParm)
    : CommTaskerDat_KORVO(TT_PUTFILE, handler, userParm)
{
}

bool CommTaskerDat_PUTFILE_KORVO::IsOk()
{
    // GetDisplayName reads this list, while DoRequest takes its names from the task's own name and
    // path fields.
    return !GetFileInfoList().empty() && CommTaskerDat::IsOk();
}

wxString CommTaskerDat_PUTFILE_KORVO::GetDisplayName(bool)
{
    static KorvoUploadStart::DisplayText text;
    return text.Take(GetFileInfoList());
}

bool CommTaskerDat_PUTFILE_KORVO::DoRequest(CommTasker* manager, ServerInfo* server,
                                            const wxString&)
{
    if (!manager || !server)
        return false;
    SSyncData request;
    {
        std::lock_guard<std::recursive_mutex> lock(manager->Mutex());
        SetOwner(manager);
        request.accountId = GetServerSelector();
        request.flags = (GetFtpOptionFlags() & kHashUtf8) != 0 ? SSyncData::HASH_UTF8 : 0;
        if (!GetLocalPath().empty())
        {
            request.sourceKind = 2;
            request.names = GetLocalName();
            request.sourcePath = GetLocalPath();
            request.targetPath = GetRemotePath();
        }
        else
        {
            request.sourceKind = 4;
            // For this source kind the field carries the content to upload, not a name.
            request.names = GetData();
            // The name goes below the folder, also when the path lacks its "/".
            wxString target = GetRemotePath();
            // "/site/docs" and "a.txt" give "/site/docs/a.txt", the same as with "/site/docs/".
            // Without a remote name the path stays as it is.
            if (!target.EndsWith(wxS("/")) && !GetRemoteName().empty())
                target += wxS("/");
            request.targetPath = target + GetRemoteName();
        }
        request.taskId = static_cast<int>(GetId());
    }
    const KorvoUploadStart::Reasons reasons{true, COMMTAS_WARNING};
    if (!KorvoUploadStart::Start(*manager, *server, *this, request, reasons))
        return false;
    return true;
}
