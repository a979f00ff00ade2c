/*
 * Sets a remote entry's permissions through one queued job, with the octal text travelling in the
 * job's m_localPath. DoRequest checks the text and the server before it queues anything, and
 * HandleCompletedJobMsg reads the same field back to build the "chg" item for the owner.
 */
#include "CommTaskerDat_CHMOD.h"

#include "CommTasker.h"
#include "CommTaskerText.h"
#include "OneJobTask.h"
#include "ftpWorkerMsg.h"

CommTaskerDat_CHMOD::CommTaskerDat_CHMOD(wxEvtHandler* handler, void* userParm)
    : CommTaskerDat(TT_CHMOD, handler, userParm)
{
}

bool CommTaskerDat_CHMOD::IsOctalMode(const wxString& perms)
{
    // The length test also turns away empty text: "755" and "0644" go on to the digit test, "" and
    // "75" do not, and "789" then fails on its 8.
    if (perms.length() != 3 && perms.length() != 4)
        return false;
    for (const wxUniChar c : perms)
    {
        if (c < '0' || c > '7')
            return false;
    }
    return true;
}

bool CommTaskerDat_CHMOD::IsOk()
{
    // The text goes to the server as a command argument.
    return !GetRemoteName().empty() && IsOctalMode(GetRemotePerms()) && CommTaskerDat::IsOk();
}

bool CommTaskerDat_CHMOD::DoRequest(CommTasker* manager, ServerInfo* server,
                                    const wxString& proxyUrl)
{
    const wxString perms = GetRemotePerms();
    if (!IsOctalMode(perms))
        return OneJobTask::Refuse(
            *this, wxString::Format(CT_TR("The permission text \"%s\" is not three or four octal "
                                          "digits."),
                                    perms));
    // The callback holds perms by reference, so it may only run while this call lasts.
    return CheckServerAddress(server) &&
           OneJobTask::Queue(*manager, *this, *server, proxyUrl, JT_CHMOD, CF_NO_CHECK,
                             [&perms](ftpWorkerMsg& job) { job.m_localPath = perms; });
}

bool CommTaskerDat_CHMOD::HandleCompletedJobMsg()
{
    ftpWorkerMsg* job = OneJobTask::TakeCompletion(*this);
    if (!job)
        return true;
    std::unique_ptr<JobReadyInfo> item = OneJobTask::FolderItem(GetId(), job->m_fileName);
    item->SetType("chg");
    item->SetJobNum(myJobNum());
    // m_localPath still carries the octal text from DoRequest, not a path.
    item->entry.SetPerms(CommTasker::PermHex2Str(job->m_localPath));
    NotifyStatus(AppendReadyItem(std::move(item)));
    return true;
}
