#ifndef GF_FTPWORKER_FTPWORKERMSG_H
#define GF_FTPWORKER_FTPWORKERMSG_H

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <wx/datetime.h>
#include <wx/event.h>
#include <wx/longlong.h>
#include <wx/string.h>

#include "FtpWorkerDefs.h"
#include "MemoryClass.h"

class CPostParametersList;
class StreamObject;

// Posted to a job's event handler; no event loop consumes them in this
// program, clients rely on the job callback instead. The wx base library
// has no command events: these are thread events (id 0) whose int is the
// job number, whose extra long is the state and whose payload is the job.
wxDECLARE_EVENT(qfEVT_WORKER_STATUS, wxThreadEvent);
wxDECLARE_EVENT(qfEVT_WORKER_PROGRESS, wxThreadEvent);
wxDECLARE_EVENT(qfEVT_WORKER_ASKCONFIRM, wxThreadEvent);

// One transfer job. The client fills the plain fields before AddJob; from
// then on the worker that runs the job writes them and the client reads them
// once the job has ended. What other threads read while the job runs (state,
// confirm mark, options, progress numbers, whom to notify) is atomic.
class ftpWorkerMsg
{
public:
    ftpWorkerMsg(size_t jobNumber, wxEvtHandler* handler, FtpOptionFlags options);
    // A derived job: same client, same target, fresh progress and results.
    explicit ftpWorkerMsg(const ftpWorkerMsg* other);
    ~ftpWorkerMsg();

    ftpWorkerMsg(const ftpWorkerMsg&) = delete;
    ftpWorkerMsg& operator=(const ftpWorkerMsg&) = delete;

    // The one place that changes the state with a notice. States up to
    // ST_DONE are notified every time; a repeated final state is silent.
    void setState(StateType newState);
    // Like setState, but only while the job is queued, started or
    // transferring: never over a pause, a cancel or a final state.
    bool setStateIfActive(StateType newState);
    // Like setState, but never over a cancel: a job cancelled while its
    // command was ending stays cancelled, and silent.
    bool setStateUnlessKilled(StateType newState);
    StateType getState() const { return m_state.load(); }
    // Without a notice; for the engine's own bookkeeping.
    void storeState(StateType newState) { m_state.store(newState); }
    bool storeStateIf(StateType expected, StateType newState);
    void sendEvent();

    void setRemoteUrl(wxString url);
    const wxString& getRemoteUrl() const { return m_remoteUrl; }
    wxString getTargetPath(bool unescape) const;
    wxString getServerName() const;
    double getSpeed() const;
    wxString getSpeedS() const;
    void getTargets();

    // Set by a resume of a job its worker holds until the resume's notice
    // has gone out: the worker takes the transfer up only after it, so the
    // client hears state 2 before the data moves again.
    bool resumeNoticePending() const { return m_resumeNotice.load(); }
    void setResumeNoticePending(bool pending) { m_resumeNotice.store(pending); }

    bool AutoDelete() const { return m_autoDelete.load(); }
    void SetAutoDelete() { m_autoDelete.store(true); }

    FtpOptionFlags getOptions() const { return static_cast<FtpOptionFlags>(m_options.load()); }
    bool hasOption(int flags) const { return (m_options.load() & flags) != 0; }
    void setOptions(int flags) { m_options.store(flags); }
    void addOptions(int flags) { m_options.fetch_or(flags); }
    void clearOptions(int flags) { m_options.fetch_and(~flags); }

    ConfirmType getConfirm() const { return static_cast<ConfirmType>(m_confirm.load()); }
    void setConfirm(ConfirmType confirm) { m_confirm.store(confirm); }
    int getConflictResult() const { return m_conflictResult.load(); }
    void setConflictResult(int result) { m_conflictResult.store(result); }

    wxEvtHandler* getEventHandler() const { return m_handler.load(); }
    void setEventHandler(wxEvtHandler* handler) { m_handler.store(handler); }
    cbJobNotify getCallback() const { return m_callback.load(); }
    void* getCallbackData() const { return m_callbackData.load(); }
    void setCallback(cbJobNotify callback, void* data);
    // Nobody is told about this job any more: no notice starts after this
    // returns (one already running may still be on its way).
    void silence();
    // Returns once no notice of this job runs on another thread. Call
    // without a lock that a callback takes.
    void waitForNotices() const;
    bool hasListener() const { return getEventHandler() != nullptr || getCallback() != nullptr; }

    double getBytesTotal() const { return m_bytesTotal.load(); }
    void setBytesTotal(double value) { m_bytesTotal.store(value); }
    double getBytesDone() const { return m_bytesDone.load(); }
    void setBytesDone(double value) { m_bytesDone.store(value); }
    double getSpeedValue() const { return m_speed.load(); }
    void setSpeedValue(double value) { m_speed.store(value); }
    double getSize() const { return m_size.load(); }
    void setSize(double value) { m_size.store(value); }
    wxLongLong getElapsed() const { return wxLongLong(m_elapsedMs.load()); }
    void setElapsed(wxLongLong ms) { m_elapsedMs.store(ms.GetValue()); }

    size_t m_jobNumber;
    unsigned long m_clientId = 0;
    long m_clientSubId = 0;
    int m_spare = -1;
    wxString m_localPath;
    int m_serverId = -1;
    wxString m_proxy;
    wxString m_fileName;
    wxString m_commandSwitches;
    wxString m_resultText;
    StreamObject* m_streamObject = nullptr;  // the client's
    wxDateTime m_startTime = wxDateTime(wxLongLong(0));
    wxDateTime m_remoteTime;
    wxULongLong m_remoteSize = 0;
    FtpJobType m_jobType = JT_GET;  // set by the creator before AddJob
    int m_curlResult = 0;
    EFtpWorkerProtocols m_protocol = PR_FTP;
    long m_resumePos = 0;
    int m_spare2 = 0;
    ETransferType m_transferMode = TT_BINARY;
    int m_spare3 = 0;
    std::unique_ptr<MemoryClass> m_memory;
    // Owned by the job only when its type is JT_POST.
    CPostParametersList* m_postFields = nullptr;
    int m_serverTimeZone = 0;
    wxString m_certInfo;
    wxString m_targetName;
    wxString m_targetHost;
    // The status of the last HTTP reply of a POST; 0 until one came. A
    // derived job starts without one.
    long m_httpStatus = 0;

private:
    // Called by the thread that runs the job, before the notice.
    void maskTextsOfAFailure(StateType newState);

    wxString m_remoteUrl;
    std::atomic<double> m_bytesTotal{0};
    std::atomic<double> m_bytesDone{0};
    std::atomic<double> m_speed{0};
    std::atomic<double> m_size{0};
    std::atomic<wxInt64> m_elapsedMs{0};
    std::atomic<StateType> m_state{ST_QUEUED};
    std::atomic<int> m_confirm{CF_NONE};
    std::atomic<int> m_conflictResult{0};
    std::atomic<int> m_options;
    std::atomic<void*> m_callbackData{nullptr};
    std::atomic<cbJobNotify> m_callback{nullptr};
    std::atomic<wxEvtHandler*> m_handler;
    std::atomic<bool> m_autoDelete{false};
    std::atomic<bool> m_resumeNotice{false};
    // Whom to notify is changed, and a notice begins, under this lock; the
    // callback itself runs without it. The threads notifying now, one entry
    // per running notice.
    mutable std::mutex m_noticeLock;
    mutable std::condition_variable m_noticeDone;
    std::vector<std::thread::id> m_noticing;
};

// A job's number for a log line's %u.
inline unsigned JobNumber(const ftpWorkerMsg* job)
{
    return static_cast<unsigned>(job->m_jobNumber);
}

#endif
