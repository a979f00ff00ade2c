#ifndef GF_COMMTASKER_COMMTASKERDAT_H
#define GF_COMMTASKER_COMMTASKERDAT_H

#include <functional>
#include <memory>
#include <set>
#include <unordered_map>
#include <vector>

#include <wx/datetime.h>
#include <wx/event.h>
#include <wx/string.h>

#include "CommTaskerTypes.h"
#include "FtpFileInfo.h"
#include "FtpWorkerDefs.h"
#include "HRLTypes.h"
#include "JobReadyInfo.h"

class CommTasker;
class FtpWorkerEngine;
class ServerInfo;
class ftpWorkerMsg;

// One task of the queue: what it is, where it stands, the engine jobs it
// made, and what it tells its owner. The kinds derive from it.
//
// Threads: the manager runs a task's handlers under its one mutex and
// delivers the task's notifications after it let go of it, so a handler
// never calls the owner with the mutex held. Reports of a task that has
// ended (its final state notified) or left the list are dropped.
class CommTaskerDat
{
public:
    // "All jobs of the task": job numbers start at 0, so 0 cannot say it.
    static constexpr unsigned long kAllJobs = static_cast<unsigned long>(-1);

    CommTaskerDat(TaskType type, wxEvtHandler* handler, void* userParm);
    virtual ~CommTaskerDat();
    CommTaskerDat(const CommTaskerDat&) = delete;
    CommTaskerDat& operator=(const CommTaskerDat&) = delete;

    virtual bool DoRequest(CommTasker* manager, ServerInfo* server, const wxString& proxyUrl) = 0;
    virtual int CancelTransfer(unsigned long job);
    virtual int Pause(bool pause, unsigned long job);
    virtual bool IsOk() = 0;
    virtual bool IsKorvo();
    virtual bool HandleCompletedJobMsg();
    virtual bool HandleQueuedFtpJobMsg();
    virtual bool HandleStartedFtpJobMsg();
    virtual bool HandleProgressFtpJobMsg();
    virtual bool AllowAutoDelete();
    virtual void SetState(StateType state);
    virtual unsigned long GetActiveJobCount();
    virtual unsigned long GetFinishedJobCount();
    virtual int GetTotalJobCount();
    virtual void RegisterJobNumber(unsigned long job);
    virtual double GetTaskSpeed();
    virtual wxString GetBatchText();
    virtual wxString GetDisplayName(bool full);
    virtual bool GetDisplayName(unsigned long job, wxString& text);
    virtual bool GetDisplayDetails(unsigned long job, wxString& text);
    // What went wrong, in words; empty for a task that did not fail.
    virtual wxString GetFailMessage();
    // The reason a job failed, in words even when it came without one.
    static wxString JobFailText(const ftpWorkerMsg& job);
    virtual void PreCreateJobMsg(unsigned long jobNumber, ServerInfo* server,
                                 const wxString& proxyUrl);
    virtual void PostCreateJobMsg(CommTasker* manager);
    virtual void PreHandleJobMsg();
    virtual void PreHandleMultiJobMsg();
    virtual void ParseDirListing(ftpWorkerMsg* job);
    virtual void UpdateMyStats(int phase);

    // Reports of the hosting client, routed here by the manager under its
    // mutex after it found the task (see CommTasker). A plain task ignores
    // them; the hosting-service kinds react.
    virtual void OnKorvoConnect(HRL_RESULTCODE code, unsigned long job, const wxString& text);
    virtual void OnKorvoTransaction(HRL_RESULTCODE code, unsigned long job, const wxString& text);
    virtual void OnKorvoFinish(HRL_RESULTCODE code, unsigned long job, const wxString& text);
    virtual void OnKorvoOutput(HRL_RESULTCODE code, unsigned long job, const wxString& text);
    virtual void OnKorvoStatus(int clientState, unsigned long job, const wxString& text);

    // What the multi-job kinds do once DoRequest has queued everything and
    // every job had already finished meanwhile: settle and tell the end.
    virtual void FinishAfterQueuing();

    // Setters.
    void SetRemote(const wxString& path, const wxString& name);
    void SetLocal(const wxString& path, const wxString& name);
    void SetLocalName(const wxString& name) { m_localName = name; }
    void SetRemotePerms(const wxString& perms) { m_remotePerms = perms; }
    // The single file's size and time, for the one-file downloads.
    void SetFileSize(unsigned long long size) { m_fileSize = size; }
    void SetFileModified(const wxDateTime& time) { m_fileModified = time; }
    void SetServer(int serverId, int selector);
    void SetTransferType(ETransferType type) { m_transferType = type; }
    void SetOptions(bool includeHidden, bool autoPassive);
    void AddFtpOptionFlags(int flags);
    void SetFtpOptionFlags(int flags) { m_ftpOptions = flags; }
    void SetId(long id) { m_id = id; }
    void SetData(const wxString& text) { m_data = text; }
    void SetResultCode(int code) { m_resultCode = code; }
    void SetSevCode(COMMTAS_RESCODE severity);
    void SetFailMessage(const wxString& text, COMMTAS_RESCODE severity);
    void SetWarningFlag(bool on) { m_warning = on; }
    void SetProgressCallback(CommTaskProgressCB cb) { m_progressCB = cb; }
    void SetStatusCallback(CommTaskStatusCB cb) { m_statusCB = cb; }
    void SetUserParm(void* parm) { m_userParm = parm; }
    void SetConfirmType(int confirm) { m_confirmType = confirm; }
    void SetOwner(CommTasker* owner) { m_owner = owner; }
    FileInfoList& GetFileInfoList() { return m_fileInfo; }

    // Job bookkeeping. A task may have no current job: HasMyJob() says so.
    void SetMyJob(ftpWorkerMsg* job);
    void SetMyJobNum(unsigned long job);
    void ClearMyJob();
    void SetJobData(ftpWorkerMsg* job, const wxString& text, int replyState);
    void SetJobDataNum(unsigned long job, const wxString& text, int replyState);
    ftpWorkerMsg* myJob();
    unsigned long myJobNum() const { return m_myJobNum; }
    bool HasMyJob() const { return m_hasMyJob; }
    bool GetValidJobPointer(unsigned long job, ftpWorkerMsg** out);

    // Getters.
    long GetId() const { return m_id; }
    TaskType GetTaskType() const { return m_type; }
    StateType GetState() const { return m_state; }
    int GetResultCode() const { return m_resultCode; }
    COMMTAS_RESCODE GetSevCode() const { return m_severity; }
    void* GetUserParm() const { return m_userParm; }
    int GetFtpOptionFlags() const { return m_ftpOptions; }
    int GetServerId() const { return m_serverId; }
    int GetServerSelector() const { return m_serverSelector; }
    const wxString& GetData() const { return m_data; }
    const FileInfoList& GetFileInfoList() const { return m_fileInfo; }
    const wxString& GetLocalPath() const { return m_localPath; }
    const wxString& GetLocalName() const { return m_localName; }
    const wxString& GetRemotePath() const { return m_remotePath; }
    const wxString& GetRemoteName() const { return m_remoteName; }
    const wxString& GetRemotePerms() const { return m_remotePerms; }
    const wxString& GetPermString() const { return m_remotePerms; }
    unsigned long long GetFileSize() const { return m_fileSize; }
    const wxDateTime& GetFileModified() const { return m_fileModified; }
    int GetConfirmType() const { return m_confirmType; }
    ETransferType GetTransferType() const { return m_transferType; }
    const std::set<unsigned long>& GetActiveJobNums() const { return m_active; }
    const std::set<unsigned long>& GetFinishedJobNums() const { return m_finished; }
    const std::set<unsigned long>& GetAssociatedJobNums() const { return m_associated; }
    unsigned long GetClientId();
    bool GetWarningFlag() const { return m_warning; }
    int GetReplyState() const { return m_replyState; }
    const wxString& GetJobText() const { return m_jobText; }
    const std::vector<wxString>& GetFailTexts() const { return m_failTexts; }
    double GetTotalBytes() const { return m_totalBytes; }
    double GetTransferredBytes() const { return m_transferredBytes; }
    double GetSpeed() const { return m_speed; }
    CommTasker* GetOwner() const { return m_owner; }
    wxEvtHandler* GetEventHandler() const { return m_handler; }

    // Ready items; the task owns them. Append returns the new index.
    int AppendReadyItem(std::unique_ptr<JobReadyInfo> item);
    size_t GetReadyItemCount() const { return m_ready.size(); }
    JobReadyInfo* GetReadyItem(size_t index) const;

    bool Success(wxString* text);
    wxString BuildUrlString(const ServerInfo* server, const wxString& path);

    void NotifyProgress();
    void NotifyStatus(int status);

    // Runs fn once the manager has let go of its mutex (at once when it is
    // not held for this task): for calls that report back, such as client
    // operations or engine calls.
    void RunUnlocked(std::function<void()> fn);

protected:
    FtpWorkerEngine* Engine() const;
    // False, with the reason as failure text, when the record's address
    // cannot make a URL (empty, or holding a scheme, user, path or port).
    bool CheckServerAddress(const ServerInfo* server);
    // The file name of a job of this task; false, with the reason, for one
    // that is not.
    bool JobFileName(unsigned long job, wxString& text);
    // Progress over all jobs of an upload or download of many files.
    bool HandleTransferProgress();
    void SetStats(double total, double transferred)
    {
        m_totalBytes = total;
        m_transferredBytes = transferred;
    }
    void SetSpeed(double speed) { m_speed = speed; }
    void ClearFileInfoList() { m_fileInfo.clear(); }
    void MoveToFinished(unsigned long job);

    // Reply state and job text of the last SetJobData.
    bool m_warning = false;
    int m_replyState = 0;
    wxString m_jobText;
    FileInfoList m_fileInfo;
    wxString m_data;
    int m_resultCode = 0;
    StateType m_state = ST_PAUSED;
    int m_ftpOptions = 0;
    double m_totalBytes = 0;
    double m_transferredBytes = 0;
    double m_speed = 0;
    CommTasker* m_owner = nullptr;

private:
    friend class CommTasker;
    friend class CommTaskerList;

    struct Pending
    {
        bool status;
        int value;
    };
    void DeliverStatus(int status);
    void DeliverProgress(unsigned long job);
    void CleanUpJobs();

    std::vector<std::unique_ptr<JobReadyInfo>> m_ready;
    TaskType m_type;
    long m_id = 0;
    int m_serverId = -1;
    int m_serverSelector = -1;
    wxString m_localPath;
    wxString m_localName;
    wxString m_remotePath;
    wxString m_remoteName;
    wxString m_remotePerms;
    unsigned long long m_fileSize = 0;
    wxDateTime m_fileModified;
    wxEvtHandler* m_handler;
    void* m_userParm;
    CommTaskProgressCB m_progressCB = nullptr;
    CommTaskStatusCB m_statusCB = nullptr;
    ETransferType m_transferType = TT_AUTO;
    int m_confirmType = CF_NONE;
    bool m_autoDelete = true;
    std::set<unsigned long> m_active;
    std::set<unsigned long> m_finished;
    std::set<unsigned long> m_associated;
    unsigned long m_batch = 0;
    bool m_hasBatch = false;
    unsigned long m_myJobNum = 0;
    bool m_hasMyJob = false;
    std::vector<wxString> m_failTexts;
    COMMTAS_RESCODE m_severity = COMMTAS_NONE;
    ftpWorkerMsg* m_pendingJob = nullptr;
    // Kept count of GetTotalJobCount and the set size it was made for.
    int m_countedJobs = 0;
    size_t m_countedFor = 0;

    // Each job's figures as last read and what they add up to, so a report
    // costs the same whatever the number of jobs: only the reported job is
    // read again. A job the engine has dropped keeps its last figures.
    struct JobFigures
    {
        double size = 0;
        double total = 0;
        double done = 0;
        double speed = 0;
        StateType state = ST_QUEUED;
        bool finished = false;
    };
    struct JobSums
    {
        // PreHandleMultiJobMsg: active jobs by file size, finished ones by
        // expected total; the speed over the finished jobs that are done.
        double listTotal = 0;
        double listDone = 0;
        double speedSum = 0;
        int doneJobs = 0;
        // HandleTransferProgress: active jobs, and finished jobs that are
        // done, counted whole.
        double progressTotal = 0;
        double progressDone = 0;
    };
    void AddFigures(const JobFigures& figures, double sign);
    void RefreshJob(unsigned long job);
    std::unordered_map<unsigned long, JobFigures> m_figures;
    JobSums m_sums;
    // Finished jobs that failed, were cancelled or skipped, by number.
    std::set<unsigned long> m_failedFinished;

    // Guarded by the manager's mutex.
    int m_refs = 0;
    bool m_listed = false;
    bool m_doomed = false;
    bool m_ended = false;
    bool m_queuing = false;
    int m_holdDepth = 0;
    std::vector<Pending> m_pending;
    std::vector<std::function<void()>> m_unlocked;
    std::vector<Pending> m_heldBack;
};

#endif
