#ifndef GF_COMMTASKER_COMMTASKER_H
#define GF_COMMTASKER_COMMTASKER_H

#include <atomic>
#include <condition_variable>
#include <functional>
#include <set>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <wx/datetime.h>
#include <wx/event.h>
#include <wx/string.h>

#include "CommTaskerTypes.h"
#include "HRLTypes.h"
#include "ServerInfo.h"

class CommTaskerDat;
class CommTaskerList;
class FtpWorkerEngine;
class Harrowline;
class StreamObject;

// The task manager: keeps the started tasks, owns the one hosting-service
// client, and routes every report of the engine and of that client to the
// task it belongs to. An owner derives from it and supplies servers, the
// engine, the application id and credentials.
//
// One mutex guards the list and the tasks' data. It is never held while an
// owner's callback, an event, the message hook or a call that reports back
// (AddJob, PauseJob, ResumeJob, CancelJob, client operations) runs. A report
// holds a reference to its task, so Delete from a callback frees the task
// once the report is done.
//
// The owner must call Release() before it deletes its engine.
class CommTasker
{
public:
    typedef std::function<void(const wxString& caption, const wxString& text, int style)>
        MessageHook;

    CommTasker();
    virtual ~CommTasker();
    CommTasker(const CommTasker&) = delete;
    CommTasker& operator=(const CommTasker&) = delete;

    virtual ServerInfo GetServer(int serverId) = 0;
    virtual wxString GetProxyUrl(ServerInfo* server) = 0;
    virtual bool GetIncludeHidden() = 0;
    virtual bool GetAutoPassive() = 0;
    virtual FtpWorkerEngine* GetFtpEngine() = 0;
    virtual wxString GetAppId() = 0;
    virtual Harrowline* GetKorvoEngine(int serverId);
    virtual bool GetServerCredentials(ServerInfo* server) = 0;
    virtual ETransferType GetTransferType();
    virtual bool RollbackKorvoTransaction();
    virtual void ShowMessage(const wxString& text, int style);
    virtual CommTaskerDat* CreateTaskDat(TaskType type, ServerInfo* server, wxEvtHandler* handler,
                                         void* userParm, int serverSelector);

    void Init(int reportsPerSecond);
    bool ExecTask(CommTaskerDat* task);
    bool ExecTask(long taskId);
    long AddTask(CommTaskerDat* task);
    int GetExecResult(wxString* text);
    long GetLastTaskId() const;
    void SetClosingDown(bool closing);
    bool IsClosingDown() const;
    // Cancels and frees every task, silences their jobs and waits for the
    // reports that are running; afterwards every report is ignored.
    void Release();
    CommTaskerList* GetList() const { return m_list.get(); }
    void SetMessageHook(MessageHook hook);
    // Keeps a sink engine jobs may still write to: freed with the manager,
    // after its owner deleted the engine.
    void KeepSink(std::shared_ptr<StreamObject> sink);

    wxString CleanMessage(const wxString& text);
    static wxString PermHex2Str(const wxString& perms);

    int GetJobType(unsigned long job);
    double GetJobSize(unsigned long job);
    wxDateTime GetJobModified(unsigned long job);
    wxString GetJobName(unsigned long job);
    wxString GetJobPath(unsigned long job);

    static void OnFtpFeedbackCB(size_t job, void* manager);
    static void OnConnectCB(HRL_RESULTCODE code, unsigned long job, const wxString& text,
                            void* manager);
    static void OnTransactionCB(HRL_RESULTCODE code, unsigned long job, const wxString& text,
                                void* manager);
    static void OnFinishCB(HRL_RESULTCODE code, unsigned long job, const wxString& text,
                           void* manager);
    static void OnOutputCB(HRL_RESULTCODE code, unsigned long job, const wxString& text,
                           void* manager);
    static void OnKorvoStatusCB(int clientState, unsigned long job, const wxString& text,
                                void* manager);

    // The mutex of the list and the tasks' data (recursive).
    std::recursive_mutex& Mutex() const { return m_mutex; }
    // The engine as first given by GetFtpEngine, kept for the tear-down.
    FtpWorkerEngine* Engine();
    // Runs fn on the listed task under the mutex, with a reference held, then
    // delivers what it notified with the mutex released. False when the task
    // is not listed, has ended, or the manager is closing down.
    bool Dispatch(long taskId, const std::function<void(CommTaskerDat&)>& fn);

protected:
    // The engine's job callback minus the throttle: tests reach it here.
    void RouteJobReport(size_t job, bool progressThrottled);

private:
    friend class CommTaskerList;
    friend class CommTaskerDat;

    struct Busy;
    // Reference counting of tasks.
    void Acquire(CommTaskerDat* task);
    void Unref(CommTaskerDat* task);
    // The task is off the list: free it now or when its last reference goes.
    void Doom(CommTaskerDat* task);
    void Flush(CommTaskerDat& task);
    void FinishQueuing(CommTaskerDat& task);
    void SettleFinal(CommTaskerDat& task);
    long TaskIdOfJob(unsigned long job);
    void RouteKorvo(long taskId, const std::function<void(CommTaskerDat&)>& fn);
    void SetFailure(int code, const wxString& text);
    void CallHook(const wxString& caption, const wxString& text, int style);
    static bool PassProgress(int intervalMs);

    mutable std::recursive_mutex m_mutex;
    std::condition_variable_any m_idle;
    std::multiset<std::thread::id> m_dispatching;
    std::unique_ptr<Harrowline> m_korvo;
    std::unique_ptr<CommTaskerList> m_list;
    long m_lastTaskId = 0;
    int m_resultCode = -1;
    wxString m_resultText;
    int m_progressInterval = 100;
    std::atomic<bool> m_closing{false};
    FtpWorkerEngine* m_engine = nullptr;
    bool m_engineAsked = false;
    MessageHook m_hook;
    std::vector<std::shared_ptr<StreamObject>> m_sinks;
};

#endif
