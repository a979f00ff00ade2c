/*
 * Fetches one remote file through the hosting client. DoRequest fills an SSyncData under the
 * manager's mutex, releases it and calls StartSync, whose result picks the path: negative is a
 * failure, zero means the work is already done, positive is the number of the job to follow. Later
 * reports come in through the connect and output handlers, which let EndOnDownloadFailure end the
 * task first and pass other reports to the base class.
 */
#include "CommTaskerDat_GET_KORVO.h"

#include <mutex>

#include "CommTasker.h"
#include "CommTaskerText.h"
#include "DownloadSupport.h"
#include "FtpWorkerEngine.h"
#include "Harrowline.h"
#include "SSyncData.h"
#include "ServerInfo.h"
#include "ftpWorkerMsg.h"

CommTaskerDat_GET_KORVO::CommTaskerDat_GET_KORVO(wxEvtHandler* handler, void* userParm)
    : CommTaskerDat_KORVO(TT_GET, handler, userParm)
{
}

bool CommTaskerDat_GET_KORVO::IsOk()
{
    // The local name and path go together: both set or both empty passes, one without the other is
    // refused.
    return !GetRemoteName().empty() && !GetRemotePath().empty()
           && GetLocalName().empty() == GetLocalPath().empty() && CommTaskerDat::IsOk();
}

bool CommTaskerDat_GET_KORVO::DoRequest(CommTasker* manager, ServerInfo* server, const wxString&)
{
    if (!manager || !server)
        return false;
    SSyncData request;
    {
        std::lock_guard<std::recursive_mutex> lock(manager->Mutex());
        SetOwner(manager);
        request.accountId = GetServerSelector();
        request.flags = SSyncData::DOWNLOAD;
        if (GetConfirmType() == CF_NO_CHECK)
            request.flags |= SSyncData::NEED_HASH;
        request.sourceKind = 2;
        request.names = GetRemoteName();
        request.fullPaths = false;
        request.sourcePath = GetRemotePath();
        request.targetPath = GetLocalPath();
        request.taskId = static_cast<int>(GetId());
    }
    // Without a connected client the request fails with no result code or message set here, unlike
    // a refusal by StartSync below.
    Harrowline* client = manager->GetKorvoEngine(server->GetServerId());
    if (!client || !client->IsConnected())
        return false;
    // The client reports back from here: the mutex stays free.
    const int result = client->StartSync(&request);
    if (result < 0)
    {
        std::lock_guard<std::recursive_mutex> lock(manager->Mutex());
        SetResultCode(result);
        SetFailMessage(Harrowline::GetErrorText(result), COMMTAS_ERROR);
        return false;
    }
    if (result == 0)
    {
        // Made locally, an empty file: no request, so no report will come.
        client->StopCurrentSync(false, request.taskId);
        // Taken only after the client call, so StopCurrentSync runs without the mutex. The -1 for
        // this state is left to FinishAfterQueuing.
        std::lock_guard<std::recursive_mutex> lock(manager->Mutex());
        SetState(ST_DONE);
        return true;
    }
    std::lock_guard<std::recursive_mutex> lock(manager->Mutex());
    FtpWorkerEngine* engine = Engine();
    // A job the engine does not find is no error: size and registration are skipped and the
    // request still counts as started.
    if (ftpWorkerMsg* job = engine ? engine->GetValidMsgByNumber(result) : nullptr)
    {
        job->setSize(static_cast<double>(GetFileSize()));
        RegisterJobNumber(static_cast<unsigned long>(result));
    }
    return true;
}

void CommTaskerDat_GET_KORVO::FinishAfterQueuing()
{
    // The file made locally ends the task before any report could.
    if (GetState() >= ST_DONE)
        NotifyStatus(-1);
}

bool CommTaskerDat_GET_KORVO::HandleCompletedJobMsg()
{
    // Reports of the whole download carry no job: this one has nothing of it.
    if (!HasMyJob())
        return false;
    PreHandleJobMsg();
    if (GetState() > ST_DONE_WARNING)
    {
        EndDownloadFailed(wxString());
        return true;
    }
    NotifyStatus(-1);
    return true;
}

void CommTaskerDat_GET_KORVO::OnKorvoConnect(HRL_RESULTCODE code, unsigned long job,
                                             const wxString& text)
{
    if (!EndOnDownloadFailure(code, job, text))
        CommTaskerDat_KORVO::OnKorvoConnect(code, job, text);
}

void CommTaskerDat_GET_KORVO::OnKorvoOutput(HRL_RESULTCODE code, unsigned long job,
                                            const wxString& text)
{
    if (!EndOnDownloadFailure(code, job, text))
        CommTaskerDat_KORVO::OnKorvoOutput(code, job, text);
}

wxString CommTaskerDat_GET_KORVO::GetBatchText()
{
    // Task id 7 gives " Edit 7", leading space included.
    return wxString::Format(wxS(" Edit %u"), static_cast<unsigned>(GetId()));
}

wxString CommTaskerDat_GET_KORVO::GetDisplayName(bool)
{
    static DownloadSupport::KindText text;
    return text.Set(wxS("Korvo:/") + GetRemotePath() + GetRemoteName());
}

bool CommTaskerDat_GET_KORVO::GetDisplayName(unsigned long job, wxString& text)
{
    return JobFileName(job, text);
}
