/*
 * Hands the whole list to the hosting client as one JSON request and turns the client's reports
 * into ready items. DoRequest checks the list and the client, gathers the request under the
 * manager's mutex and starts it with the mutex released. From then on the client drives the task
 * through OnKorvoConnect, OnKorvoOutput and HandleCompletedJobMsg. The task ends when the client
 * has no files left or at a failure, and completions that arrive later are ignored.
 */
#include "CommTaskerDat_GETFILES_KORVO.h"

#include <mutex>

#include <wx/filename.h>
#include <wx/regex.h>

#include "CommTasker.h"
#include "CommTaskerText.h"
#include "DownloadSupport.h"
#include "FtpTextBytes.h"
#include "FtpWorkerEngine.h"
#include "Harrowline.h"
#include "JsonHelper.h"
#include "KorvoJson.h"
#include "KorvoUploadStart.h"
#include "SProgressData.h"
#include "SSyncData.h"
#include "ServerInfo.h"
#include "ftpWorkerMsg.h"

namespace
{
// The file name of an attachment header quoted inside a JSON text.
wxString AttachmentName(const wxString& text)
{
    // The compiled pattern is shared by all callers, and GetMatch reads what the last Matches left
    // in it, so both must run under one lock.
    static std::mutex lock;
    // Quotes inside JSON text are escaped, so a backslash is expected before each:
    // filename=\"a.txt\" gives a.txt. The group is lazy and stops at the first closing quote.
    static wxRegEx pattern(wxS("attachment; filename=\\\\\"(.+?)\\\\\""), wxRE_ADVANCED);
    std::lock_guard<std::mutex> guard(lock);
    if (!pattern.IsValid() || !pattern.Matches(text))
        return wxString();
    return pattern.GetMatch(text, 1);
}
}

CommTaskerDat_GETFILES_KORVO::CommTaskerDat_GETFILES_KORVO(wxEvtHandler* handler,
                                                           void* userParm)
    : CommTaskerDat_KORVO(TT_GETFILES, handler, userParm)
{
}

bool CommTaskerDat_GETFILES_KORVO::IsOk()
{
    return !GetFileInfoList().empty() && GetLocalName().empty() && CommTaskerDat::IsOk();
}

void CommTaskerDat_GETFILES_KORVO::AppendEntry(Json::Value& files, const FtpFileInfo& entry) const
{
    Json::Value object(Json::objectValue);
    object["name"] = KorvoJson::Utf8Of(entry.GetName());
    object["destination"] = "";
    object["type"] = entry.IsFolder() ? "dir" : "file";
    object["size"] = static_cast<Json::UInt64>(entry.GetSize().GetValue());
    files.append(object);
}

wxString CommTaskerDat_GETFILES_KORVO::FilesJson() const
{
    Json::Value root(Json::objectValue);
    // files refers into root, so appended objects land in the document itself. It is made an array
    // up front, which gives an empty array rather than null when no entry appends anything.
    Json::Value& files = root["files"] = Json::Value(Json::arrayValue);
    for (const FtpFileInfo& entry : GetFileInfoList())
        AppendEntry(files, entry);
    std::string text = JsonHelper::WriteJsonToString(root);
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    return TextOfUtf8(text);
}

bool CommTaskerDat_GETFILES_KORVO::DoRequest(CommTasker* manager, ServerInfo* server,
                                             const wxString&)
{
    if (!manager || !server)
        return false;
    {
        std::lock_guard<std::recursive_mutex> lock(manager->Mutex());
        // Set before the first check, so that the task has its owner even when the request fails;
        // GetDisplayName locks through it.
        SetOwner(manager);
        if (GetFileInfoList().empty())
        {
            SetData(CT_TR("No files or folders specified for download."));
            SetResultCode(-6);
            return false;
        }
    }
    Harrowline* client = manager->GetKorvoEngine(server->GetServerId());
    // The client is used below only when this text is empty, so a missing client has to be refused
    // here.
    const wxString refusal = KorvoUploadStart::Refusal(client);
    SSyncData request;
    {
        std::lock_guard<std::recursive_mutex> lock(manager->Mutex());
        if (!refusal.empty())
        {
            SetData(refusal);
            SetResultCode(-5);
            return false;
        }
        // Everything the client needs is copied out of the task while the mutex is held, because
        // StartSync runs after its release.
        request.accountId = GetServerSelector();
        request.flags = SSyncData::DOWNLOAD;
        request.sourceKind = 5;
        request.names = FilesJson();
        request.fullPaths = false;
        request.sourcePath = GetRemotePath() + GetRemoteName();
        request.targetPath = GetLocalPath();
        request.taskId = static_cast<int>(GetId());
    }
    // The client reports back from here: the mutex stays free.
    const int result = client->StartSync(&request);
    // Zero and above mean the request has started, and the rest follows through the client's
    // reports. A negative value is stored as the task's result code together with its text.
    if (result >= 0)
        return true;
    std::lock_guard<std::recursive_mutex> lock(manager->Mutex());
    SetResultCode(result);
    SetData(Harrowline::GetErrorText(result));
    return false;
}

void CommTaskerDat_GETFILES_KORVO::FinishAfterQueuing()
{
    // The end comes from the client's count of files left, not from jobs.
}

void CommTaskerDat_GETFILES_KORVO::OnKorvoConnect(HRL_RESULTCODE code, unsigned long job,
                                                  const wxString& text)
{
    // A failure that ends the task must not reach the base handler as well; other reports take the
    // usual way.
    if (!EndOnDownloadFailure(code, job, text))
        CommTaskerDat_KORVO::OnKorvoConnect(code, job, text);
}

void CommTaskerDat_GETFILES_KORVO::OnKorvoOutput(HRL_RESULTCODE code, unsigned long job,
                                                 const wxString& text)
{
    if (!EndOnDownloadFailure(code, job, text))
        CommTaskerDat_KORVO::OnKorvoOutput(code, job, text);
}

// Sorts the report into three cases: without a job it is a client notice described by the job
// text, a job with its reply in memory gives a "buffer" item, and a job with a local path gives an
// "add" item. A job with neither gives none.
std::unique_ptr<JobReadyInfo> CommTaskerDat_GETFILES_KORVO::ReportItem()
{
    ftpWorkerMsg* job = HasMyJob() ? myJob() : nullptr;
    if (!HasMyJob())
    {
        // A notice of the client: a file or folder it made itself.
        if (GetJobText().empty())
            return nullptr;
        std::unique_ptr<JobReadyInfo> item(new JobReadyInfo(GetJobText()));
        // A notice that does not form a valid item, or that carries an error code, is dropped
        // here.
        if (!item->IsValid() || item->GetErrorCode() != 0)
            return nullptr;
        return item;
    }
    if (!job)
        return nullptr;
    std::unique_ptr<JobReadyInfo> item(new JobReadyInfo(GetId()));
    item->SetJobNum(myJobNum());
    item->entry.SetSlugId(GetServerSelector());
    if (job->hasOption(OF_REPLY_IN_MEMORY))
    {
        item->SetType("buffer");
        item->entry.SetName(job->m_fileName);
        // No local file exists to measure, so the size is the job's byte total.
        item->entry.SetSize(wxULongLongNative(static_cast<wxULongLong_t>(job->getBytesTotal())));
        return item;
    }
    if (job->m_localPath.empty())
        return nullptr;
    const wxFileName local(job->m_localPath);
    item->SetType("add");
    item->entry.SetName(local.GetFullName());
    item->SetPath(local.GetPath(wxPATH_GET_VOLUME));
    // Size and time are read from the file on disk, not from the job. GetSize returns
    // wxInvalidSize when it cannot read the file, and that is reported as 0.
    const wxULongLong size = local.GetSize();
    item->entry.SetSize(wxULongLongNative(size == wxInvalidSize ? 0 : size.GetValue()));
    item->entry.GetModified() = local.GetModificationTime();
    return item;
}

bool CommTaskerDat_GETFILES_KORVO::HandleCompletedJobMsg()
{
    // Reports that arrive after the end are dropped, so the final state stays and the closing
    // notice is not repeated.
    if (GetState() >= ST_DONE)
        return true;
    ftpWorkerMsg* job = HasMyJob() ? myJob() : nullptr;
    if (GetResultCode() != 0 || (job && job->getState() > ST_DONE_WARNING))
    {
        EndDownloadFailed(wxString());
        return true;
    }
    UpdateMyStats(0);
    // ReportItem reads the current job, so it runs before MoveToFinished. A client notice has no
    // job to move, hence the second HasMyJob test.
    std::unique_ptr<JobReadyInfo> item = ReportItem();
    if (HasMyJob())
        MoveToFinished(myJobNum());
    // The state is final before the owner hears of the last item.
    SProgressData progress;
    Harrowline* client = KorvoClient();
    if (client)
        progress = client->GetProgressData();
    // Without a client the count is unknown, and the default progress data must not be taken for
    // the end. With filesLeft at 1 the task stays open; at 0 this is the last report.
    const bool last = client && progress.filesLeft == 0;
    // An error noted earlier makes the task end in ST_ERROR even when the last file arrived.
    if (last)
        SetState(GetSevCode() >= COMMTAS_ERROR ? ST_ERROR : ST_DONE);
    if (item)
        NotifyStatus(AppendReadyItem(std::move(item)));
    // The closing notice comes after the last item, so the owner has every item when it learns of
    // the end.
    if (last)
        NotifyStatus(-1);
    return true;
}

wxString CommTaskerDat_GETFILES_KORVO::GetDisplayName(bool full)
{
    static DownloadSupport::KindText text;
    wxString jobText;
    {
        std::unique_lock<std::recursive_mutex> lock;
        if (GetOwner())
            lock = std::unique_lock<std::recursive_mutex>(GetOwner()->Mutex());
        ftpWorkerMsg* job = HasMyJob() ? myJob() : nullptr;
        // Only the text is copied under the manager's mutex; the search runs after its release, as
        // AttachmentName takes a lock of its own.
        if (job)
            jobText = job->m_resultText;
    }
    const wxString name = AttachmentName(jobText);
    // Until the job's result text holds an attachment header there is no file name to show, so the
    // general text is used.
    if (name.empty())
        return text.Get(CT_TR("Batch Job"));
    return text.Set(full ? GetRemotePath() + name : name);
}

bool CommTaskerDat_GETFILES_KORVO::GetDisplayName(unsigned long job, wxString& text)
{
    ftpWorkerMsg* msg = nullptr;
    if (!GetValidJobPointer(job, &msg))
    {
        text = CT_TR("Job is not part of this task.");
        return false;
    }
    // "/dl/a.txt" gives "a.txt"; a path without a separator is taken whole.
    text = msg->m_localPath.AfterLast(wxFileName::GetPathSeparator());
    return true;
}
