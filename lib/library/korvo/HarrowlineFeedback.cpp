// Job feedback on the worker thread: progress, the no-activity watchdog,
// the checks of a finished job's reply and its dispatch to a handler.
#include "Harrowline.h"

#include <atomic>
#include <chrono>
#include <climits>

#include <wx/intl.h>

#include "FtpLog.h"
#include "FtpWorkerEngine.h"
#include "HRLFileList.h"
#include "HRLFileListAccessor.h"
#include "HRLJsonParser.h"
#include "HRLMsgFactory.h"
#include "HRLRespHandler.h"
#include "KorvoJson.h"
#include "LogRedaction.h"
#include "ftpWorkerMsg.h"

namespace
{
// The client's lock is held only for short blocks here: calls into the engine and the caller's
// callbacks come after it is released, so a callback may call back into the client and a worker
// needing the lock is not held up.
typedef std::lock_guard<std::recursive_mutex> Guard;

const long kWatchdogSeconds = 15;
// Stands for no job in g_watchedJob. Watchdog also uses it for a watch that belongs to another
// engine.
const size_t kNoJob = static_cast<size_t>(-1);

// One watch for the whole process: the job whose bytes stand still (and
// its engine: engines number their jobs alike), its byte count and when it
// last changed.
std::atomic<size_t> g_watchedJob{kNoJob};
std::atomic<const FtpWorkerEngine*> g_watchedEngine{nullptr};
std::atomic<double> g_watchedBytes{0};
// Stays 0 until the first report reaches Watchdog, which then enters the current time.
std::atomic<long long> g_watchedSince{0};

// Milliseconds: counted in whole seconds the watch would fire up to a
// second early.
long long NowMs()
{
    using namespace std::chrono;
    // Never 0, which means "not started".
    return static_cast<long long>(
               duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count())
           + 1;
}

// Byte counts are doubles, and converting one beyond the range of int would be undefined:
// 3000000000 becomes 2147483647 for the log's %d.
int WholeBytes(double bytes)
{
    return bytes > static_cast<double>(INT_MAX) ? INT_MAX : static_cast<int>(bytes);
}

// Appends the text with its passwords masked. Most replies hold none, and a
// reply can be large: those go in as they are, with no round trip through
// UTF-8.
void AppendMasked(wxString* line, const wxString& text)
{
    // The test reads the wide text in place, so only a text that may hold a password pays for the
    // two conversions.
    if (MayHoldPassword(std::wstring_view(text.wc_str(), text.length())))
        *line += wxString::FromUTF8(MaskPasswords(std::string(text.utf8_str().data())));
    else
        *line += text;
}

wxString Masked(const wxString& text)
{
    wxString masked;
    AppendMasked(&masked, text);
    return masked;
}
}

void Harrowline::OnFtpFeedbackCB(size_t job, void* client)
{
    // The engine calls no job of a client that detached its jobs, which the
    // client does before it goes.
    if (Harrowline* self = static_cast<Harrowline*>(client))
        self->Feedback(job);
}

// Takes each report of a job in a fixed order: ignored jobs are dropped first, then the state
// picks the step, and the watchdog looks at the job last. An ignored job therefore neither reaches
// a callback from here nor moves the watch.
void Harrowline::Feedback(size_t job)
{
    FtpWorkerEngine* engine = GetFtpWorker();
    if (engine == nullptr)
        return;
    ftpWorkerMsg* record = engine->GetValidMsgByNumber(job);
    if (record == nullptr)
        return;
    const StateType state = record->getState();
    // A finished job's request is entered (and its reply perhaps marked
    // ignored) before anything is decided on it.
    if (state >= ST_DONE)
        WaitForSend(record);
    // The mark is taken away only by a report past ST_TRANSFERRING. Removed by an earlier one, it
    // would be missing when the reply arrives, and that reply would be dispatched.
    if (IsIgnoreJob(job, state > ST_TRANSFERRING))
    {
        if (state < ST_DONE)
            return;
        // OnReady is skipped for an ignored reply, so its job has to be cleaned up here.
        engine->SafeCleanUp(job, false, false);
        // The close of the transaction ended here has finished.
        Guard lock(m_lock);
        m_connectionFailure = false;
        m_unclosedTransaction = false;
        return;
    }
    switch (state)
    {
    case ST_TRANSFERRING:
        OnProgress(job);
        break;
    case ST_STARTED:
        OnStarted(job);
        break;
    case ST_QUEUED:
    {
        // An entry that is already there keeps its text; only a job nobody entered gets an empty
        // one. With it, AbortFurtherProcessing finds the job too.
        Guard lock(m_lock);
        // Transfer jobs of a transaction are cancelled with the requests.
        if (m_sent.count(job) == 0)
            m_sent[job] = std::string();
        const auto sending = m_sending.find(record);
        // The entry is updated, not erased: WaitForSend waits until it is gone, and that must not
        // happen before the send has finished.
        if (sending != m_sending.end())
            sending->second = SendingEntry{job, true};
    }
        OnProgress(job);
        break;
    default:
        // The last progress goes out first, because OnReady may clean the job up and OnProgress
        // looks its record up by number.
        OnProgress(job);
        OnReady(job);
        break;
    }
    Watchdog(job, record);
}

// Runs on reports, not on a timer, so a stall is noticed when the stalled job reports again. Say
// job 7 reports 4096 bytes and is stored as the watched job. The same count ten seconds later
// returns early and leaves the start time alone; at 15 seconds or more the job is given up. A
// report of another job, or a changed count, moves the watch and starts the time anew.
void Harrowline::Watchdog(unsigned long job, ftpWorkerMsg* record)
{
    const long long now = NowMs();
    long long since = g_watchedSince.load();
    if (since == 0)
    {
        // When two workers get here together only one time is entered; both then read back the
        // same start.
        g_watchedSince.compare_exchange_strong(since, now);
        since = g_watchedSince.load();
    }
    const StateType state = record->getState();
    const double bytes = record->getBytesDone();
    const FtpWorkerEngine* engine = GetFtpWorker();
    // A watch set through another engine counts as none, so an equal job number there cannot make
    // this job look stalled.
    const size_t watched = g_watchedEngine.load() == engine ? g_watchedJob.load() : kNoJob;
    FTP_LOG(TS_MESSAGE,
            wxS("OnFtpFeedbackCB: %u (was %u) in state %d, previous/current byte counts %d/%d, timer %d"),
            static_cast<unsigned>(job), static_cast<unsigned>(watched), static_cast<int>(state),
            WholeBytes(g_watchedBytes.load()), WholeBytes(bytes), static_cast<int>((now - since) / 1000));
    // Comparing doubles for equality is fine here: the stored value is an earlier reading of the
    // same counter, not a computed one. Finished jobs are left out, as their count stands still by
    // nature.
    if (bytes == g_watchedBytes.load() && watched == job && state <= ST_TRANSFERRING)
    {
        // Returning before the stores below is what lets the time add up: 14999 ms returns here,
        // 15000 ms goes on.
        if (now - since < kWatchdogSeconds * 1000)
            return;
        // Fires once: the watch is reset and the stalled job cancelled, so
        // the worker it holds serves the next request.
        size_t expected = job;
        // Two reports may find the same stall at once. Only the thread whose exchange succeeds
        // goes on, so the caller gets one timeout.
        if (!g_watchedJob.compare_exchange_strong(expected, kNoJob))
            return;
        g_watchedBytes.store(0);
        g_watchedSince.store(now);
        {
            Guard lock(m_lock);
            // While this is set, the stores further down are skipped and no new job is watched,
            // until bytes arrive again or an ignored job finishes.
            m_connectionFailure = true;
            m_unclosedTransaction = true;
        }
        // The transaction is over before the caller hears of it: it may
        // start the next one from the callback. The caller hears of it
        // before the job goes: a request's job is cleaned up with its
        // cancel, and the task queue finds the task by the job.
        OnFinishedTransaction(false, nullptr);
        CallOnFinishedCB(HRL_RC_TIMEOUT, job,
                         wxString::Format(wxGetTranslation(wxS("Communication timeout, no network activity seen for %d seconds.")),
                                          static_cast<int>(kWatchdogSeconds)));
        CancelJobs({job});
        return;
    }
    Guard lock(m_lock);
    // Only this one transfer result marks the connection as failed. A job that ends in another
    // error goes on to the next branch like any report.
    if (state == ST_ERROR && record->m_curlResult == 6)
    {
        m_connectionFailure = true;
    }
    else if (!m_connectionFailure)
    {
        // Also reached when the watched job's count has moved, so the 15 seconds run from the last
        // change and not from the job's start.
        g_watchedBytes.store(bytes);
        g_watchedJob.store(job);
        g_watchedEngine.store(engine);
        g_watchedSince.store(now);
    }
    else if (state > ST_STARTED && state <= ST_DONE_WARNING && bytes > 0)
    {
        // Bytes that really arrived, in a running or successfully ended job, show that the
        // connection works again. Watching resumes with the next report.
        m_connectionFailure = false;
    }
}

// Only a job that an item of the current list carries becomes the current file; other requests
// leave the progress display as it is.
void Harrowline::OnStarted(unsigned long job)
{
    const std::shared_ptr<HRLFileList> list = GetFileList();
    FtpWorkerEngine* engine = GetFtpWorker();
    if (!list || engine == nullptr)
        return;
    bool listed = false;
    {
        // The list is released before the client's lock is taken below, so the two are not held
        // together here. The item's pointer is not kept beyond this block.
        HRLFileListAccessor access(list);
        listed = list->GetFileItemRefByJob(job) != nullptr;
    }
    ftpWorkerMsg* record = engine->GetValidMsgByNumber(job);
    if (!listed || record == nullptr)
        return;
    Guard lock(m_lock);
    m_progress.currentName = record->m_localPath;
    m_progress.fileDone = 0;
    // A total not yet known is 0 here; OnProgress fills it in once the record has one.
    m_progress.fileSize = static_cast<int64_t>(record->getBytesTotal());
}

void Harrowline::OnProgress(unsigned long job)
{
    std::shared_ptr<HRLFileList> list = GetFileList();
    FtpWorkerEngine* engine = GetFtpWorker();
    if (!list || engine == nullptr)
        return;
    ftpWorkerMsg* record = engine->GetValidMsgByNumber(job);
    if (record == nullptr)
        return;
    // A queued report comes on the sending thread, which may hold the list
    // or be the caller's: it neither waits for the list nor reads what the
    // worker writes.
    const bool queued = record->getState() == ST_QUEUED;
    if (!queued)
    {
        const int left = static_cast<int>(list->GetCount(true));
        EditProgress([left](SProgressData& progress) { progress.filesLeft = left; });
    }
    const int64_t cumulative = list->GetCumulativeUploadedCount();
    // A POST with a local path writes its reply to a file, as GetFile asks for, and counts as a
    // transfer. A POST without one is a plain request, and its bytes are left out of the progress.
    const bool transfer = record->m_jobType == JT_PUT
                          || (record->m_jobType == JT_POST && !record->m_localPath.empty());
    if (transfer)
    {
        const int64_t total = static_cast<int64_t>(record->getBytesTotal());
        const int64_t done = static_cast<int64_t>(record->getBytesDone());
        EditProgress(
            [total, done, cumulative](SProgressData& progress)
            {
                // Only an empty value is filled in, so a size set earlier, such as by OnStarted,
                // is kept.
                if (progress.fileSize == 0)
                    progress.fileSize = total;
                if (progress.bytesTotal == 0)
                    progress.bytesTotal = total;
                progress.fileDone = done;
                // The count of the list plus this file's share: with 5000 bytes counted there and
                // 1200 done here, bytesDone is 6200 while fileDone is 1200.
                progress.bytesDone = cumulative + done;
            });
    }
    else if (record->m_jobType != JT_POST)
    {
        EditProgress([cumulative](SProgressData& progress) { progress.bytesDone = cumulative; });
    }
    // A queued report passes the task id instead of m_resultText, which the worker may be writing
    // at this moment.
    if (GetConfig().progressWithTaskId || queued)
        CallOutputCB(HRL_RC_PROGRESS, job);
    else
        CallOutputCB(HRL_RC_PROGRESS, job, record->m_resultText);
}

// Removing the item is also the test whether the job belongs to the list. False means no item
// carried it, and OnReady then offers the reply to the job-status callback.
bool Harrowline::TakeFileReply(unsigned long job)
{
    std::shared_ptr<HRLFileList> list = GetFileList();
    if (!list || !list->RemoveFileItemByJob(job))
        return false;
    const int left = static_cast<int>(list->GetCount(true));
    const int64_t cumulative = list->GetCumulativeUploadedCount();
    // The finished file's own numbers are cleared and bytesDone falls back to the list's count, so
    // its share is not added a second time by the next file.
    EditProgress(
        [left, cumulative](SProgressData& progress)
        {
            progress.filesLeft = left;
            progress.bytesDone = cumulative;
            progress.fileDone = progress.fileSize = 0;
            progress.currentName.clear();
        });
    // The item first: a caller that sees the client ready has had them all.
    CallOutputCB(HRL_RC_ITEM_DONE, job);
    // EndDownload drops the list, cancels the download's jobs still under way and sets HRL_READY.
    if (left == 0)
        EndDownload();
    return true;
}

// Called after a handler has dealt with a reply in HRL_DOWNLOADING. Items still in the list keep
// the download going, since each waits for its own job; without a list only the state is set.
void Harrowline::FinishDownloadIfDone()
{
    std::shared_ptr<HRLFileList> list = GetFileList();
    if (list && list->GetCount(true) != 0)
        return;
    if (list)
    {
        // Dropped before the callback, so a caller that starts the next download from there does
        // not meet the old list. The local pointer keeps it alive until the return.
        DropFileList();
        EditProgress(
            [](SProgressData& progress)
            {
                progress.filesLeft = 0;
                progress.bytesDone = progress.bytesTotal;
            });
        CallOutputCB(HRL_RC_DOWNLOAD_DONE, 0);
    }
    SetState(HRL_READY);
}

// Runs after each dispatched reply, whatever became of it. A delivered file has removed its item,
// and a folder item waiting for its next page carries that page's job, so an item still found
// under this job got nothing.
void Harrowline::EndStuckDownload(unsigned long job)
{
    if (GetState() != HRL_DOWNLOADING)
        return;
    std::shared_ptr<HRLFileList> list = GetFileList();
    if (!list)
        return;
    {
        HRLFileListAccessor access(list);
        if (list->GetFileItemRefByJob(job) == nullptr)
            return;
    }
    // Its item would wait for ever: what it was to bring did not come.
    CallOutputCB(HRL_RC_ERROR, job,
                 wxString::Format(wxGetTranslation(wxS("Job %lu of the download did not deliver its file or folder page; the download ends.")),
                                  job));
    EndDownload();
}

// Returns once the call that sends this record has removed its entry from m_sending. The wait
// gives up one level of the recursive lock only: a caller already holding m_lock would keep it,
// and the sender could not get in to finish.
void Harrowline::WaitForSend(const ftpWorkerMsg* record)
{
    std::unique_lock<std::recursive_mutex> lock(m_lock);
    m_sendDone.wait(lock, [this, record]() { return m_sending.count(record) == 0; });
}

// Decides on a finished job by the first case that fits: failed, passthrough, file, then message.
// Afterwards it ends a download left waiting for this job and cleans the job up. A killed job is
// left alone.
void Harrowline::OnReady(unsigned long job)
{
    FtpWorkerEngine* engine = GetFtpWorker();
    if (engine == nullptr)
        return;
    ftpWorkerMsg* record = engine->GetValidMsgByNumber(job);
    if (record == nullptr || record->getState() == ST_KILLED)
        return;
    // The request's state change and sent entry come first.
    WaitForSend(record);
    // Replies are handled one at a time, because the handlers and m_currentHandler are shared by
    // all workers of the client. The wait for the send comes before this lock, so it holds up no
    // other reply. The mutex is not recursive: nothing called from here may enter OnReady again on
    // the same thread.
    std::lock_guard<std::mutex> dispatching(m_dispatchLock);

    // A copy, which ReportUnparsedReply may change to decide how CleanUpJob treats the job.
    int options = record->getOptions();
    const bool fileReply = (options & (OF_REPLY_IN_MEMORY | OF_ATTACHMENT)) != 0;
    const wxString text = record->m_resultText;
    wxString trace = wxString::Format(wxS("[%lu] "), job);
    if (fileReply)
        trace += wxS("-attachement arrived-");
    else
        AppendMasked(&trace, text);
    CallOutputCB(HRL_RC_REPLY_TRACE, job, trace);
    // The status is only logged; whether the reply counts as an error is decided by the job's
    // state below.
    if (record->m_httpStatus >= 400)
        FTP_LOG(TS_WARNING, wxS("Request job %u was answered with HTTP status %ld."),
                static_cast<unsigned>(job), record->m_httpStatus);

    if (record->getState() > ST_DONE)
    {
        CallOutputCB(HRL_RC_ERROR, job, text);
    }
    else if (IsPassthroughJob(job))
    {
        CallOutputCB(HRL_RC_PASSTHROUGH, job, text);
    }
    else if (fileReply)
    {
        // A file of no transfer list: the job-status callback's owner takes
        // the job over.
        if (!TakeFileReply(job) && CallJobStatusCB(GetState(), job, wxString()))
            return;
    }
    else
    {
        DispatchReply(job, record, text, &options);
    }
    EndStuckDownload(job);
    // Last, because a cleaned-up job's number is free for a new job, and the check before it still
    // searches by that number.
    CleanUpJob(job, options);
}

void Harrowline::DispatchReply(unsigned long job, ftpWorkerMsg* record, const wxString& text,
                               int* options)
{
    HRLJsonParser parser;
    // The second call passes no text and looks in what the first was given, so the two cannot be
    // swapped.
    if (parser.SetRoot("response", text) || parser.SetRoot("headers"))
    {
        const int replyId = parser.GetMsgId();
        DispatchParsedReply(job, record->m_clientSubId, replyId, parser.TakeRoot(), text);
        return;
    }
    ReportUnparsedReply(job, text, parser, options);
}

// The cases go from the plainest to the most general. Only an HTML page ends all further work; the
// other replies cost just their own job.
void Harrowline::ReportUnparsedReply(unsigned long job, const wxString& text,
                                     const HRLJsonParser& parser, int* options)
{
    std::string errors;
    if (text.empty())
    {
        CallOutputCB(HRL_RC_ERROR, job,
                     wxString::Format(wxS("[%d] Message could not be parsed because it is empty."),
                                      static_cast<int>(job)));
    }
    else if (text.StartsWith(wxS("<html>")) || text.StartsWith(wxS("<!DOCTYPE")))
    {
        CallOutputCB(HRL_RC_BAD_REPLY, job, text);
        CallOnFinishedCB(HRL_RC_BAD_REPLY, job,
                         wxString::Format(wxS("Server could not continue dialog, it sends: \n%s"), text));
        // Comes after both callbacks and cancels every job in m_sent, not just this one.
        AbortFurtherProcessing();
        // The page's own job is cleaned up like any other.
        *options = 0;
    }
    else if (parser.GetErrorMessages(errors))
    {
        CallOutputCB(HRL_RC_ERROR, job,
                     wxString::Format(wxS("[%d] Message could not be parsed: %s"),
                                      static_cast<int>(job), wxString::FromUTF8(errors)));
        // The callback gets the parser's errors alone; the reply itself goes to the log, with its
        // passwords masked.
        FTP_LOG(TS_ERROR, wxS("%s\n%s"), wxString::FromUTF8(errors), Masked(text));
    }
    else
    {
        CallOutputCB(HRL_RC_ERROR, job,
                     wxString::Format(wxS("Message did not contain \"response\" object or could not be parsed.\n %s"),
                                      text));
    }
}

// An id of -1 goes to the server's error messages; any other id needs a handler for the client's
// current state. The handler's error is asked for even after it succeeded.
void Harrowline::DispatchParsedReply(unsigned long job, long taskId, int replyId, Json::Value root,
                                     const wxString& text)
{
    if (replyId == -1)
    {
        if (!HandleErrorMsg(job, root))
            CallOutputCB(HRL_RC_UNHANDLED, job,
                         wxString::Format(wxS("[%lu] Unhandled server error message: "), job) + text);
        return;
    }
    HRLRespHandler* handler = nullptr;
    if (SelectRespHandler(replyId))
    {
        Guard lock(m_lock);
        // Read under a second lock after the selection. The dispatch lock held by OnReady keeps
        // another reply from choosing a different handler in between.
        handler = m_currentHandler;
    }
    if (handler == nullptr)
    {
        const int state = GetState();
        CallOutputCB(HRL_RC_UNHANDLED, job,
                     wxString::Format(wxGetTranslation(wxS("Received a message from the server with id %d, the client has not defined a handler for this message in state %d.")),
                                      replyId, state));
        FTP_LOG(TS_WARNING, wxS("No handler for msg %d in state %d. Message:\n%s"), replyId, state,
                Masked(text));
        return;
    }
    // The root is moved into the handler and must not be used after this line. AfterHandler runs
    // only when both steps succeed, as it moves the client to its next state.
    if (handler->Init(this, std::move(root), job, taskId) && handler->DoIt())
        AfterHandler(job, taskId, handler->GetResultString());
    wxString error;
    if (handler->GetError(error))
    {
        CallOutputCB(HRL_RC_ERROR, job, error);
        // Read afresh, since AfterHandler may have changed it. A failed download ends here at
        // once, while an open upload transaction must also be closed on the server.
        const HRL_CLIENT_STATE state = GetState();
        if (state == HRL_DOWNLOADING)
            EndDownload();
        else if (state == HRL_MANIFEST_SENT || state == HRL_UPLOADING)
            SendCloseRequest(3, taskId, job);
    }
    handler->AfterDispatch();
}

// Moves the client on after a handled reply, by the state the reply found it in. The new state is
// set before the callback, so the caller may start its next step from there.
void Harrowline::AfterHandler(unsigned long job, long taskId, const wxString& result)
{
    const Callbacks callbacks = GetCallbacks();
    HRL_CLIENT_STATE state = GetState();
    bool statusCall = true;
    switch (state)
    {
    case HRL_CONNECTED:
        SetState(HRL_READY);
        DoConnectCallback(job, result);
        return;
    case HRL_DOWNLOADING:
        FinishDownloadIfDone();
        return;
    case HRL_CLOSING:
        SetState(HRL_CONNECTED);
        if (callbacks.transaction != nullptr)
            callbacks.transaction(HRL_RC_CLOSED, job, result, callbacks.userData);
        return;
    case HRL_MANIFEST_SENT:
        // The state first: the caller may stop the transaction from the
        // callback.
        SetState(HRL_UPLOADING);
        if (callbacks.transaction != nullptr)
            callbacks.transaction(HRL_RC_OK, job, result, callbacks.userData);
        // The transaction callback has just reported this reply, so the job-status callback would
        // only repeat it.
        statusCall = false;
        if (GetState() != HRL_UPLOADING)
            break;
        // The manifest reply is also an upload step.
        [[fallthrough]];
    case HRL_UPLOADING:
    {
        const std::shared_ptr<HRLFileList> list = GetFileList();
        // Without a list the log shows 0, but the close below still needs a list, so none is sent
        // twice.
        const size_t left = list ? list->GetCount(true) : 0;
        FTP_LOG(TS_MESSAGE, wxS("Number of files left to upload: %d."), static_cast<int>(left));
        // Whoever takes the list away closes: a stop meanwhile has sent
        // its own close.
        if (list && left == 0 && DropFileList() == list)
            SendCloseRequest(GetSyncData().NeedHash() ? 1 : 4, taskId, job);
        break;
    }
    case HRL_DISCONNECTED:
    case HRL_CONNECTING:
    case HRL_READY:
        break;
    }
    if (statusCall)
        CallJobStatusCB(GetState(), job, result);
}

// Calls itself at most once. If a close with reason 1 cannot be sent, the failure is reported and
// reason 3 is tried; if that fails too, the transaction is ended on this side only. Without a
// factory the second try is skipped, because it would fail in the same way.
void Harrowline::SendCloseRequest(int reason, long taskId, unsigned long replyJob)
{
    const long result = SendTransactionClose(reason, taskId, HRL_CLOSING, false);
    ReportFailedFollowUp(result, replyJob);
    if (result >= 0)
        return;
    // In any other state the transaction was ended by someone else meanwhile, and nothing is left
    // to close.
    const HRL_CLIENT_STATE state = GetState();
    if (state != HRL_MANIFEST_SENT && state != HRL_UPLOADING)
        return;
    // A normal close that could not go is tried once more as an error end;
    // when that cannot go either, nothing would ever end the transaction.
    if (reason != 3 && result != HRL_ERR_NO_FACTORY)
        SendCloseRequest(3, taskId, replyJob);
    else
        EndUnclosedTransaction(result, replyJob);
}

// Returns the job number, or a negative error code. The address is copied under the lock and the
// request sent without it.
long Harrowline::SendTransactionClose(int reason, long taskId, HRL_CLIENT_STATE newState,
                                      bool ignoreReply)
{
    HRLMsgFactory* factory = GetMsgFactory();
    if (factory == nullptr)
        return HRL_ERR_NO_FACTORY;
    wxString address;
    {
        Guard lock(m_lock);
        address = m_transactionAddress;
    }
    return SendRequest(factory->MakeCloseSessionMsg(reason), factory->GetCloseSessionMsgId(),
                       newState, taskId, wxString(), CF_NONE, OF_NONE, nullptr, ignoreReply,
                       wxString(), address);
}

void Harrowline::EndUnclosedTransaction(long result, unsigned long replyJob)
{
    FTP_LOG(TS_ERROR, wxS("The transaction could not be closed (%s): it ends here."),
            GetErrorText(static_cast<int>(result)));
    {
        // The server may hold it open still: the next start closes it first.
        Guard lock(m_lock);
        // Set before OnFinishedTransaction makes the client ready, because the next start may
        // follow at once and depends on it.
        m_unclosedTransaction = true;
    }
    OnFinishedTransaction(false, nullptr);
    CallOnFinishedCB(HRL_RC_ERROR, replyJob,
                     wxString::Format(wxGetTranslation(wxS("The transaction could not be closed on the server: %s")),
                                      GetErrorText(static_cast<int>(result))));
}

void Harrowline::ReportFailedFollowUp(long result, unsigned long job)
{
    if (result >= 0)
        return;
    CallOutputCB(HRL_RC_ERROR, job, GetErrorText(static_cast<int>(result)));
}

// Looks up the state first and the reply id second, so one id can have different handlers in
// different states. The old choice is cleared first: after a miss no earlier handler can be taken
// for this reply.
bool Harrowline::SelectRespHandler(int replyId)
{
    Guard lock(m_lock);
    m_currentHandler = nullptr;
    const auto row = m_dispatch.find(m_state);
    if (row == m_dispatch.end())
        return false;
    const auto handler = row->second.find(replyId);
    if (handler == row->second.end())
        return false;
    m_currentHandler = handler->second;
    return true;
}

// True means the message needs no further report. A plain success without an id is one of these; a
// reply with neither success nor an errors array gives false and is reported as unhandled.
bool Harrowline::HandleErrorMsg(unsigned long job, const Json::Value& reply)
{
    if (KorvoJson::IsText(reply, "status", "success"))
        return true;
    const Json::Value& errors = KorvoJson::Member(reply, "errors");
    if (!errors.isArray())
        return false;
    std::string text;
    for (const Json::Value& entry : errors)
    {
        text += std::to_string(KorvoJson::GetCode(entry, "error_code")) + " - "
                + KorvoJson::GetText(entry, "error_description") + "\n";
        CallConnectCB(HRL_RC_ERROR, job, wxString::FromUTF8(text));
    }
    return true;
}

// Numbers the engine no longer knows are skipped, so a list with finished jobs does no harm.
void Harrowline::CancelJobs(const std::list<unsigned long>& jobs)
{
    FtpWorkerEngine* engine = GetFtpWorker();
    if (engine == nullptr)
        return;
    for (const unsigned long job : jobs)
    {
        ftpWorkerMsg* record = engine->GetValidMsgByNumber(job);
        if (record == nullptr)
            continue;
        // A cancelled job is never reported again: it is cleaned up here,
        // unless its owner does that itself, and no longer watched.
        const bool keep = record->hasOption(OF_KEEP_JOB);
        size_t watched = job;
        // Cleared only if this very job is still watched; a watch that has moved to another job
        // stays.
        if (g_watchedEngine.load() == engine)
            g_watchedJob.compare_exchange_strong(watched, kNoJob);
        {
            Guard lock(m_lock);
            m_sent.erase(job);
            m_downloadJobs.erase(job);
        }
        engine->CancelJob(job, !keep);
    }
}

void Harrowline::AbortFurtherProcessing()
{
    // The list is let go, not freed here: a worker may still hold it.
    DropFileList();
    std::list<unsigned long> jobs;
    {
        Guard lock(m_lock);
        // The numbers are copied because CancelJobs erases from m_sent itself and needs the lock
        // free while it calls the engine.
        for (const auto& entry : m_sent)
            jobs.push_back(entry.first);
        m_sent.clear();
        m_downloadJobs.clear();
        m_progress.currentName.clear();
        m_progress.bytesDone = 0;
        m_progress.bytesTotal = 0;
        m_progress.filesLeft = 0;
        m_progress.fileCount = 0;
    }
    CancelJobs(jobs);
}

bool Harrowline::IsIgnoreJob(unsigned long job, bool remove)
{
    Guard lock(m_lock);
    for (auto it = m_ignore.begin(); it != m_ignore.end(); ++it)
    {
        if (*it == job)
        {
            // The erase makes the iterator invalid, which is why the function returns right after
            // it.
            if (remove)
                m_ignore.erase(it);
            return true;
        }
    }
    return false;
}

// Asking uses the mark up: a second call for the same job gives false. OnReady therefore asks
// once.
bool Harrowline::IsPassthroughJob(unsigned long job)
{
    Guard lock(m_lock);
    for (auto it = m_passthrough.begin(); it != m_passthrough.end(); ++it)
    {
        if (*it == job)
        {
            m_passthrough.erase(it);
            return true;
        }
    }
    return false;
}

void Harrowline::SetServerErrorInfo(int code, const std::string& text)
{
    Guard lock(m_lock);
    m_serverErrorCode = code;
    m_serverErrorText = text;
}

int Harrowline::GetServerErrorCode() const
{
    Guard lock(m_lock);
    return m_serverErrorCode;
}

std::string Harrowline::GetServerErrorText() const
{
    Guard lock(m_lock);
    return m_serverErrorText;
}

// Stores the error, drops the list and only then sets the state, so whoever sees the client ready
// finds both settled. Without a handler an earlier transaction's error is wiped instead of kept.
void Harrowline::OnFinishedTransaction(bool success, HRLRespHandler* handler)
{
    (void)success;
    if (handler != nullptr)
        SetServerErrorInfo(handler->GetFirstServerErrorCode(), handler->GetFirstServerErrorText());
    else
        SetServerErrorInfo(0, std::string());
    DropFileList();
    // Through SetState: a session still connecting stays so, and can be
    // connected again.
    SetState(HRL_READY);
}

// With OF_KEEP_JOB the engine's record stays for its owner to clean up, but the client forgets the
// job either way.
void Harrowline::CleanUpJob(unsigned long job, int options)
{
    FtpWorkerEngine* engine = GetFtpWorker();
    if (engine != nullptr && (options & OF_KEEP_JOB) == 0)
        engine->SafeCleanUp(job, false, false);
    Guard lock(m_lock);
    m_sent.erase(job);
    m_downloadJobs.erase(job);
}

void Harrowline::DoConnectCallback(unsigned long job, const wxString& text)
{
    CallConnectCB(HRL_RC_OK, job, text);
}

void Harrowline::CallOnFinishedCB(HRL_RESULTCODE code, unsigned long job, const wxString& text)
{
    // Works on a copy, so callbacks exchanged meanwhile cannot split the function from its
    // userData.
    const Callbacks callbacks = GetCallbacks();
    if (callbacks.finished != nullptr)
        callbacks.finished(code, job, text, callbacks.userData);
}

void Harrowline::CallOutputCB(HRL_RESULTCODE code, unsigned long job, const wxString& text)
{
    const Callbacks callbacks = GetCallbacks();
    if (callbacks.output != nullptr)
        callbacks.output(code, job, text, callbacks.userData);
}

// Without a text of its own, the report carries the current task id as its text.
void Harrowline::CallOutputCB(HRL_RESULTCODE code, unsigned long job)
{
    CallOutputCB(code, job, wxString::Format(wxS("%d"), GetSyncData().taskId));
}

// Tells whether a callback was set, not what it did. OnReady takes true for a file reply as the
// job having a new owner, and then does not clean it up.
bool Harrowline::CallJobStatusCB(int state, unsigned long job, const wxString& text)
{
    const Callbacks callbacks = GetCallbacks();
    if (callbacks.jobStatus == nullptr)
        return false;
    callbacks.jobStatus(state, job, text, callbacks.userData);
    return true;
}
