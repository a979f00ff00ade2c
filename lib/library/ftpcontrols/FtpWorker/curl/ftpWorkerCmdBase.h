#ifndef GF_FTPWORKER_FTPWORKERCMDBASE_H
#define GF_FTPWORKER_FTPWORKERCMDBASE_H

#include <chrono>
#include <initializer_list>
#include <map>
#include <string>

#include <curl/curl.h>
#include <wx/string.h>

#include "FtpCurlCommands.h"
#include "FtpFile.h"
#include "FtpWorkerDefs.h"

class FtpCurlInfo;
class ftpWorkerMsg;
struct VerboseOutput;

// The base of every transfer command. A worker builds the command of a job
// on its stack with its curl handle and calls AutoExec: Init (common
// options), Exec (the transfer), GetFeedback (final state and texts of the
// job), CleanUp. It owns what all commands share: options by protocol, the
// quote list, the server's reply lines, the error texts, the URL encoders
// and the libcurl callbacks.
class ftpWorkerCmdBase : public FtpCurlCommands
{
public:
    typedef std::map<int, wxString> ReplyMap;

    explicit ftpWorkerCmdBase(FtpCurlInfo* curl);
    virtual ~ftpWorkerCmdBase();

    ftpWorkerCmdBase(const ftpWorkerCmdBase&) = delete;
    ftpWorkerCmdBase& operator=(const ftpWorkerCmdBase&) = delete;

    // Runs the job's own command: Init, Exec, GetFeedback. A job paused
    // since the worker took it is not started.
    bool AutoExec(ftpWorkerMsg* job, cbMustEnd fn, void* data, const std::string& agent);
    // Binds the job (a null job keeps the one bound before) and sets the
    // common options. False when the job is no longer to run (cancelled or
    // ended meanwhile, or paused before its command started) or an SFTP "~"
    // cannot be resolved. A check that a running command makes for a job
    // paused meanwhile goes on and holds at its data, as the transfer does.
    bool Init(ftpWorkerMsg* job, cbMustEnd fn, void* data, const std::string& agent);
    virtual bool Exec();
    virtual bool GetFeedback();
    virtual void BuildQuoteCommandSFTP();
    virtual void BuildQuoteCommand();
    void CleanUp();

    bool MustEnd() const;
    ETransferType GetTransferMode();
    int GetCurlResultCode() const { return m_curlResult; }
    bool IsInitialised() const { return m_initialised; }
    // The job was not run: cancelled, ended or paused since its worker took it.
    bool WasRefused() const { return m_refused; }
    // The lowest reply code of 400 or more, -1 when there is none; text
    // gets "[code] reply".
    int GetFtpErrorCodeFromHeaders(wxString* text);
    void HeaderLogDump();
    wxString GetPwdTilde();
    // Lists the job's remote folder on this command's handle into out (the
    // job's result text when null), with a name filter; readAsUtf8, when
    // given, tells whether the listing was UTF-8 as a whole.
    bool GetDirListing(wxString* out, const wxString& filter, bool* readAsUtf8 = nullptr);
    const wxString& GetSftpPath() const { return m_sftpPath; }
    const wxString& GetHomeFolder() const { return m_homeFolder; }
    const ReplyMap& GetReplies() const { return m_replies; }

    // URLs. Paths are encoded here and only here: job URLs and file names
    // hold plain paths, user name and password are encoded by the creator
    // of the job (UrlEncodeCredential).
    wxString BuildUrl(const wxString& url) const;
    static wxString UrlEncodePath(const wxString& path);
    static wxString UrlEncodeText(const wxString& text);
    static wxString UrlEncodeCredential(const wxString& text);
    void SetCurlUrl(const wxString& folderUrl, const wxString& name);
    wxString GetEffectiveCurlUrl();
    // The URL with the path encoded and name appended to its folder.
    static wxString ComposeUrl(const wxString& url, const wxString& name);
    // The user-information part of an URL masked for logs.
    static wxString MaskCredentials(const wxString& url);
    // The plain path of an URL: what follows the authority, without query.
    static wxString UrlPath(const wxString& url);

    // An SFTP path for a quote text: in double quotes, with "\" and '"'
    // escaped. False for a path holding CR, LF or NUL, which would end the
    // command early.
    static bool QuoteSftpPath(const wxString& path, wxString* quoted);
    // Appends one quote text; false (and the command's result -1) when it
    // holds CR, LF or NUL.
    bool AddQuote(const wxString& text);
    // Appends an SFTP quote: the verb, then each path quoted, blank
    // separated; false (and the command's result -1) as AddQuote.
    bool AddSftpQuote(const wxString& verb, std::initializer_list<wxString> paths);
    // Whether the target exists, asked on this command's handle for its job:
    // 0 unknown, 1 the check failed, 2 absent, 3 exists, 4 exists with size
    // and time (update: those go into the job).
    int RemoteFileInfo(bool update);

    // libcurl callbacks.
    static int ProgressCallback(void* command, curl_off_t dltotal, curl_off_t dlnow,
                                curl_off_t ultotal, curl_off_t ulnow);
    bool ProgressUpdateNotifier();
    static size_t WriteFileCallback(void* ptr, size_t size, size_t count, void* file);
    static size_t ReadFileCallback(void* ptr, size_t size, size_t count, void* file);
    static size_t WriteMemoryCallback(void* ptr, size_t size, size_t count, void* memory);
    static size_t ReadMemoryCallback(void* ptr, size_t size, size_t count, void* upload);
    static size_t BlackholeCallback(void* ptr, size_t size, size_t count, void* data);
    static size_t WriteHeaderCallback(void* ptr, size_t size, size_t count, void* replies);
    static int WriteVerboseCallback(CURL* handle, curl_infotype type, char* data, size_t size,
                                    void* output);

    // For a data callback: true when the job is paused, and the transfer
    // then noted as held, so the progress callback lets it go on once the
    // job is resumed. The callback returns libcurl's pause value.
    static bool HoldIfPaused(const ftpWorkerMsg* job);

protected:
    CURL* Curl();
    ftpWorkerMsg* Job() const { return m_job; }
    FtpCurlInfo* Connection() const { return m_curl; }
    FtpFile& LocalFile() { return m_localFile; }
    // The text a failed transfer leaves in the job, read by GetFeedback.
    char* ErrorBuffer() { return m_errorBuffer; }
    void SetCurlResult(int code) { m_curlResult = code; }
    // Fails the command with a text of its own, which the job carries from
    // its final notice on instead of the generic one.
    void FailWithOwnText(const wxString& text);
    ReplyMap& Replies() { return m_replies; }
    // Ends the job failed unless its worker queues it again for a fresh
    // connection; a cancelled job keeps its state.
    void FailJob();
    // Ends the job with a final state unless it was cancelled meanwhile.
    void FinishJob(StateType state);
    void ClearQuoteList();
    curl_slist* QuoteList() const { return m_quoteList; }
    // A web server runs no server commands: the job fails before any
    // request (true) over HTTP(S).
    bool RefuseOverHttp();
    // A refused server command: its reply "[code] text" becomes the job's
    // result text, logged with the replies.
    void KeepServerRefusal(int result);
    // Lists the job's folder into its result text when its client asked for
    // a fresh listing after the change.
    void RefreshListingIfAsked();
    // Runs the quote list after a name listing of the job's folder whose
    // data is dropped (into a fresh memory buffer of the job); the result.
    int PerformAfterNameListing();

private:
    typedef void (ftpWorkerCmdBase::*QuoteOperation)();

    void SetCommonOptions(const std::string& agent);
    bool ApplySwitches(bool insecure);
    void SetSecurityOptions(bool insecure);
    bool SetProtocolOptions();
    bool ResolveSftpTilde();
    void NotifyProgress();
    void LogStatistics();
    void CollectCertificates();
    void FeedbackForCode(int code, const wxString& errorText);
    void FeedbackHiddenFile(int code, const wxString& errorText);
    void RemoveCancelledUpload();
    void FeedbackOtherCode(int code, const wxString& errorText);
    void ResumePausedTransfer();

    curl_slist* m_quoteList = nullptr;
    FtpCurlInfo* m_curl;
    ftpWorkerMsg* m_job = nullptr;
    int m_curlResult = 0;
    bool m_ownFailureText = false;
    wxString m_sftpPath;
    wxString m_homeFolder;
    FtpFile m_localFile;
    bool m_initialised = false;
    bool m_refused = false;
    // Set by AutoExec: this command starts its job rather than checking
    // something inside another command of it.
    bool m_startsJob = false;
    bool m_hasProgressEvent = false;
    std::chrono::steady_clock::time_point m_lastProgressEvent;
    void* m_mustEndData = nullptr;
    ReplyMap m_replies;
    char m_errorBuffer[CURL_ERROR_SIZE];
    QuoteOperation m_quoteOperation = nullptr;
    cbMustEnd m_mustEnd = nullptr;
    std::string m_agent;
};

#endif
