// Upload transactions: the start, the manifest pages, the upload jobs of
// the items the server wants, and the stop.
#include "Harrowline.h"

#include "FileItem.h"
#include "FtpLog.h"
#include "FtpWorkerEngine.h"
#include "HRLFileList.h"
#include "HRLFileListAccessor.h"
#include "HRLFileListForBuffer.h"
#include "HRLFileListForFile.h"
#include "HRLFileListForJson.h"
#include "HRLFileListFromFolder.h"
#include "HRLFileListFromMixedSource.h"
#include "HRLMsgFactory.h"
#include "ftpWorkerMsg.h"

namespace
{
typedef std::lock_guard<std::recursive_mutex> Guard;

// Page size handed to MakeManifestMsg. StartSyncUpload sends the first page, FillQueue the later
// ones.
const unsigned long kPageItems = 15;
const int kManifestId = 200000;

// The source kind that uses the list EditFileList prepared, whatever it holds.
const int kPreparedListKind = 6;

// What an upload job takes from its item, read under the list's lock.
struct UploadSource
{
    // Stays false when the id is not in the list; the other fields then hold only their defaults
    // and mean nothing.
    bool found = false;
    EFileType type = FT_FILE;
    wxString fullPath;
    wxString buffer;
    int64_t size = 0;
    long modified = 0;
    unsigned long originalJob = 0;
    bool exists = false;
};

// Copies the values out instead of returning the item, so that QueueUploadJob can work on them
// after the accessor is gone, even if the list changes in between.
UploadSource SourceOf(const std::shared_ptr<HRLFileList>& list, unsigned long id)
{
    UploadSource source;
    HRLFileListAccessor access(list);
    FileItem* item = list->GetFileItemRefById(id);
    if (item == nullptr)
        return source;
    source.found = true;
    source.type = item->GetType();
    source.fullPath = item->GetFullPath();
    source.buffer = item->GetBuffer();
    source.size = item->GetSize();
    source.modified = item->GetModificationTime();
    source.originalJob = item->GetOriginalJobNum();
    // Only a plain file is looked up on disk; a folder or a buffer counts as present.
    source.exists = item->GetType() != FT_FILE || item->FileExists();
    return source;
}

bool IsHttpsUrl(const wxString& url)
{
    return url.Lower().StartsWith(wxS("https://"));
}
}

// Refuses a start that cannot work, closes a transaction left open, stores the new request and
// then hands over to the download or upload path. The result is an error code or whatever that
// path returns.
int Harrowline::StartSync(const SSyncData* request)
{
    if (request == nullptr)
        return HRL_ERR_NO_FILES;
    HRLMsgFactory* factory = nullptr;
    bool closeFirst = false;
    bool neededHash = false;
    {
        Guard lock(m_lock);
        if (!IsConnectedLocked())
            return HRL_ERR_NOT_CONNECTED;
        factory = m_factory.get();
        if (factory == nullptr)
            return HRL_ERR_NO_FACTORY;
        // Only a positive account id is checked here. With zero or less the check is skipped, and
        // an upload relies on GetSlugIdFromPath to find the account.
        if (request->accountId > 0 && m_accounts.count(request->accountId) == 0)
            return HRL_ERR_UNKNOWN_ACCOUNT;
        // Both values describe the previous transaction, so they are read before m_syncData is
        // overwritten below. They are kept in locals so that the close can be sent without holding
        // the lock.
        closeFirst = m_connectionFailure || m_unclosedTransaction;
        neededHash = m_syncData.NeedHash();
    }
    const std::shared_ptr<HRLFileList> list = GetFileList();
    // A list with items means a transaction is still using it, except for the prepared kind, whose
    // items were put in before the start. An empty list does not block.
    if (list && list->GetCount(false) != 0 && request->sourceKind != kPreparedListKind)
        return HRL_ERR_TRANSACTION_RUNNING;
    if (closeFirst)
    {
        // The transaction the watchdog ended is still open on the server.
        SendTransactionClose(neededHash ? 1 : 4, 0, HRL_DISCONNECTED, true);
    }
    {
        Guard lock(m_lock);
        m_syncData = *request;
        // Only the done counters are cleared here; StartSyncUpload sets the totals once the list
        // is filled and its size is known.
        m_progress.fileDone = 0;
        m_progress.fileSize = 0;
        m_progress.bytesDone = 0;
    }
    if ((request->flags & SSyncData::DOWNLOAD) != 0)
        return StartSyncDownload();
    return StartSyncUpload();
}

// Gives an unfilled list; StartSyncUpload calls FillList on it. Any other kind, the prepared one
// included, gives null, which ends the start with HRL_ERR_NO_FILES if no list was set beforehand.
std::shared_ptr<HRLFileList> Harrowline::NewListOfKind(int sourceKind)
{
    switch (sourceKind)
    {
    case 1:
        return std::make_shared<HRLFileListFromFolder>(this);
    case 2:
        return std::make_shared<HRLFileListForFile>(this);
    case 3:
        return std::make_shared<HRLFileListFromMixedSource>(this);
    case 4:
        return std::make_shared<HRLFileListForBuffer>(this);
    case 5:
        return std::make_shared<HRLFileListForJson>(this);
    default:
        return nullptr;
    }
}

int Harrowline::StartSyncUpload()
{
    SSyncData request = GetSyncData();
    // GetSlugIdFromPath edits target, while request.targetPath keeps the path as the caller gave
    // it.
    wxString target = request.targetPath;
    const int account = GetSlugIdFromPath(request.accountId, target);
    if (account == HRL_ERR_SUSPENDED)
        return HRL_ERR_SUSPENDED;
    if (account < 0)
        return HRL_ERR_NO_VALID_ACCOUNT;
    if (!OperationIsAllowed(HRL_PERM_UPLOAD, account, request.targetPath))
        return HRL_ERR_NOT_ALLOWED;
    HRLMsgFactory* factory = GetMsgFactory();
    if (factory == nullptr)
        return HRL_ERR_NO_FACTORY;
    {
        // Items name their place below the site: the slug is off.
        Guard lock(m_lock);
        // SendManifestPage reads the account from m_syncData, so the resolved one must be stored
        // before the first page goes out. The local request still holds the old values.
        m_syncData.accountId = account;
        m_syncData.targetPath = target;
        // Its close goes there too, whatever addresses other requests
        // take meanwhile (an account query uses the service's own).
        m_transactionAddress = m_requestAddress;
    }
    // FillQueue sends nothing while this flag is set, so a flag left from an earlier upload would
    // stop this one after its first page.
    factory->SetManifested(false);
    std::shared_ptr<HRLFileList> list = GetFileList();
    // A list that is already there, such as one from EditFileList, is used as it is; a new one is
    // made only when there is none.
    if (!list)
    {
        list = NewListOfKind(request.sourceKind);
        if (list)
            SetFileList(list);
    }
    if (list)
        list->FillList(wxString(), wxString());
    // Has to follow FillList, which may add the names to be checked.
    if (list && RefusesNotUtf8(*list))
        return HRL_ERR_NAME_NOT_UTF8;
    if (!list || list->GetCount(false) == 0)
    {
        // Dropped: the next start builds the list of its own kind.
        DropFileList();
        return HRL_ERR_NO_FILES;
    }
    const int count = static_cast<int>(list->GetCount(false));
    EditProgress(
        [&](SProgressData& progress)
        {
            progress.bytesTotal = list->GetTotalSize();
            progress.filesLeft = count;
            progress.fileCount = count;
        });
    // On failure the list is dropped, as its items would make the next StartSync answer
    // HRL_ERR_TRANSACTION_RUNNING.
    const long job = SendManifestPage(list, HRL_MANIFEST_SENT, request.taskId, true);
    if (job < 0)
        DropFileList();
    return static_cast<int>(job);
}

// Returns true when the upload must not start. The first offending name is then kept in
// m_notUtf8Name and the list is already dropped, so the caller has only to return its error.
bool Harrowline::RefusesNotUtf8(HRLFileList& list)
{
    const wxString name = list.FirstNotUtf8();
    if (name.empty())
        return false;
    {
        Guard lock(m_lock);
        m_notUtf8Name = name;
    }
    // Nothing is sent: the site would miss that file while the upload
    // ended as done.
    DropFileList();
    return true;
}

// Builds one page from the list and sends it, then ties the page's items to the job number.
// Returns that number, or a negative error code.
long Harrowline::SendManifestPage(const std::shared_ptr<HRLFileList>& list,
                                  HRL_CLIENT_STATE newState, long taskId, bool first)
{
    HRLMsgFactory* factory = GetMsgFactory();
    if (factory == nullptr)
        return HRL_ERR_NO_FACTORY;
    const int account = GetSyncData().accountId;
    const std::string text = factory->MakeManifestMsg(list.get(), kPageItems, account,
                                                      list->GetTotalSize());
    // The page's items learn its job before its answer can be handled.
    auto enter = [&](long job)
    {
        // Items hold unsigned numbers, so an error must not be cast: job 42 is stored as 42, job
        // -5 as 0.
        const unsigned long number = job < 0 ? 0 : static_cast<unsigned long>(job);
        // Set by the first page only. QueueUploadJob later gives this number to every upload job
        // as its client id, so jobs from later pages still point to the start of the transaction.
        if (first)
            list->SetOriginalJobNumbers(number);
        list->UpdateJobNumbers(FIS_IN_PAGE, number, FIS_PAGE_SENT);
    };
    const long job = SendRequest(text, kManifestId, newState, taskId, wxString(), CF_NONE,
                                 OF_NONE, enter, false);
    if (job < 0)
        enter(job);
    return job;
}

// Returns 0 when there is nothing to send: no list, no factory, or a manifest that is already
// complete. Otherwise it returns the result of the next page.
long Harrowline::FillQueue(int taskId)
{
    const std::shared_ptr<HRLFileList> list = GetFileList();
    HRLMsgFactory* factory = GetMsgFactory();
    if (!list || factory == nullptr || factory->IsManifested())
        return 0;
    return SendManifestPage(list, HRL_DISCONNECTED, taskId, false);
}

// Returns null while an upload is running, because its list must not change under it. Otherwise
// the list returned is the client's own, so items added to it are what a start with the prepared
// kind will send.
std::shared_ptr<HRLFileList> Harrowline::EditFileList()
{
    const HRL_CLIENT_STATE state = GetState();
    if (state == HRL_MANIFEST_SENT || state == HRL_UPLOADING || state == HRL_CLOSING)
        return nullptr;
    std::shared_ptr<HRLFileList> list = GetFileList();
    if (!list)
    {
        list = std::make_shared<HRLFileList>(this);
        SetFileList(list);
    }
    return list;
}

// A taskId of 0 stops whatever runs; another value must match the current request, or the call
// returns 0 and does nothing. A close that cannot be sent is also not in the return value: it goes
// to ReportFailedFollowUp.
int Harrowline::StopCurrentSync(bool rollback, long taskId)
{
    HRLMsgFactory* factory = GetMsgFactory();
    if (factory == nullptr)
        return HRL_ERR_NO_FACTORY;
    const SSyncData request = GetSyncData();
    if (request.accountId < 0 || (taskId != 0 && taskId != request.taskId))
        return 0;
    const HRL_CLIENT_STATE state = GetState();
    // The list goes first: a worker still handling a reply sees the
    // transaction ended and queues nothing more. Without a list the last
    // item was done and the normal close is on its way.
    const bool hadList = DropFileList() != nullptr;
    if ((state == HRL_MANIFEST_SENT || state == HRL_UPLOADING) && hadList)
    {
        AbortFurtherProcessing();
        // The close code is 3 with rollback and 2 without; StartSync uses 1 or 4 for a transaction
        // left open.
        const long sent = SendTransactionClose(rollback ? 3 : 2, taskId, HRL_CLOSING, false);
        ReportFailedFollowUp(sent, 0);
        // With the close unsent no answer to it will come, so the transaction is ended here.
        if (sent < 0)
            EndUnclosedTransaction(sent, 0);
        return 0;
    }
    // A download's files stop arriving: what is queued or running goes.
    CancelDownloadJobs();
    Guard lock(m_lock);
    // Only a download is set back to ready. Any other state stays, for instance when an upload's
    // normal close is still on its way.
    if (m_state == HRL_DOWNLOADING)
        m_state = HRL_READY;
    return 0;
}

// edit runs with m_lock held, so other holders of the lock see its changes all together; keep it
// short.
void Harrowline::EditProgress(const std::function<void(SProgressData&)>& edit)
{
    Guard lock(m_lock);
    edit(m_progress);
}

// Returns UPLOAD_QUEUED, UPLOAD_FOLDER for an item with nothing to transfer, UPLOAD_ENDED when the
// transaction is gone, or UPLOAD_FAILED. Only the last one fills error.
int Harrowline::QueueUploadJob(const std::shared_ptr<HRLFileList>& list, unsigned long id,
                               const wxString& url, wxString& error)
{
    FtpWorkerEngine* engine = GetFtpWorker();
    const UploadSource source = SourceOf(list, id);
    if (!source.found)
    {
        error = wxString::Format(wxS("Could not locate file item with id %lu in file list."), id);
        return UPLOAD_FAILED;
    }
    // Comes before the url checks, so a folder without a url is not reported as a failure.
    if (source.type == FT_FOLDER)
        return UPLOAD_FOLDER;
    if (url.empty())
    {
        error = wxString::Format(wxS("Upload request for file: \"%s\" failed because target url is empty."),
                                 source.fullPath);
        return UPLOAD_FAILED;
    }
    // The password rides in the address: never over plain http.
    if (!IsHttpsUrl(url))
    {
        error = wxString::Format(wxS("Upload request for file: \"%s\" failed because target url is not https."),
                                 source.fullPath);
        return UPLOAD_FAILED;
    }
    if (!source.exists)
    {
        error = wxString::Format(wxS("Source file: \"%s\" has disappeared since preparing the manifest."),
                                 source.fullPath);
        return UPLOAD_FAILED;
    }
    // Compares pointers, not contents: another list, or none, means this transaction was stopped
    // or replaced. The caller's reference keeps the old list alive, so a new one cannot have the
    // same address.
    if (engine == nullptr || GetFileList() != list)
        return UPLOAD_ENDED;

    int options = OF_PASSIVE;
    long taskId = 0;
    ftpWorkerMsg* job = nullptr;
    {
        // Task id, switches and server settings are copied in one locked step, so the job gets a
        // matching set.
        Guard lock(m_lock);
        if (!m_config.selfCleanUp)
            options |= OF_KEEP_JOB;
        if (source.type == FT_BUFFER)
            options |= OF_UTF8_TEXT;
        taskId = m_syncData.taskId;
        job = new ftpWorkerMsg(engine->GetNewJobNumber(), nullptr,
                               static_cast<FtpOptionFlags>(options));
        job->m_commandSwitches = m_switches;
        job->m_serverId = m_config.serverId;
    }
    job->m_clientId = source.originalJob;
    job->m_clientSubId = taskId;
    job->m_protocol = PR_HTTP;
    job->setRemoteUrl(BuildUrl(url, wxString(), true));
    job->setCallback(&Harrowline::OnFtpFeedbackCB, this);
    job->setConfirm(CF_NO_CHECK);
    job->setBytesTotal(static_cast<double>(source.size));
    job->setSize(static_cast<double>(source.size));
    job->setBytesDone(0);
    // A buffer is sent from the text copied by SourceOf; a file is named by its local path and
    // read later, and takes its modification time along.
    if (source.type == FT_BUFFER)
    {
        job->m_jobType = JT_PUTBUF;
        job->m_resultText = source.buffer;
    }
    else
    {
        job->m_jobType = JT_PUT;
        job->m_localPath = source.fullPath;
        job->m_remoteTime = wxDateTime(static_cast<time_t>(source.modified));
    }
    const size_t number = QueueGated(
        engine, job,
        [&](size_t queued, bool)
        {
            {
                HRLFileListAccessor access(list);
                FileItem* item = list->GetFileItemRefById(id);
                // Looked up again by id, as the item may have left the list since SourceOf. The
                // accessor's block ends before m_lock is taken, so the two are not held together
                // here.
                if (item != nullptr)
                {
                    item->SetJobNum(static_cast<unsigned long>(queued));
                    item->SetState(FIS_UPLOAD_QUEUED, 0);
                }
            }
            Guard lock(m_lock);
            m_sent.emplace(static_cast<unsigned long>(queued), std::string());
        });
    // A stop that came meanwhile found the list gone before it cancelled
    // what was in flight; a job queued after that is cancelled here.
    if (GetFileList() != list)
        CancelJobs({static_cast<unsigned long>(number)});
    // Also returned when the job was cancelled just above.
    return UPLOAD_QUEUED;
}
