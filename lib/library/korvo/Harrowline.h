#ifndef GF_KORVO_HARROWLINE_H
#define GF_KORVO_HARROWLINE_H

#include <condition_variable>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include <json/value.h>
#include <wx/string.h>

#include "FtpWorkerDefs.h"
#include "HRLTypes.h"
#include "SAccountData.h"
#include "SProgressData.h"
#include "SSyncData.h"

class FtpWorkerEngine;
class FileItem;
class ftpWorkerMsg;
class HRLFileList;
class HRLJsonParser;
class HRLMsgFactory;
class HRLRespHandler;

// The client of the Korvo JSON API: one object per user session. Requests
// are POST jobs of the transfer engine; replies are handled on the worker
// thread that finished the job.
//
// One lock guards the client's state, maps and lists. It is never held
// while a callback of the caller runs nor across AddJob (which reports the
// queued state on the sending thread), and a reply is not dispatched before
// its request has been entered (the send gate).
class Harrowline
{
public:
    Harrowline();
    ~Harrowline();
    Harrowline(const Harrowline&) = delete;
    Harrowline& operator=(const Harrowline&) = delete;

    // Configuration.
    void Config(const HRLConfig& config);
    HRLConfig GetConfig() const;
    void SetFtpWorker(FtpWorkerEngine* engine, const wxString& applicationId);
    // Lets go of a shared engine: the client's jobs are cancelled and
    // silenced there, a callback running now is awaited. Call it without a
    // lock the client's callbacks take; afterwards the engine may go.
    void ClearFtpWorker();
    void SetCallbacks(HRLResultCB connect, HRLResultCB transaction, HRLResultCB finished,
                      void* userData, HRLResultCB output, HRLJobStatusCB jobStatus);

    HRL_CLIENT_STATE GetState() const;
    wxString GetUserid() const;
    wxString GetPassword() const;
    wxString GetCurlSwitches() const;
    FtpWorkerEngine* GetFtpWorker() const;
    HRLMsgFactory* GetMsgFactory() const;
    // The transfer list of the running transaction (or null), shared:
    // whoever works on it holds this reference to its end.
    std::shared_ptr<HRLFileList> GetFileList() const;
    SSyncData GetSyncData() const;
    void SetSyncData(const SSyncData& data);
    SProgressData GetProgressData() const;
    wxString GetRequestAddress() const;
    bool IsConnected() const;
    // While connecting, a state above 2 is refused.
    void SetState(HRL_CLIENT_STATE state);
    static wxString GetErrorText(int code);
    // GetErrorText with what this client knows: a suspended site by name.
    wxString DescribeError(int code) const;

    // Sending.
    // jobName: the job's file name (shown in progress), set before the
    // engine owns the job.
    long SendMsgBuffer(const std::string& text, int requestId, HRL_CLIENT_STATE newState,
                       long taskId, const wxString& localPath, ConfirmType confirm,
                       FtpOptionFlags options, const wxString& jobName = wxString());
    wxString UrlAppendScript(int requestId);
    // The action's script below base.
    wxString ScriptUrl(const wxString& base, int requestId);
    // The url with the encoded user name and password inserted; the rest
    // kept as it is, the path plain (the engine encodes it). encode is kept
    // for callers and has no effect.
    wxString BuildUrl(const wxString& url, const wxString& path, bool encode) const;
    wxString BuildUrl(int requestId);
    void ActionMapAdd(int id, const std::string& path);
    void ActionMapClear();
    void UrlMapAdd(const std::string& id, const std::string& path);
    void UrlMapClear();
    bool UrlMapGet(std::string& out) const;
    std::string UrlMapGetKey(const std::string& id) const;
    // A copy: the entry may go while the caller reads it.
    std::string GetSendMsg(unsigned long job) const;
    long PassthroughCommand(int requestId, const std::string& text, long taskId);
    long PassthroughCommand(int accountId, int requestId, const std::string& membersJson,
                            long taskId);
    bool OperationIsAllowed(HRL_PERMISSION permission, int accountId, const wxString& path) const;

    // Session and accounts.
    int Connect(const wxString& url, const wxString& user, const wxString& password,
                const wxString& authMethod, long taskId);
    int Connect(const wxString& url, long taskId);
    void SetUser(const wxString& user, const wxString& password);
    void SetAuthMethod(const wxString& method);
    void SetSessionId(const std::string& sessionId);
    void SetGroupId(int groupId);
    int GetGroupId() const;
    int GetAccountInfo(long taskId);
    SAccountData* GetAccountData(int accountId);
    int GetSlugId() const;
    int GetSlugIdFromPath(int accountId, wxString& path);
    // The texts are taken over (moved in).
    void SlugsMapAdd(int id, std::string slug, std::string publishUrl, std::string streamUrl,
                     std::string siteUrl, std::string shopUrl, std::string storageUrl,
                     std::string formsUrl, std::string albumsUrl, std::string apiUrl,
                     std::string status);
    void SlugsMapClear();
    bool SlugsMapGet(std::map<int, SAccountData>& out) const;
    // A connection failure, or a transaction ended here that the server may
    // still hold open, until its close has finished.
    bool GetConnectionFailure() const;

    // Remote file operations: a job number, or a negative HRL_RESULTCODE.
    int GetDirListing(int accountId, const wxString& path, long taskId);
    int Delete(int accountId, const wxString& path, bool recursive, long taskId);
    int Move(int accountId, const wxString& path, const wxString& newPath, long taskId);
    int MkDir(int accountId, const wxString& path, bool recursive, const std::string& mode,
              long taskId);

    // Folder download (HarrowlineDownload.cpp). GetFile: a job number, 0
    // when an empty local file was made instead, or a negative code.
    int GetFile(unsigned long itemId, wxString* localPath);
    void NotifyCreatedLocalEmptyFile(unsigned long itemId, const wxString& localPath);
    // Where a download item goes: the target folder, the folders of its
    // relative path, its name; "" for a buffer (the reply stays in memory).
    static wxString DownloadLocalPath(const FileItem& item, const wxString& targetFolder);
    // A download whose reply did not do its work ends: list dropped, its
    // jobs still queued or running cancelled, state 3.
    void EndDownload();
    // A request of the download of list (a folder page or a file): its job
    // is cancelled with the download, at once when list is no longer the
    // client's; else entered(job) runs before its reply can be handled.
    long SendDownloadRequest(const HRLFileList& list, const std::string& text, int requestId,
                             HRL_CLIENT_STATE newState, long taskId, const wxString& localPath,
                             ConfirmType confirm, FtpOptionFlags options,
                             const std::function<void(unsigned long job)>& entered = nullptr,
                             const wxString& jobName = wxString());
    // Cancels the jobs of the download that have not delivered yet.
    void CancelDownloadJobs();
    // Output 3 for each name the list refused as a local path.
    void ReportRefusedNames(HRLFileList& list, unsigned long job);

    // Upload and download transactions (HarrowlineSync.cpp).
    int StartSync(const SSyncData* request);
    int StartSyncUpload();
    // True, with the list dropped, when a walk left out a local entry
    // whose name is not UTF-8: no request could name it.
    bool RefusesNotUtf8(HRLFileList& list);
    // The download side (HarrowlineDownload.cpp).
    int StartSyncDownload();
    int StopCurrentSync(bool rollback, long taskId);
    // Null while a transaction runs (states 5 to 7); else the list, made
    // empty when there is none, for the caller to fill before a start with
    // a source kind of its own.
    std::shared_ptr<HRLFileList> EditFileList();
    // Sends the next manifest page while the list is not fully announced;
    // negative: the page could not be queued.
    long FillQueue(int taskId);
    enum UploadSubmit
    {
        UPLOAD_QUEUED,
        // A folder: nothing to send.
        UPLOAD_FOLDER,
        // The reason is in error.
        UPLOAD_FAILED,
        // The list is no longer the client's: the transaction was stopped.
        UPLOAD_ENDED
    };
    // Queues the upload job of an item of the list (for the reply handlers).
    int QueueUploadJob(const std::shared_ptr<HRLFileList>& list, unsigned long id,
                       const wxString& url, wxString& error);
    void EditProgress(const std::function<void(SProgressData&)>& edit);

    // Job feedback, on the worker thread.
    static void OnFtpFeedbackCB(size_t job, void* client);
    void OnStarted(unsigned long job);
    void OnProgress(unsigned long job);
    void OnReady(unsigned long job);
    bool SelectRespHandler(int replyId);
    bool HandleErrorMsg(unsigned long job, const Json::Value& reply);
    void AbortFurtherProcessing();
    bool IsIgnoreJob(unsigned long job, bool remove);
    bool IsPassthroughJob(unsigned long job);
    void SetServerErrorInfo(int code, const std::string& text);
    int GetServerErrorCode() const;
    std::string GetServerErrorText() const;
    void OnFinishedTransaction(bool success, HRLRespHandler* handler);

    // Transfer list (HarrowlineList.cpp). The list is let go outside the
    // client's lock; its destruction never waits for a worker, which holds
    // a reference of its own while it works on the list.
    void SetFileList(std::shared_ptr<HRLFileList> list);
    // The list taken away from the client (null when there was none).
    std::shared_ptr<HRLFileList> DropFileList();
    // The items of the running list: by item id or job number, with the
    // list kept alive and locked while fn runs; false when none matches.
    bool WithFileItemById(unsigned long id, const std::function<void(FileItem&)>& fn) const;
    bool WithFileItemByJob(unsigned long job, const std::function<void(FileItem&)>& fn) const;
    // What the fills change in the client's copy of the request.
    void SetSyncSourcePath(const wxString& path);
    void SetSyncTargetPath(const wxString& path);

    void DoConnectCallback(unsigned long job, const wxString& text);
    void CallOnFinishedCB(HRL_RESULTCODE code, unsigned long job, const wxString& text);
    void CallOutputCB(HRL_RESULTCODE code, unsigned long job, const wxString& text);
    void CallOutputCB(HRL_RESULTCODE code, unsigned long job);
    bool CallJobStatusCB(int state, unsigned long job, const wxString& text);

private:
    struct Callbacks
    {
        HRLResultCB connect = nullptr;
        HRLResultCB transaction = nullptr;
        HRLResultCB finished = nullptr;
        HRLResultCB output = nullptr;
        HRLJobStatusCB jobStatus = nullptr;
        void* userData = nullptr;
    };
    typedef std::map<int, HRLRespHandler*> HandlerRow;
    struct SendingEntry
    {
        size_t number = 0;
        // The engine reported the job queued (and entered it in the sent map).
        bool queuedSeen = false;
    };

    Callbacks GetCallbacks() const;
    void CallConnectCB(HRL_RESULTCODE code, unsigned long job, const wxString& text);
    void FillDispatchTable();
    void FillFileDispatch();
    int StartFolderDownload(const SSyncData& sync, const std::shared_ptr<HRLFileList>& list);
    int StartFileDownload(const std::shared_ptr<HRLFileList>& list);
    int StartListDownload(const std::shared_ptr<HRLFileList>& list);
    // A file reply of a list item: the item done (code 8); false when no
    // item had the job.
    bool TakeFileReply(unsigned long job);
    // After a folder page: no item left ends the download (code 11).
    void FinishDownloadIfDone();
    // A finished job whose item is still waiting in state 4.
    void EndStuckDownload(unsigned long job);
    ftpWorkerMsg* NewRequestJob(FtpWorkerEngine* engine, const std::string& text,
                                const wxString& url, int requestId, long taskId,
                                const wxString& localPath, ConfirmType confirm,
                                FtpOptionFlags options, const wxString& jobName);
    // A negative send while a reply is dispatched: one error output for the
    // reply's job, so its task learns of it.
    void ReportFailedFollowUp(long result, unsigned long job);
    void SendCloseRequest(int reason, long taskId, unsigned long replyJob);
    void DispatchReply(unsigned long job, ftpWorkerMsg* record, const wxString& text,
                       int* options);
    void DispatchParsedReply(unsigned long job, long taskId, int replyId, Json::Value root,
                             const wxString& text);
    void AfterHandler(unsigned long job, long taskId, const wxString& result);
    void ReportUnparsedReply(unsigned long job, const wxString& text, const HRLJsonParser& parser,
                             int* options);
    void Watchdog(unsigned long job, ftpWorkerMsg* record);
    void WaitForSend(const ftpWorkerMsg* record);
    void CleanUpJob(unsigned long job, int options);
    void CancelJobs(const std::list<unsigned long>& jobs);
    wxString MaskedUrl(const wxString& url) const;
    void SetStateLocked(HRL_CLIENT_STATE state);
    bool IsConnectedLocked() const;
    wxString RequestAddressFrom(const std::string& serverUrl) const;
    void Feedback(size_t job);

    mutable std::recursive_mutex m_lock;
    std::condition_variable_any m_sendDone;
    // Jobs queued whose request is not yet entered, with the number the
    // engine gave them.
    std::map<const ftpWorkerMsg*, SendingEntry> m_sending;

    HRL_CLIENT_STATE m_state = HRL_DISCONNECTED;
    HRLConfig m_config;
    wxString m_user;
    wxString m_password;
    wxString m_applicationId = wxS("KorvoLib");
    int m_groupId = 0;
    wxString m_requestAddress;
    wxString m_serviceAddress;
    wxString m_authMethod;
    wxString m_switches;
    bool m_connectionFailure = false;
    // A transaction ended here (the watchdog, a close that could not be
    // queued) may still be open on the server: the next start closes it
    // first, and only the end of that close clears this.
    bool m_unclosedTransaction = false;
    SSyncData m_syncData;
    std::shared_ptr<HRLFileList> m_fileList;
    FtpWorkerEngine* m_engine = nullptr;
    bool m_ownsEngine = false;
    std::unique_ptr<HRLMsgFactory> m_factory;
    std::map<HRL_CLIENT_STATE, HandlerRow> m_dispatch;
    std::map<int, std::string> m_actionMap;
    std::map<std::string, std::string> m_urlMap;
    std::map<int, SAccountData> m_accounts;
    std::map<unsigned long, std::string> m_sent;
    // The jobs of the running download, a subset of m_sent's.
    std::set<unsigned long> m_downloadJobs;
    std::list<unsigned long> m_passthrough;
    std::list<unsigned long> m_ignore;
    int m_currentAccount = -1;
    // The request address of the running (or last) upload transaction.
    wxString m_transactionAddress;
    // The slug of the site last refused for its suspended status.
    std::string m_suspendedSite;
    // The local entry an upload last stopped at because its name is not
    // UTF-8 (shown as ISO-8859-1).
    wxString m_notUtf8Name;
    int m_serverErrorCode = 0;
    std::string m_serverErrorText;
    HRLRespHandler* m_currentHandler = nullptr;
    std::unique_ptr<HRLRespHandler> m_userInfo;
    std::unique_ptr<HRLRespHandler> m_connect;
    std::unique_ptr<HRLRespHandler> m_createAccount;
    std::unique_ptr<HRLRespHandler> m_dummy;
    std::unique_ptr<HRLRespHandler> m_dirListing;
    std::unique_ptr<HRLRespHandler> m_getFile;
    std::unique_ptr<HRLRespHandler> m_delete;
    std::unique_ptr<HRLRespHandler> m_afterMove;
    std::unique_ptr<HRLRespHandler> m_afterMakeDir;
    std::unique_ptr<HRLRespHandler> m_folderDownload;
    SProgressData m_progress;
    Callbacks m_callbacks;
    // Replies are handled one at a time per client, whatever the number of
    // workers: the handlers are shared objects.
    std::mutex m_dispatchLock;

    // Upload transaction.
    // Queues a job; entered(number) runs before the job's feedback can be
    // dispatched. The number the engine gave the job.
    size_t QueueGated(FtpWorkerEngine* engine, ftpWorkerMsg* job,
                      const std::function<void(size_t number, bool queuedSeen)>& entered);
    // SendMsgBuffer with a step done before the reply can be dispatched;
    // ignoreReply: the reply is dropped (the close of an ended transaction);
    // address: where the request goes, when not the current request address.
    long SendRequest(const std::string& text, int requestId, HRL_CLIENT_STATE newState,
                     long taskId, const wxString& localPath, ConfirmType confirm,
                     FtpOptionFlags options, const std::function<void(long number)>& entered,
                     bool ignoreReply, const wxString& jobName = wxString(),
                     const wxString& address = wxString());
    // The close of the running (or last) transaction, to the address its
    // requests went to.
    long SendTransactionClose(int reason, long taskId, HRL_CLIENT_STATE newState, bool ignoreReply);
    // Neither close could be queued: the transaction ends here, reported.
    void EndUnclosedTransaction(long result, unsigned long replyJob);
    // A manifest page; its items wait for the page's answer.
    long SendManifestPage(const std::shared_ptr<HRLFileList>& list, HRL_CLIENT_STATE newState,
                          long taskId, bool first);
    std::shared_ptr<HRLFileList> NewListOfKind(int sourceKind);
    void FillSyncDispatchRows();
    std::unique_ptr<HRLRespHandler> m_transaction;
    std::unique_ptr<HRLRespHandler> m_upload;
    std::unique_ptr<HRLRespHandler> m_afterUpload;
    std::unique_ptr<HRLRespHandler> m_transactionClose;
};

#endif
