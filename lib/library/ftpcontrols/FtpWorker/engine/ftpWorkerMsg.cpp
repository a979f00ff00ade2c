/*
 * Holds the state of one transfer job and tells its client about changes. The state setters differ
 * in which current states they may overwrite; each one masks failure texts, swaps the state
 * atomically and then goes through sendEvent. That posts a wx event, if there is a handler, and
 * calls the client's callback outside the notice lock, recording the calling thread meanwhile.
 * silence and waitForNotices build on that record to detach a client: first stop new notices, then
 * wait for the running ones.
 */
#include "ftpWorkerMsg.h"

#include <algorithm>

#include <wx/filename.h>
#include <wx/uri.h>

#include "CPostParametersList.h"
#include "FtpLog.h"
#include "qfFormat.h"

// Created in this order at start-up; clients compare against them.
wxDEFINE_EVENT(qfEVT_WORKER_STATUS, wxThreadEvent);
wxDEFINE_EVENT(qfEVT_WORKER_PROGRESS, wxThreadEvent);
wxDEFINE_EVENT(qfEVT_WORKER_ASKCONFIRM, wxThreadEvent);

ftpWorkerMsg::ftpWorkerMsg(size_t jobNumber, wxEvtHandler* handler, FtpOptionFlags options)
    : m_jobNumber(jobNumber), m_options(options), m_handler(handler)
{
}

// The memory buffer and the POST fields are not taken over, so the two jobs never own the same
// block. The proxy, times, result texts and progress numbers also start at their defaults.
ftpWorkerMsg::ftpWorkerMsg(const ftpWorkerMsg* other)
    : m_jobNumber(other->m_jobNumber),
      m_clientId(other->m_clientId),
      m_clientSubId(other->m_clientSubId),
      m_spare(other->m_spare),
      m_localPath(other->m_localPath),
      m_serverId(other->m_serverId),
      m_fileName(other->m_fileName),
      m_commandSwitches(other->m_commandSwitches),
      m_streamObject(other->m_streamObject),
      m_remoteSize(other->m_remoteSize),
      m_jobType(other->m_jobType),
      m_protocol(other->m_protocol),
      m_resumePos(other->m_resumePos),
      m_spare2(other->m_spare2),
      m_transferMode(other->m_transferMode),
      m_spare3(other->m_spare3),
      m_serverTimeZone(other->m_serverTimeZone),
      m_remoteUrl(other->m_remoteUrl),
      m_state(other->getState()),
      m_confirm(other->getConfirm()),
      m_conflictResult(other->getConflictResult()),
      m_options(other->getOptions()),
      m_callbackData(other->getCallbackData()),
      m_callback(other->getCallback()),
      m_handler(other->getEventHandler()),
      m_autoDelete(other->AutoDelete())
{
}

ftpWorkerMsg::~ftpWorkerMsg()
{
    // Other job types may carry fields they do not own.
    if (m_jobType == JT_POST)
        delete m_postFields;
    if (m_memory)
        m_memory->Clear();
}

void ftpWorkerMsg::maskTextsOfAFailure(StateType newState)
{
    // A failure's texts come from libcurl and the servers and may quote the
    // URL; a finished job's result text is its data and stays whole.
    if (newState != ST_ERROR && newState != ST_DONE_WARNING)
        return;
    m_resultText = FtpMaskUrls(m_resultText);
    m_certInfo = FtpMaskUrls(m_certInfo);
}

void ftpWorkerMsg::setState(StateType newState)
{
    // Done before the state is stored, so whoever sees the failure state finds the texts already
    // masked.
    maskTextsOfAFailure(newState);
    const StateType old = m_state.exchange(newState);
    if (newState > ST_DONE && newState == old)
        return;
    if (newState != old)
        FTP_LOG(TS_VERBOSE, wxS("Job %u state [%d] -> [%d]"), static_cast<unsigned>(m_jobNumber),
                static_cast<int>(old), static_cast<int>(newState));
    sendEvent();
}

bool ftpWorkerMsg::setStateIfActive(StateType newState)
{
    maskTextsOfAFailure(newState);
    StateType current = m_state.load();
    do
    {
        // Checked again on each round: a failed exchange loads the newest state into current. A
        // job paused between the load and the exchange therefore ends the loop with false instead
        // of being overwritten.
        if (current < ST_QUEUED || current > ST_TRANSFERRING)
            return false;
    } while (!m_state.compare_exchange_weak(current, newState));
    if (newState != current)
        FTP_LOG(TS_VERBOSE, wxS("Job %u state [%d] -> [%d]"), static_cast<unsigned>(m_jobNumber),
                static_cast<int>(current), static_cast<int>(newState));
    sendEvent();
    return true;
}

bool ftpWorkerMsg::setStateUnlessKilled(StateType newState)
{
    maskTextsOfAFailure(newState);
    StateType current = m_state.load();
    do
    {
        if (current == ST_KILLED)
            return false;
    } while (!m_state.compare_exchange_weak(current, newState));
    // The repeated final state counts as success, although no notice goes out.
    if (newState > ST_DONE && newState == current)
        return true;
    if (newState != current)
        FTP_LOG(TS_VERBOSE, wxS("Job %u state [%d] -> [%d]"), static_cast<unsigned>(m_jobNumber),
                static_cast<int>(current), static_cast<int>(newState));
    sendEvent();
    return true;
}

bool ftpWorkerMsg::storeStateIf(StateType expected, StateType newState)
{
    // One attempt without a notice; false means that the state was no longer the expected one and
    // was left alone.
    return m_state.compare_exchange_strong(expected, newState);
}

void ftpWorkerMsg::sendEvent()
{
    // Read afresh, so the event carries the state at this moment, which may be newer than the one
    // that led to the call.
    const StateType state = getState();
    if (wxEvtHandler* handler = getEventHandler())
    {
        wxThreadEvent event(state == ST_TRANSFERRING ? qfEVT_WORKER_PROGRESS : qfEVT_WORKER_STATUS, 0);
        event.SetPayload(this);
        event.SetInt(static_cast<int>(m_jobNumber));
        event.SetExtraLong(state);
        wxPostEvent(handler, event);
    }
    cbJobNotify callback = nullptr;
    void* data = nullptr;
    {
        // The callback and its data are read together, and the notice is
        // known to be running before a silence can return.
        std::lock_guard<std::mutex> lock(m_noticeLock);
        callback = m_callback.load();
        data = m_callbackData.load();
        if (callback == nullptr)
            return;
        // One entry per notice, so a callback that causes another notice on its own thread has two
        // entries here.
        m_noticing.push_back(std::this_thread::get_id());
    }
    // Takes the entry off in a destructor, so it goes even when the callback throws. It touches
    // the job after the callback has returned, so the job must outlive its own callback.
    struct NoticeEnd
    {
        ftpWorkerMsg* job;
        ~NoticeEnd()
        {
            std::lock_guard<std::mutex> lock(job->m_noticeLock);
            std::vector<std::thread::id>& noticing = job->m_noticing;
            const auto mine = std::find(noticing.begin(), noticing.end(), std::this_thread::get_id());
            if (mine != noticing.end())
                noticing.erase(mine);
            // Signalled with the lock held: a waiter can return only after this block has let go
            // of it.
            job->m_noticeDone.notify_all();
        }
    } end{this};
    callback(m_jobNumber, data);
}

void ftpWorkerMsg::setCallback(cbJobNotify callback, void* data)
{
    std::lock_guard<std::mutex> lock(m_noticeLock);
    // Both values change under the lock that sendEvent reads them under, so a callback is not
    // paired with another one's data.
    m_callbackData.store(data);
    m_callback.store(callback);
}

void ftpWorkerMsg::silence()
{
    std::lock_guard<std::mutex> lock(m_noticeLock);
    m_handler.store(nullptr);
    // The data pointer may stay, since sendEvent stops at a null callback.
    m_callback.store(nullptr);
}

void ftpWorkerMsg::waitForNotices() const
{
    const std::thread::id self = std::this_thread::get_id();
    std::unique_lock<std::mutex> lock(m_noticeLock);
    // A notice of this very thread is the caller's own: it cannot end first.
    m_noticeDone.wait(lock, [this, self]() {
        // Also true for an empty list, so a job without running notices does not wait at all.
        return std::all_of(m_noticing.begin(), m_noticing.end(),
                           [self](const std::thread::id& id) { return id == self; });
    });
}

void ftpWorkerMsg::setRemoteUrl(wxString url)
{
    if (url.empty())
        url = wxS("/");
    else if (!url.EndsWith(wxS("/")))
        url += wxS("/");
    m_remoteUrl = url;
}

wxString ftpWorkerMsg::getTargetPath(bool unescape) const
{
    wxString url = m_remoteUrl;
    url.Trim(true).Trim(false);
    if (url.empty())
    {
        FTP_LOG_TEXT(TS_WARNING, wxS("Empty property: 'remoteUrl'."));
        return wxString();
    }
    const wxURI uri(url);
    // The folder of the URL without user information and port.
    const wxString target = wxString::Format(wxS("%s://%s%s"), uri.GetScheme(), uri.GetServer(),
                                             uri.GetPath().BeforeLast(wxS('/')));
    return unescape ? wxURI::Unescape(target) : target;
}

wxString ftpWorkerMsg::getServerName() const
{
    const wxURI uri(m_remoteUrl);
    return uri.HasServer() ? uri.GetServer() : wxString();
}

double ftpWorkerMsg::getSpeed() const
{
    const wxInt64 elapsed = m_elapsedMs.load();
    // Keeps the division below away from zero before a time has been measured. Otherwise 5000
    // bytes in 2000 ms give 2500 bytes per second.
    if (elapsed <= 1)
        return 0;
    return getBytesDone() * 1000.0 / static_cast<double>(elapsed);
}

wxString ftpWorkerMsg::getSpeedS() const
{
    if (getState() == ST_DONE)
        return qfFormat::bytesToString(getSpeedValue(), 0);
    // The division is done in integers, so 1999 ms are passed on as 1 second.
    return qfFormat::bytesToString(getBytesDone(), static_cast<double>(m_elapsedMs.load() / 1000));
}

void ftpWorkerMsg::getTargets()
{
    switch (m_jobType)
    {
    case JT_GET:
    case JT_POST:
        // AfterLast returns the whole text when there is no separator, so a bare file name is kept
        // as it is.
        m_targetName = m_localPath.AfterLast(wxFileName::GetPathSeparator());
        m_targetHost = wxS("localhost");
        break;
    case JT_GETBUF:
    case JT_RDIR:
        m_targetName.clear();
        m_targetHost.clear();
        break;
    case JT_GETBUF3:
        m_targetName = m_remoteUrl.AfterLast(wxS('/'));
        m_targetHost = getServerName();
        break;
    case JT_PUT:
    case JT_PUTBUF:
    case JT_DELE:
    case JT_CHMOD:
        m_targetName = m_fileName;
        m_targetHost = getServerName();
        break;
    case JT_MKD:
        m_targetName.clear();
        m_targetHost = getServerName();
        break;
    case JT_RENAME:
        m_targetName = m_fileName.AfterLast(wxS('/'));
        m_targetHost = getServerName();
        break;
    // These types leave the name and host as they were, while the cases above that have no target
    // clear them.
    case JT_GETBUF2:
    case JT_GETFOLDER:
    case JT_GETFOLDERZIP:
    case JT_INFO:
    case JT_PUTFOLDER:
    case JT_RMD:
    case JT_RMD_CONTENT:
    case JT_HTTPGET:
    case JT_CLOSE:
        break;
    }
}
