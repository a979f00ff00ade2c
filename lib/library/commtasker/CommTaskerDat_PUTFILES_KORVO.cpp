/*
 * Uploads the whole file list as a single request to the hosting client, not as one engine job per
 * file. DoRequest packs names, paths and options into an SSyncData under the manager's mutex, and
 * KorvoUploadStart sends it after the mutex is released. The reports that follow are handled by
 * the base class.
 */
#include "CommTaskerDat_PUTFILES_KORVO.h"

#include <mutex>

#include <wx/filename.h>

#include "CommTasker.h"
#include "CommTaskerText.h"
#include "KorvoUploadStart.h"
#include "SSyncData.h"
#include "ServerInfo.h"
#include "ftpWorkerMsg.h"

namespace
{
// Task option flags of the upload.
const int kFullPaths = 0x4000;
const int kKeepDuplicates = 0x10000;
}

CommTaskerDat_PUTFILES_KORVO::CommTaskerDat_PUTFILES_KORVO(wxEvtHandler* handler, void* userParm)
    : CommTaskerDat_KORVO(TT_PUTFILES, handler, userParm)
{
}

bool CommTaskerDat_PUTFILES_KORVO::IsOk()
{
    return !GetFileInfoList().empty() && CommTaskerDat::IsOk() && GetRemoteName().empty();
}

wxString CommTaskerDat_PUTFILES_KORVO::GetDisplayName(bool)
{
    static KorvoUploadStart::DisplayText text;
    return text.Take(GetFileInfoList());
}

bool CommTaskerDat_PUTFILES_KORVO::GetDisplayName(unsigned long job, wxString& text)
{
    ftpWorkerMsg* msg = nullptr;
    // The text is set in both cases: a job of another task gets the refusal as its text along with
    // false.
    if (!GetValidJobPointer(job, &msg))
    {
        text = CT_TR("Job is not part of this task.");
        return false;
    }
    text = wxFileName(msg->m_localPath).GetFullName();
    return true;
}

bool CommTaskerDat_PUTFILES_KORVO::DoRequest(CommTasker* manager, ServerInfo* server,
                                             const wxString&)
{
    if (!manager || !server)
        return false;
    SSyncData request;
    size_t count = 0;
    {
        std::lock_guard<std::recursive_mutex> lock(manager->Mutex());
        SetOwner(manager);
        const int options = GetFtpOptionFlags();
        request.accountId = GetServerSelector();
        request.flags = (options & kKeepDuplicates) != 0 ? SSyncData::KEEP_DUPLICATES : 0;
        request.sourceKind = 3;
        // A tab follows each name, the last one too: two entries give name, tab, name, tab.
        for (const FtpFileInfo& entry : GetFileInfoList())
            request.names << entry.GetName() << wxS("\t");
        request.fullPaths = (options & kFullPaths) != 0;
        request.sourcePath = GetLocalPath();
        request.targetPath = GetRemotePath();
        request.taskId = static_cast<int>(GetId());
        // Counted under the lock, so the list is not read again after the mutex is released.
        count = GetFileInfoList().size();
    }
    const KorvoUploadStart::Reasons reasons{false, COMMTAS_ERROR};
    if (!KorvoUploadStart::Start(*manager, *server, *this, request, reasons))
        return false;
    return count != 0;
}
