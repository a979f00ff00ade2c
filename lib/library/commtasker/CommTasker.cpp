/*
 * Starts transfer tasks and brings each report about a job back to the task that asked for it.
 * CreateTaskDat builds a task, ExecTask lists it and lets it queue its work, and later the static
 * callbacks turn a job number or a text into a task id for Dispatch. Dispatch changes the task
 * under m_mutex, SettleFinal decides whether it has ended, and Flush delivers its notices with the
 * mutex released. A task is freed once it is off the list and its last reference is gone. After
 * Release the manager takes no task until Init makes a new list.
 */
#include "CommTasker.h"

#include <chrono>

#include "CommTaskerText.h"

#include "CommTaskerDat.h"
#include "CommTaskerDat_CHMOD.h"
#include "CommTaskerDat_GET.h"
#include "CommTaskerDat_GETBUFFERS.h"
#include "CommTaskerDat_GETFILES.h"
#include "CommTaskerDat_PUTFILE.h"
#include "CommTaskerDat_PUTFILES.h"
#include "CommTaskerDat_PUTNEWDIR.h"
#include "CommTaskerDat_RDIR.h"
#include "CommTaskerDat_REMOVEDIRWITHCONTENT.h"
#include "CommTaskerDat_REMOVEFILE.h"
#include "CommTaskerDat_RENAME.h"
#include "CommTaskerDat_ZIP.h"
#include "CommTaskerKorvoFactory.h"
#include "CommTaskerList.h"
#include "FtpLog.h"
#include "FtpWorkerEngine.h"
#include "Harrowline.h"
#include "StreamObject.h"

namespace
{
const wxString kWhoops = wxS("<h2>Whoops! We can't seem to find that page.</h2>");
const wxString kException = wxS("<!-- Start Exception Message -->");
const wxString kFullDiv = wxS("<div class=\"full\">");
const wxString kDivEnd = wxS("</div>");

// The exception text of a service error page, from just after its
// full-width div up to the div's end; the whole rest when either is missing.
wxString ExceptionText(const wxString& text)
{
    // Both callers have already found the marker. Without it, wxNOT_FOUND would be cast to a huge
    // offset.
    const int marker = text.Find(kException);
    wxString rest = text.Mid(static_cast<size_t>(marker));
    const int div = rest.Find(kFullDiv);
    if (div == wxNOT_FOUND)
        return rest;
    rest = rest.Mid(static_cast<size_t>(div) + kFullDiv.length());
    const int end = rest.Find(kDivEnd);
    return end == wxNOT_FOUND ? rest : rest.Left(static_cast<size_t>(end));
}

// The caller owns the new task. A null result makes CreateTaskDat report that the operation is not
// available.
CommTaskerDat* CreatePlainTaskDat(int type, wxEvtHandler* handler, void* userParm)
{
    switch (type)
    {
    case TT_GET:
    case TT_GETBUF:
        return new CommTaskerDat_GET(handler, userParm);
    case TT_GETFILES:
        return new CommTaskerDat_GETFILES(handler, userParm);
    case TT_GETBUFFERS:
        return new CommTaskerDat_GETBUFFERS(handler, userParm);
    case TT_PUTFILE:
    case TT_PUTBUF:
        return new CommTaskerDat_PUTFILE(handler, userParm);
    case TT_PUTFILES:
        return new CommTaskerDat_PUTFILES(handler, userParm);
    case TT_RDIR:
        return new CommTaskerDat_RDIR(handler, userParm);
    case TT_GETZIP:
        return new CommTaskerDat_ZIP(handler, userParm);
    case TT_MKDIR:
        return new CommTaskerDat_PUTNEWDIR(handler, userParm);
    case TT_RENAME:
        return new CommTaskerDat_RENAME(handler, userParm);
    case TT_REMOVEFILE:
        return new CommTaskerDat_REMOVEFILE(handler, userParm);
    case TT_REMOVEDIR_CONTENT:
        return new CommTaskerDat_REMOVEDIRWITHCONTENT(handler, userParm);
    case TT_CHMOD:
        return new CommTaskerDat_CHMOD(handler, userParm);
    default:
        // Folder uploads go to the hosting service only; the walk types
        // are the engine's own.
        return nullptr;
    }
}

// The configuration is shared by every manager in the process, so a manager's own mutex can't
// guard it. GetKorvoEngine takes this lock after m_mutex; any other user must keep that order.
std::mutex& KorvoConfLock()
{
    static std::mutex lock;
    return lock;
}

// Use it only with KorvoConfLock held. Values stay between calls, so a server id set for one
// request is still there for the next.
HRLConfig& KorvoConf()
{
    static HRLConfig conf;
    return conf;
}
}

// Marks the current thread as being inside Dispatch for as long as the object lives. Release waits
// on these marks before it frees the list and the client.
struct CommTasker::Busy
{
    explicit Busy(CommTasker& manager) : m(manager)
    {
        std::lock_guard<std::recursive_mutex> lock(m.m_mutex);
        m.m_dispatching.insert(std::this_thread::get_id());
    }
    ~Busy()
    {
        std::lock_guard<std::recursive_mutex> lock(m.m_mutex);
        // A callback may cause another Dispatch on the same thread, which puts its id in the
        // multiset twice. Erasing by iterator takes out one entry; erasing by value would take
        // both and leave the outer Busy nothing to find.
        m.m_dispatching.erase(m.m_dispatching.find(std::this_thread::get_id()));
        m.m_idle.notify_all();
    }
    Busy(const Busy&) = delete;
    Busy& operator=(const Busy&) = delete;
    CommTasker& m;
};

CommTasker::CommTasker()
{
    Init(10);
}

CommTasker::~CommTasker()
{
    Release();
}

void CommTasker::Init(int reportsPerSecond)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // An existing list keeps its interval, so a second call changes nothing until Release has
    // taken the list away. The rate is checked here because it is a divisor below.
    if (m_list || reportsPerSecond <= 0)
        return;
    m_list.reset(new CommTaskerList(this));
    m_resultCode = -1;
    // Milliseconds between progress reports: 10 a second gives 100, 3 a second gives 333.
    m_progressInterval = 1000 / reportsPerSecond;
}

FtpWorkerEngine* CommTasker::Engine()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // A null answer is not remembered, so the owner is asked again next time. While closing, no
    // new engine is asked for, but one already known is still returned for the tear-down.
    if (!m_engineAsked && !m_closing)
    {
        m_engine = GetFtpEngine();
        m_engineAsked = m_engine != nullptr;
    }
    return m_engine;
}

ETransferType CommTasker::GetTransferType()
{
    return TT_AUTO;
}

bool CommTasker::RollbackKorvoTransaction()
{
    return true;
}

void CommTasker::SetMessageHook(MessageHook hook)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_hook = std::move(hook);
}

void CommTasker::KeepSink(std::shared_ptr<StreamObject> sink)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (sink)
        m_sinks.push_back(std::move(sink));
}

void CommTasker::CallHook(const wxString& caption, const wxString& text, int style)
{
    MessageHook hook;
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        // The copy lets the hook run without the mutex, so it may call back into the manager or
        // even replace itself.
        hook = m_hook;
    }
    if (hook)
        hook(caption, text, style);
}

void CommTasker::ShowMessage(const wxString& text, int style)
{
    wxString shown;
    // Only the two known error pages reach the hook. Any other text ends in the log as a warning.
    if (text.Find(kWhoops) != wxNOT_FOUND)
        shown = CT_TR("Internal Korvo error: a URL could not be found.");
    else if (text.Find(kException) != wxNOT_FOUND)
        shown = CT_TR("Internal Korvo error:\n") + ExceptionText(text);
    else
    {
        FTP_LOG_TEXT(TS_WARNING, text);
        return;
    }
    // No message box in this library: the owner's hook presents it.
    FTP_LOG(TS_ERROR, wxS("Korvo: %s"), shown);
    CallHook(wxS("Korvo"), shown, style);
}

// Turns an error page into a readable text without showing it. Text with neither marker comes back
// unchanged.
wxString CommTasker::CleanMessage(const wxString& text)
{
    const wxString prefix = CT_TR("Internal Korvo error:\n");
    if (text.Find(kWhoops) != wxNOT_FOUND)
        return prefix + CT_TR("URL could not be found.");
    if (text.Find(kException) != wxNOT_FOUND)
        return prefix + ExceptionText(text);
    return text;
}

// Reads the last three characters as octal digits, whatever the name says. "0755" gives
// "-rwxr-xr-x": 7 is 4+2+1, 5 is 4+1. The leading dash is fixed, so a folder is not told apart
// from a file.
wxString CommTasker::PermHex2Str(const wxString& perms)
{
    if (perms.length() < 3)
        return wxS("-");
    wxString out = wxS("-");
    for (size_t i = perms.length() - 3; i < perms.length(); ++i)
    {
        const wxUniChar c = perms[i];
        // A character outside 0 to 7 counts as 0 and shows as "---".
        const int digit = (c >= '0' && c <= '7') ? static_cast<int>(c.GetValue() - '0') : 0;
        out += (digit & 4) ? wxS("r") : wxS("-");
        out += (digit & 2) ? wxS("w") : wxS("-");
        out += (digit & 1) ? wxS("x") : wxS("-");
    }
    return out;
}

CommTaskerDat* CommTasker::CreateTaskDat(TaskType type, ServerInfo* server,
                                         wxEvtHandler* handler, void* userParm,
                                         int serverSelector)
{
    // Without a server the plain kind is chosen, and the task gets server id -1, for which
    // ExecTask asks no credentials.
    const bool korvo = server && server->GetProtocol() == PR_KORVO;
    CommTaskerDat* task = korvo ? CreateKorvoTaskDat(type, handler, userParm)
                                : CreatePlainTaskDat(type, handler, userParm);
    if (!task)
    {
        ShowMessage(CT_TR("The operation you selected is not available in this context."), 0);
        return nullptr;
    }
    task->SetServer(server ? server->GetServerId() : -1, serverSelector);
    task->SetOptions(GetIncludeHidden(), GetAutoPassive());
    task->SetTransferType(GetTransferType());
    return task;
}

// A result of 0 means that the task was not listed and still belongs to the caller.
long CommTasker::AddTask(CommTaskerDat* task)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_list ? m_list->Append(task) : 0;
}

// Code and text change under one lock, so GetExecResult can't pair a new code with an old text.
void CommTasker::SetFailure(int code, const wxString& text)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_resultCode = code;
    m_resultText = text;
}

// Takes over the task: after a false result the pointer must not be used, since the task was
// deleted here or taken off the list. A null task leaves the last result as it was.
bool CommTasker::ExecTask(CommTaskerDat* task)
{
    if (!task)
        return false;
    const long id = AddTask(task);
    if (id == 0)
    {
        delete task;
        SetFailure(-4, wxString());
        return false;
    }
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        // Set before the task runs, so a callback during the start can already ask for the id. It
        // keeps this value when the start fails.
        m_lastTaskId = id;
    }
    if (ExecTask(id))
        return true;
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        // Missing credentials always get this fixed text; another failure keeps its own reason if
        // it has one. A bare -2 becomes "Can't connect to a server, task error code: -2".
        if (m_resultCode == -3)
            m_resultText = CT_TR("Can't connect to a server if userid and password are not specified");
        else if (m_resultText.empty())
            m_resultText = wxString::Format(CT_TR("Can't connect to a server, task error code: %d"),
                                            m_resultCode);
    }
    if (m_list)
        m_list->Delete(id);
    return false;
}

bool CommTasker::ExecTask(long taskId)
{
    CommTaskerDat* task = nullptr;
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        task = m_list ? m_list->GetTask(taskId) : nullptr;
        if (!task)
        {
            m_resultCode = -4;
            return false;
        }
        // Zero stands for success and makes GetExecResult return the task id instead.
        m_resultCode = 0;
        // Taken under the same lock as the lookup. From here on a Delete from another thread or a
        // callback can't free the task before the Unref below.
        Acquire(task);
    }
    ServerInfo server = GetServer(task->GetServerId());
    // Credentials are asked for only when there is a real server and its user or password is
    // empty. The owner fills in this local copy, which DoRequest then uses.
    if (server.GetServerId() != -1 &&
        (server.GetServerUser().empty() || server.GetServerPass().empty()) &&
        !GetServerCredentials(&server))
    {
        SetFailure(-3, wxString());
        Unref(task);
        return false;
    }
    // Starting a task reopens a manager marked as closing. This must come before Engine(), which
    // asks for no engine while closing. A released manager doesn't get this far, as it has no
    // list.
    m_closing = false;
    const wxString proxy = GetProxyUrl(&server);
    Engine();
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        task->SetOwner(this);
        // Jobs may report while DoRequest is still adding others. With this flag set, SettleFinal
        // holds back a final state that would otherwise end the task too early.
        task->m_queuing = true;
    }
    const bool started = task->DoRequest(this, &server, proxy);
    if (started)
    {
        FinishQueuing(*task);
    }
    else
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        // A refused start is told by the return value and GetExecResult, so the held-back notices
        // are dropped. A result code of 0 becomes -2, because 0 would read as success.
        task->m_queuing = false;
        task->m_heldBack.clear();
        // A refusal keeps its reason: the failure texts, else the data text.
        m_resultCode = task->GetResultCode() != 0 ? task->GetResultCode() : -2;
        m_resultText = task->GetFailTexts().empty() && !task->GetData().empty()
                           ? task->GetData()
                           : task->GetFailMessage();
    }
    // This may free the task, so everything needed from it has been read by now.
    Unref(task);
    return started;
}

// Makes up for the endings SettleFinal put off during DoRequest. The caller must hold a reference,
// since Flush may run callbacks that delete the task.
void CommTasker::FinishQueuing(CommTaskerDat& task)
{
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        task.m_queuing = false;
        // A callback may have deleted the task during DoRequest, or it may have ended already;
        // then there is nothing left to deliver.
        if (!task.m_listed || task.m_ended)
            return;
        ++task.m_holdDepth;
        if (!task.m_heldBack.empty())
        {
            // Held-back notices are older and go in front: held A and pending B are delivered as
            // A, B.
            task.m_pending.insert(task.m_pending.begin(), task.m_heldBack.begin(),
                                  task.m_heldBack.end());
            task.m_heldBack.clear();
        }
        else
            task.FinishAfterQueuing();
        // With m_queuing now off, this call can mark the task as ended, which the earlier ones
        // could not.
        SettleFinal(task);
        --task.m_holdDepth;
    }
    Flush(task);
}

// Any code other than 0 is returned as it is; 0 gives the id of the last task. Before the first
// task the result is -1.
int CommTasker::GetExecResult(wxString* text)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (text)
        *text = m_resultText;
    return m_resultCode != 0 ? m_resultCode : static_cast<int>(m_lastTaskId);
}

long CommTasker::GetLastTaskId() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_lastTaskId;
}

// Sets the flag alone: tasks and list stay. Reports are turned away until the flag is cleared,
// which the next started task also does.
void CommTasker::SetClosingDown(bool closing)
{
    m_closing = closing;
}

bool CommTasker::IsClosingDown() const
{
    return m_closing;
}

// Creates the client on first use and keeps owning it; callers must not delete the pointer. Null
// is returned only when the manager is closing and its list is already gone.
Harrowline* CommTasker::GetKorvoEngine(int serverId)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (m_closing && !m_list)
        return nullptr;
    std::lock_guard<std::mutex> confLock(KorvoConfLock());
    HRLConfig& conf = KorvoConf();
    if (!m_korvo)
    {
        m_korvo.reset(new Harrowline());
        m_korvo->SetFtpWorker(Engine(), GetAppId());
        // The manager passes itself as the last argument of the callbacks, so the client must not
        // outlive it. Release sees to that.
        m_korvo->SetCallbacks(OnConnectCB, OnTransactionCB, OnFinishCB, this, OnOutputCB,
                              OnKorvoStatusCB);
        conf.jsonResult = true;
        conf.serverId = serverId;
        conf.selfCleanUp = false;
        m_korvo->Config(conf);
    }
    // A negative id keeps the server of the last call. A first call with 4 and a second with -1
    // both leave the client on server 4, unless another manager changed the shared configuration.
    if (serverId >= 0)
    {
        conf.serverId = serverId;
        m_korvo->Config(conf);
    }
    return m_korvo.get();
}

// The order matters: turn new reports away, take the list, stop the client and the tasks, wait for
// running reports, then free the list and the client. A second call finds both gone and does
// nothing more. Call it without holding Mutex(): the wait gives up just one level of the recursive
// lock, and the reports it waits for need that lock.
void CommTasker::Release()
{
    m_closing = true;
    std::unique_ptr<CommTaskerList> list;
    Harrowline* client = nullptr;
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        client = m_korvo.get();
        // With the list moved out, lookups fail and AddTask returns 0, while the tasks themselves
        // still exist for reports in progress.
        list = std::move(m_list);
    }
    // Without the manager's lock: the client waits for a report of its own
    // that may be on its way into this manager. Only this call frees it.
    if (client != nullptr)
        client->ClearFtpWorker();
    if (list)
        list->Release();
    {
        // Reports already past the closing check finish first; a report of
        // this very thread (Release from a callback) is not waited for.
        std::unique_lock<std::recursive_mutex> lock(m_mutex);
        const std::thread::id self = std::this_thread::get_id();
        // Holds when every mark left belongs to this thread. With marks A, A, B and this thread A,
        // 3 is not 2 and it waits; once B leaves, 2 equals 2.
        m_idle.wait(lock, [&] { return m_dispatching.size() == m_dispatching.count(self); });
    }
    list.reset();
    std::unique_ptr<Harrowline> owned;
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        // The pointer is cleared under the mutex, but the client is destroyed after it is
        // released, so its destructor can't block others on it.
        owned = std::move(m_korvo);
    }
    owned.reset();
}

// Doesn't lock: the caller must hold m_mutex, from looking the task up until this call.
void CommTasker::Acquire(CommTaskerDat* task)
{
    ++task->m_refs;
}

// A count of 0 alone frees nothing, as a listed task normally has no references. The decision is
// made under the mutex, the delete after it.
void CommTasker::Unref(CommTaskerDat* task)
{
    bool free = false;
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        free = --task->m_refs == 0 && task->m_doomed;
    }
    if (free)
        delete task;
}

// Works as a pair with Unref so that exactly one of them deletes. With a report still running the
// count is 1: nothing is freed here, and that report's Unref does it. Clearing m_listed also stops
// Flush from delivering further notices.
void CommTasker::Doom(CommTaskerDat* task)
{
    bool free = false;
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        task->m_listed = false;
        task->m_doomed = true;
        free = task->m_refs == 0;
    }
    if (free)
        delete task;
}

// Call with m_mutex held, after a handler has changed the task and before Flush.
void CommTasker::SettleFinal(CommTaskerDat& task)
{
    // A final state agrees with the severity the task collected.
    StateType state = task.GetState();
    if (state == ST_DONE || state == ST_DONE_WARNING)
    {
        // The state is only ever made worse: ST_DONE with an error becomes ST_ERROR, ST_DONE with
        // just a warning becomes ST_DONE_WARNING, and a state that is already ST_ERROR is left
        // alone.
        if (task.GetSevCode() >= COMMTAS_ERROR)
            state = ST_ERROR;
        else if (state == ST_DONE &&
                 (task.GetSevCode() == COMMTAS_WARNING || task.GetWarningFlag()))
            state = ST_DONE_WARNING;
        if (state != task.GetState())
            task.SetState(state);
    }
    // Relies on the order of the enum: every state from ST_DONE on counts as final here.
    if (task.GetState() < ST_DONE)
        return;
    if (task.m_queuing)
    {
        // Not the end while DoRequest still queues: the check at its end
        // delivers these.
        task.m_heldBack.insert(task.m_heldBack.end(), task.m_pending.begin(),
                               task.m_pending.end());
        task.m_pending.clear();
        return;
    }
    // A final state ends the task only when a status notice is waiting to tell it. Without one,
    // later reports still get through. The mark is set before delivery, so a report arriving
    // meanwhile is refused.
    for (const CommTaskerDat::Pending& p : task.m_pending)
        if (p.status)
            task.m_ended = true;
}

// Needs a reference held and m_mutex not held. It loops because a callback may add new notices,
// and returns once both queues are found empty.
void CommTasker::Flush(CommTaskerDat& task)
{
    for (;;)
    {
        std::vector<CommTaskerDat::Pending> pending;
        std::vector<std::function<void()>> unlocked;
        {
            std::lock_guard<std::recursive_mutex> lock(m_mutex);
            pending.swap(task.m_pending);
            unlocked.swap(task.m_unlocked);
        }
        if (pending.empty() && unlocked.empty())
            return;
        // The deferred calls run before the notices taken in the same round.
        for (auto& fn : unlocked)
            fn();
        for (const CommTaskerDat::Pending& p : pending)
        {
            bool listed = false;
            {
                std::lock_guard<std::recursive_mutex> lock(m_mutex);
                // Checked again for each notice, because the one before may have deleted the task
                // or closed the manager. The rest are then dropped.
                listed = task.m_listed && !m_closing;
            }
            if (!listed)
                continue;
            if (p.status)
                task.DeliverStatus(p.value);
            else
                task.DeliverProgress(static_cast<unsigned long>(p.value));
        }
    }
}

bool CommTasker::Dispatch(long taskId, const std::function<void(CommTaskerDat&)>& fn)
{
    if (m_closing)
        return false;
    // Declared before the reference is taken and so destroyed last: Release can't go on until
    // Unref below is done.
    Busy busy(*this);
    CommTaskerDat* task = nullptr;
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        // Release may have begun between the first check and the mark set by Busy, and found
        // nothing to wait for. This second look under the mutex turns such a report back.
        if (m_closing || !m_list)
            return false;
        task = m_list->GetTask(taskId);
        if (!task || task->m_ended)
            return false;
        Acquire(task);
        ++task->m_holdDepth;
        fn(*task);
        SettleFinal(*task);
        --task->m_holdDepth;
    }
    // The result is true even if nothing gets delivered: it says that the task was found and fn
    // ran.
    Flush(*task);
    Unref(task);
    return true;
}

bool CommTasker::PassProgress(int intervalMs)
{
    // One clock for the whole process: two tasks share the budget, and the
    // very first report only starts the clock.
    static std::mutex lock;
    static bool started = false;
    static std::chrono::steady_clock::time_point last;
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard<std::mutex> guard(lock);
    if (!started)
    {
        started = true;
        last = now;
        return false;
    }
    // With 100 ms and the clock started at 0, a report at 60 is dropped, one at 100 passes and
    // restarts the interval, 150 is dropped and 200 passes.
    if (now - last < std::chrono::milliseconds(intervalMs))
        return false;
    last = now;
    return true;
}

void CommTasker::OnFtpFeedbackCB(size_t job, void* manager)
{
    CommTasker* self = static_cast<CommTasker*>(manager);
    if (self && !self->m_closing)
        self->RouteJobReport(job, true);
}

void CommTasker::RouteJobReport(size_t job, bool progressThrottled)
{
    FtpWorkerEngine* engine = Engine();
    if (m_closing || !engine)
        return;
    ftpWorkerMsg* msg = engine->GetValidMsgByNumber(job);
    if (!msg)
        return;
    const long taskId = msg->m_clientSubId;
    const StateType state = msg->getState();
    // Other states skip the throttle and don't use up its interval, so a start or an end is not
    // lost to it.
    if (state == ST_TRANSFERRING && progressThrottled && !PassProgress(m_progressInterval))
        return;
    const bool routed = Dispatch(taskId, [&](CommTaskerDat& task) {
        task.SetMyJobNum(job);
        // Clears what an earlier report left, so the handler below can't take an old reply or text
        // for this job's.
        task.m_replyState = -1;
        task.m_jobText.clear();
        switch (state)
        {
        // A pause calls no handler, but the job number is still noted and waiting notices are
        // still delivered.
        case ST_PAUSED:
            break;
        case ST_QUEUED:
            task.HandleQueuedFtpJobMsg();
            break;
        case ST_STARTED:
            task.HandleStartedFtpJobMsg();
            break;
        case ST_TRANSFERRING:
            task.HandleProgressFtpJobMsg();
            break;
        // Every state not named above is treated as the end of the job.
        default:
            task.HandleCompletedJobMsg();
            break;
        }
    });
    if (routed)
        return;
    // Dispatch also refuses a task that has ended but is still listed. That one keeps its job;
    // only a job whose task is off the list is cleaned up below.
    bool listed = false;
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        listed = m_list && m_list->GetTask(taskId) != nullptr;
    }
    if (listed || m_closing)
        return;
    // Its task is gone: nobody wants this job any more.
    msg->silence();
    engine->SafeCleanUp(job, false, false);
}

// The engine's message carries the task id. An unknown job gives -1, which RouteKorvo and
// OnOutputCB take as no task.
long CommTasker::TaskIdOfJob(unsigned long job)
{
    FtpWorkerEngine* engine = Engine();
    ftpWorkerMsg* msg = engine ? engine->GetValidMsgByNumber(job) : nullptr;
    return msg ? msg->m_clientSubId : -1;
}

// fn has run by the time this returns, so the callbacks can capture their arguments by reference.
void CommTasker::RouteKorvo(long taskId, const std::function<void(CommTaskerDat&)>& fn)
{
    if (taskId >= 0)
        Dispatch(taskId, fn);
}

void CommTasker::OnConnectCB(HRL_RESULTCODE code, unsigned long job, const wxString& text,
                             void* manager)
{
    CommTasker* self = static_cast<CommTasker*>(manager);
    if (!self || self->m_closing)
        return;
    FTP_LOG(TS_MESSAGE, wxS("OnConnect: %u - %s"), static_cast<unsigned>(job), text);
    // 5 and -10 carry no job of theirs (job 0 is a real job number).
    if (code == HRL_RC_BAD_REPLY || code == HRL_ERR_NOT_CONNECTED)
        return;
    self->RouteKorvo(self->TaskIdOfJob(job), [&](CommTaskerDat& task) {
        task.OnKorvoConnect(code, job, text);
    });
}

void CommTasker::OnTransactionCB(HRL_RESULTCODE code, unsigned long job, const wxString& text,
                                 void* manager)
{
    CommTasker* self = static_cast<CommTasker*>(manager);
    if (!self || self->m_closing)
        return;
    FTP_LOG(TS_MESSAGE, wxS("OnTransaction: %u - %s"), static_cast<unsigned>(job), text);
    self->RouteKorvo(self->TaskIdOfJob(job), [&](CommTaskerDat& task) {
        task.OnKorvoTransaction(code, job, text);
    });
}

void CommTasker::OnFinishCB(HRL_RESULTCODE code, unsigned long job, const wxString& text,
                            void* manager)
{
    CommTasker* self = static_cast<CommTasker*>(manager);
    if (!self || self->m_closing)
        return;
    FTP_LOG(TS_MESSAGE, wxS("OnFinished: %u - %s"), static_cast<unsigned>(job), text);
    // A negative code goes to ShowMessage alone; no task hears of it.
    if (code < 0)
    {
        self->ShowMessage(self->CleanMessage(text), 0);
        return;
    }
    self->RouteKorvo(self->TaskIdOfJob(job), [&](CommTaskerDat& task) {
        task.OnKorvoFinish(code, job, text);
    });
}

void CommTasker::OnKorvoStatusCB(int clientState, unsigned long job, const wxString& text,
                                 void* manager)
{
    CommTasker* self = static_cast<CommTasker*>(manager);
    // Client states below HRL_READY are dropped before any job is looked up.
    if (!self || self->m_closing || clientState < HRL_READY)
        return;
    FtpWorkerEngine* engine = self->Engine();
    ftpWorkerMsg* msg = engine ? engine->GetValidMsgByNumber(job) : nullptr;
    if (!msg)
        return;
    FTP_LOG(TS_MESSAGE, wxS("OnKorvoStatusCB: job[num: %u, task: %d, state: %d], korvo[state:%d, %s]"),
            static_cast<unsigned>(job), static_cast<int>(msg->m_jobType),
            static_cast<int>(msg->getState()), clientState, text);
    self->RouteKorvo(msg->m_clientSubId, [&](CommTaskerDat& task) {
        task.OnKorvoStatus(clientState, job, text);
    });
}

void CommTasker::OnOutputCB(HRL_RESULTCODE code, unsigned long job, const wxString& text,
                            void* manager)
{
    CommTasker* self = static_cast<CommTasker*>(manager);
    if (!self || self->m_closing)
        return;
    // Where the task id comes from depends on the code: the text for a finished download, the job
    // argument itself for feedback, otherwise the engine's message. A download text of "12" means
    // task 12; one that is no number leaves -1, and the report is dropped without a message.
    long taskId = -1;
    if (code == HRL_RC_DOWNLOAD_DONE)
    {
        long value = 0;
        if (text.ToLong(&value))
            taskId = value;
    }
    else if (code == HRL_RC_FEEDBACK)
        taskId = static_cast<long>(job);
    else
        taskId = self->TaskIdOfJob(job);

    const bool routed = taskId >= 0 && self->Dispatch(taskId, [&](CommTaskerDat& task) {
        // The end of a folder download names no job: what an earlier
        // report left must not be taken for it.
        if (code == HRL_RC_DOWNLOAD_DONE)
            task.SetJobData(nullptr, wxString(), -1);
        task.OnKorvoOutput(code, job, text);
        // An error ends the task, whatever its kind made of it.
        if (code == HRL_RC_ERROR && task.GetState() < ST_DONE)
        {
            // Reached only while the task is not yet final, so an ending chosen by the task's own
            // handler is kept.
            task.SetFailMessage(text, COMMTAS_ERROR);
            task.SetState(ST_ERROR);
            task.NotifyStatus(-1);
        }
    });
    // Of the reports that reached no task, only unhandled output and errors are worth showing to
    // the user.
    if (routed || (code != HRL_RC_UNHANDLED && code != HRL_RC_ERROR))
        return;
    bool listed = false;
    {
        std::lock_guard<std::recursive_mutex> lock(self->m_mutex);
        listed = self->m_list && taskId >= 0 && self->m_list->GetTask(taskId) != nullptr;
    }
    // A task that has ended hears nothing more, and neither does the user.
    if (!listed && !self->m_closing)
        self->ShowMessage(text, wxICON_ERROR);
}

// An unknown job gives 25, so callers can't test for a negative value.
int CommTasker::GetJobType(unsigned long job)
{
    FtpWorkerEngine* engine = Engine();
    ftpWorkerMsg* msg = engine ? engine->GetValidMsgByNumber(job) : nullptr;
    return msg ? static_cast<int>(msg->m_jobType) : 25;
}

// This is the number of bytes done so far, not the full size of a file still on its way. An
// unknown job gives 0.
double CommTasker::GetJobSize(unsigned long job)
{
    FtpWorkerEngine* engine = Engine();
    ftpWorkerMsg* msg = engine ? engine->GetValidMsgByNumber(job) : nullptr;
    return msg ? msg->getBytesDone() : 0;
}

// The date is invalid both for an unknown job and for one without a remote time; test it with
// IsValid.
wxDateTime CommTasker::GetJobModified(unsigned long job)
{
    FtpWorkerEngine* engine = Engine();
    ftpWorkerMsg* msg = engine ? engine->GetValidMsgByNumber(job) : nullptr;
    return msg && msg->m_remoteTime.IsValid() ? msg->m_remoteTime : wxDateTime();
}

wxString CommTasker::GetJobName(unsigned long job)
{
    FtpWorkerEngine* engine = Engine();
    ftpWorkerMsg* msg = engine ? engine->GetValidMsgByNumber(job) : nullptr;
    return msg ? msg->m_fileName : wxString();
}

// Gives the remote folder without a leading slash. If host/pub/docs/a.txt follows the '@',
// dropping the host leaves pub/docs/a.txt and cutting at the last slash leaves pub/docs. A URL
// without '@' gives an empty path.
wxString CommTasker::GetJobPath(unsigned long job)
{
    FtpWorkerEngine* engine = Engine();
    ftpWorkerMsg* msg = engine ? engine->GetValidMsgByNumber(job) : nullptr;
    if (!msg)
        return wxString();
    const wxString url = msg->getRemoteUrl();
    wxString rest = url.Find('@') == wxNOT_FOUND ? wxString() : url.AfterFirst('@');
    rest = rest.AfterFirst('/');
    if (rest.length() > 1 && rest.Find('/', true) != wxNOT_FOUND)
        rest = rest.BeforeLast('/');
    // Covers a file right below the host: "a.txt" has no slash to cut at, so the name itself is
    // removed and the path is empty.
    if (!msg->m_fileName.empty() && rest.EndsWith(msg->m_fileName))
        rest.RemoveLast(msg->m_fileName.length());
    return rest;
}
