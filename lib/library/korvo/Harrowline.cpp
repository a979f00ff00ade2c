// The client core: construction, configuration, sending requests, request
// addresses and the permission rule.
#include "Harrowline.h"

#include <wx/intl.h>

#include "CPostParametersList.h"
#include "FtpLog.h"
#include "FtpTextBytes.h"
#include "FtpWorkerEngine.h"
#include "HRLMsgFactory.h"
#include "HRLRespHandler.h"
#include "HRLRespHandler_Connect.h"
#include "HRLRespHandler_CreateAccount.h"
#include "HRLRespHandler_UserInfo.h"
#include "HRLRespHandler_AfterUpload.h"
#include "HRLRespHandler_Transaction.h"
#include "HRLRespHandler_TransactionClose.h"
#include "HRLRespHandler_Upload.h"
#include "LogRedaction.h"
#include "NotUtf8Name.h"
#include "ftpWorkerCmdBase.h"
#include "ftpWorkerMsg.h"

namespace
{
const wxString kSchemeEnd = wxS("://");

// The mutex is recursive because locked methods call others that lock again, as UrlAppendScript
// does with ScriptUrl; a plain mutex would deadlock there.
typedef std::lock_guard<std::recursive_mutex> Guard;

// The id must match an entry exactly, upper and lower case included. A match lifts the path rules
// of OperationIsAllowed.
bool IsPrivilegedApplication(const wxString& id)
{
    static const wxChar* const kIds[] = {wxS("ZORVIK"), wxS("KAVET"), wxS("MOLTUN"),
                                         wxS("ORBELINE"), wxS("TESSAROK"), wxS("PALIDRON")};
    for (const wxChar* known : kIds)
    {
        if (id == known)
            return true;
    }
    return false;
}

// Gives 0 to 15 for a hex digit of either case and -1 for anything else, which PercentDecode uses
// as its test for a valid sequence.
int HexValue(wxUniChar c)
{
    if (c >= '0' && c <= '9')
        return static_cast<int>(c.GetValue() - '0');
    if (c >= 'A' && c <= 'F')
        return static_cast<int>(c.GetValue() - 'A' + 10);
    if (c >= 'a' && c <= 'f')
        return static_cast<int>(c.GetValue() - 'a' + 10);
    return -1;
}

// "%XX" sequences of a path turned back into bytes, read as UTF-8 (or
// ISO-8859-1 where they are not).
wxString PercentDecode(const wxString& path)
{
    std::string bytes;
    const std::string utf8 = Utf8Bytes(path);
    for (size_t i = 0; i < utf8.size(); ++i)
    {
        // Only a "%" followed by two hex digits is decoded: "%41" gives 4 * 16 + 1 = 65, the
        // letter A. A cut-off "%4" or a "%zz" is copied as it stands.
        if (utf8[i] == '%' && i + 2 < utf8.size() && HexValue(utf8[i + 1]) >= 0
            && HexValue(utf8[i + 2]) >= 0)
        {
            bytes += static_cast<char>(HexValue(utf8[i + 1]) * 16 + HexValue(utf8[i + 2]));
            // Steps over both digits, so decoded output is not read again: "%2541" becomes "%41",
            // not "A".
            i += 2;
        }
        else
        {
            bytes += utf8[i];
        }
    }
    return TextFromBytes(bytes);
}

bool HoldsQueryOrControl(const wxString& text)
{
    for (const wxUniChar c : text)
    {
        if (c == wxS('?') || c < 0x20 || c == 0x7F)
            return true;
    }
    return false;
}
}

// The handlers are created once and live as long as the client. The dispatch table holds plain
// pointers to them, so it can be filled only after they exist and must not outlive them.
Harrowline::Harrowline()
    : m_userInfo(new HRLRespHandler_UserInfo),
      m_connect(new HRLRespHandler_Connect),
      m_createAccount(new HRLRespHandler_CreateAccount),
      m_dummy(new HRLRespHandler_Dummy),
      m_transaction(new HRLRespHandler_Transaction),
      m_upload(new HRLRespHandler_Upload),
      m_afterUpload(new HRLRespHandler_AfterUpload),
      m_transactionClose(new HRLRespHandler_TransactionClose)
{
    m_actionMap[100] = "index.json";
    FillDispatchTable();
}

// The order matters: requests are cancelled first, then the engine is taken out of the client
// under the lock, then its jobs are detached, and only then is an owned engine deleted. A borrowed
// engine is detached but left to its owner.
Harrowline::~Harrowline()
{
    // Requests still in flight are cancelled (and so silenced).
    AbortFurtherProcessing();
    FtpWorkerEngine* engine = nullptr;
    bool owned = false;
    {
        Guard lock(m_lock);
        engine = m_engine;
        // From here GetFtpWorker returns null and SendRequest refuses with HRL_ERR_NOT_CONNECTED.
        m_engine = nullptr;
        owned = m_ownsEngine;
    }
    // Every job that could still call back (the close queued after a
    // refusal, a reply being handled now) lets go of the client before its
    // memory goes; the client's lock is not held meanwhile.
    if (engine != nullptr)
        engine->DetachCallbacks(this);
    // An engine of our own joins its workers here.
    if (owned)
        delete engine;
}

// Maps a client state and a reply's message id to the handler in charge. These assignments replace
// whole rows, so they must run before the two calls at the end, of which FillSyncDispatchRows adds
// single entries to rows already set, such as 400100 beside 200100 for HRL_CLOSING.
void Harrowline::FillDispatchTable()
{
    m_dispatch[HRL_CONNECTING] = {{100100, m_connect.get()},
                                  {100101, m_userInfo.get()},
                                  {500100, m_createAccount.get()}};
    // A connect asked for while another was under way is answered once the
    // first has connected (see HRLRespHandler_Connect).
    m_dispatch[HRL_CONNECTED] = {{100100, m_connect.get()}, {100101, m_userInfo.get()}};
    m_dispatch[HRL_READY] = {{100100, m_connect.get()}, {100101, m_userInfo.get()}};
    m_dispatch[HRL_CLOSING] = {{200100, m_dummy.get()}};
    FillFileDispatch();
    FillSyncDispatchRows();
}

// The same id can have another handler in another state: 200100 goes to the transaction handler
// while manifests or uploads run, but to the dummy once the client is closing.
void Harrowline::FillSyncDispatchRows()
{
    m_dispatch[HRL_CONNECTED][400100] = m_transactionClose.get();
    m_dispatch[HRL_READY][200100] = m_transaction.get();
    m_dispatch[HRL_MANIFEST_SENT][200100] = m_transaction.get();
    m_dispatch[HRL_MANIFEST_SENT][400100] = m_transactionClose.get();
    m_dispatch[HRL_UPLOADING][200100] = m_transaction.get();
    m_dispatch[HRL_UPLOADING][300100] = m_upload.get();
    m_dispatch[HRL_UPLOADING][300200] = m_afterUpload.get();
    m_dispatch[HRL_UPLOADING][400100] = m_transactionClose.get();
    m_dispatch[HRL_CLOSING][400100] = m_transactionClose.get();
}

void Harrowline::Config(const HRLConfig& config)
{
    Guard lock(m_lock);
    m_config = config;
}

HRLConfig Harrowline::GetConfig() const
{
    Guard lock(m_lock);
    return m_config;
}

// The first engine stays: a later call does not replace it until ClearFtpWorker has let it go. The
// application id, in contrast, is taken over on every call.
void Harrowline::SetFtpWorker(FtpWorkerEngine* engine, const wxString& applicationId)
{
    Guard lock(m_lock);
    if (m_engine == nullptr)
        m_engine = engine;
    m_applicationId = applicationId;
}

// Does nothing for an engine the client owns; that one stays until the destructor. A borrowed
// engine is removed under the lock but detached outside it, because a running notice that is
// waited for may itself need the lock.
void Harrowline::ClearFtpWorker()
{
    FtpWorkerEngine* engine = nullptr;
    {
        Guard lock(m_lock);
        if (m_ownsEngine)
            return;
        engine = m_engine;
        m_engine = nullptr;
    }
    // The engine may go after this returns: the client's jobs are cancelled
    // and silenced in it, a notice running now is awaited.
    if (engine != nullptr)
        engine->DetachCallbacks(this);
}

// Replaces the whole set under one lock, so GetCallbacks cannot return a function of one set with
// the user data of another. Passing null clears that callback.
void Harrowline::SetCallbacks(HRLResultCB connect, HRLResultCB transaction, HRLResultCB finished,
                              void* userData, HRLResultCB output, HRLJobStatusCB jobStatus)
{
    Guard lock(m_lock);
    m_callbacks.connect = connect;
    m_callbacks.transaction = transaction;
    m_callbacks.finished = finished;
    m_callbacks.userData = userData;
    m_callbacks.output = output;
    m_callbacks.jobStatus = jobStatus;
}

// Returns a copy, so that a callback can be called without holding the client's lock.
Harrowline::Callbacks Harrowline::GetCallbacks() const
{
    Guard lock(m_lock);
    return m_callbacks;
}

HRL_CLIENT_STATE Harrowline::GetState() const
{
    Guard lock(m_lock);
    return m_state;
}

wxString Harrowline::GetUserid() const
{
    Guard lock(m_lock);
    return m_user;
}

wxString Harrowline::GetPassword() const
{
    Guard lock(m_lock);
    return m_password;
}

wxString Harrowline::GetCurlSwitches() const
{
    Guard lock(m_lock);
    return m_switches;
}

FtpWorkerEngine* Harrowline::GetFtpWorker() const
{
    Guard lock(m_lock);
    return m_engine;
}

// The lock covers only reading the pointer. The factory stays owned by the client, so the result
// must not be deleted.
HRLMsgFactory* Harrowline::GetMsgFactory() const
{
    Guard lock(m_lock);
    return m_factory.get();
}

SSyncData Harrowline::GetSyncData() const
{
    Guard lock(m_lock);
    return m_syncData;
}

SProgressData Harrowline::GetProgressData() const
{
    Guard lock(m_lock);
    return m_progress;
}

wxString Harrowline::GetRequestAddress() const
{
    Guard lock(m_lock);
    return m_requestAddress;
}

// The caller holds m_lock. The switch names each state and has no default, so that a compiler can
// warn when a new state is not sorted in here.
bool Harrowline::IsConnectedLocked() const
{
    switch (m_state)
    {
    case HRL_CONNECTED:
    case HRL_READY:
    case HRL_DOWNLOADING:
    case HRL_MANIFEST_SENT:
    case HRL_CLOSING:
        return true;
    case HRL_DISCONNECTED:
    case HRL_CONNECTING:
    case HRL_UPLOADING:
        return false;
    }
    return false;
}

bool Harrowline::IsConnected() const
{
    Guard lock(m_lock);
    return IsConnectedLocked();
}

// The caller holds m_lock. While a connect is under way, only DISCONNECTED, CONNECTING and
// CONNECTED are accepted: a READY (3) that arrives during CONNECTING (1) is dropped without
// notice, so callers must not assume that the state was taken.
void Harrowline::SetStateLocked(HRL_CLIENT_STATE state)
{
    if (m_state == HRL_CONNECTING && state > HRL_CONNECTED)
        return;
    m_state = state;
}

void Harrowline::SetState(HRL_CLIENT_STATE state)
{
    Guard lock(m_lock);
    SetStateLocked(state);
}

// Covers the negative codes of HRL_RESULTCODE. Zero, the callback codes and unknown numbers get
// the general text.
wxString Harrowline::GetErrorText(int code)
{
    const wxChar* text = nullptr;
    switch (code)
    {
    case HRL_ERR_NO_CALLBACKS:
        text = wxS("Callback functions have not been set, call SetCallbacks() first.");
        break;
    case HRL_ERR_BUSY:
        text = wxS("Can't connect when a transaction is in progress.");
        break;
    case HRL_ERR_EMPTY_URL:
        text = wxS("Can't connect when the url is empty.");
        break;
    case HRL_ERR_EMPTY_MESSAGE:
        text = wxS("Can't send an empty message to a server.");
        break;
    case HRL_ERR_NO_ACTION_URL:
        text = wxS("The list of action urls doesn't contain an entry for the message id to send.");
        break;
    case HRL_ERR_NO_FACTORY:
        text = wxS("No instance of internal object MessageFactory available.");
        break;
    case HRL_ERR_NO_ACCOUNT_ID:
        text = wxS("Account ID is not set.");
        break;
    case HRL_ERR_UNKNOWN_ACCOUNT:
        text = wxS("Account ID is not found in the list of valid account ID that the server sent us.");
        break;
    case HRL_ERR_TRANSACTION_RUNNING:
        text = wxS("Can't start new transaction when previous transaction is in progress.");
        break;
    case HRL_ERR_NOT_CONNECTED:
        text = wxS("Action can not complete because there is no connection established.");
        break;
    case HRL_ERR_NO_VALID_ACCOUNT:
        text = wxS("Action can't complete because there is no valid account id selected.");
        break;
    case HRL_ERR_NO_FILES:
        text = wxS("No files selected for a sync operation.");
        break;
    case HRL_ERR_NO_MANIFEST_REPLY:
        text = wxS("No response recieved from the server on a file or folder download manifest request.");
        break;
    case HRL_ERR_NOT_ALLOWED:
        text = wxS("Korvo doesn't allow the requested operation on the file or folder you have selected.");
        break;
    case HRL_ERR_SUSPENDED:
        text = wxS("The selected account has \"Suspended\" status.");
        break;
    case HRL_ERR_NAME_NOT_UTF8:
        text = wxS("A file or folder name is not UTF-8: it cannot be sent.");
        break;
    default:
        text = wxS("No error description available.");
        break;
    }
    // The English text is the key of the translation lookup, so changing a wording above also
    // loses its translation until the catalog follows.
    return wxGetTranslation(text);
}

// Names the suspended site or the unsendable file when the client has noted one. With nothing
// noted, and for all other codes, the fixed text of GetErrorText is used.
wxString Harrowline::DescribeError(int code) const
{
    if (code == HRL_ERR_SUSPENDED)
    {
        Guard lock(m_lock);
        if (!m_suspendedSite.empty())
            return wxString::Format(wxGetTranslation(wxS("The Korvo site \"%s\" is suspended: nothing can be published to it.")),
                                    wxString::FromUTF8(m_suspendedSite));
    }
    if (code == HRL_ERR_NAME_NOT_UTF8)
    {
        Guard lock(m_lock);
        if (!m_notUtf8Name.empty())
            return NotUtf8Name::CannotSendText(m_notUtf8Name);
    }
    return GetErrorText(code);
}

// Works on a copy of the callbacks, so this method does not itself hold the lock during the call.
// Without a connect callback the notice is dropped.
void Harrowline::CallConnectCB(HRL_RESULTCODE code, unsigned long job, const wxString& text)
{
    const Callbacks callbacks = GetCallbacks();
    if (callbacks.connect != nullptr)
        callbacks.connect(code, job, text, callbacks.userData);
}

// Builds the HTTP POST job, but does not queue it. The JSON text travels in the form field
// "message", and the client is set as the job's callback target, which is why the client must
// detach its jobs before it goes.
ftpWorkerMsg* Harrowline::NewRequestJob(FtpWorkerEngine* engine, const std::string& text,
                                        const wxString& url, int requestId, long taskId,
                                        const wxString& localPath, ConfirmType confirm,
                                        FtpOptionFlags options, const wxString& jobName)
{
    Guard lock(m_lock);
    int flags = options;
    // Only the get-file request (700000) is affected by selfCleanUp: with it off, the job is kept
    // for the caller to clean up.
    if (requestId == 700000 && !m_config.selfCleanUp)
        flags |= OF_KEEP_JOB;
    ftpWorkerMsg* job = new ftpWorkerMsg(engine->GetNewJobNumber(), nullptr,
                                         static_cast<FtpOptionFlags>(flags));
    job->m_jobType = JT_POST;
    job->m_protocol = PR_HTTP;
    job->setRemoteUrl(url);
    job->m_commandSwitches = m_switches;
    job->setCallback(&Harrowline::OnFtpFeedbackCB, this);
    job->m_clientSubId = taskId;
    job->m_postFields = new CPostParametersList;
    job->m_postFields->AddParameter(wxS("message"), text);
    job->m_localPath = localPath;
    job->m_fileName = jobName;
    job->m_proxy.clear();
    job->m_serverId = m_config.serverId;
    // CF_NONE means the caller made no choice. With no local path there is no file to confirm, so
    // it becomes CF_NO_CHECK; any other value is passed on unchanged.
    if (confirm == CF_NONE)
        job->setConfirm(localPath.empty() ? CF_NO_CHECK : CF_NONE);
    else
        job->setConfirm(confirm);
    return job;
}

long Harrowline::SendMsgBuffer(const std::string& text, int requestId, HRL_CLIENT_STATE newState,
                               long taskId, const wxString& localPath, ConfirmType confirm,
                               FtpOptionFlags options, const wxString& jobName)
{
    return SendRequest(text, requestId, newState, taskId, localPath, confirm, options, nullptr,
                       false, jobName);
}

// Checks, builds and queues one request. Returns the job number, which may be 0, or a negative
// HRL_ERR code; callers must therefore test for below zero. A newState of HRL_DISCONNECTED means
// that the state is left alone, and an empty address means the client's own request address.
long Harrowline::SendRequest(const std::string& text, int requestId, HRL_CLIENT_STATE newState,
                             long taskId, const wxString& localPath, ConfirmType confirm,
                             FtpOptionFlags options, const std::function<void(long number)>& entered,
                             bool ignoreReply, const wxString& jobName, const wxString& address)
{
    FtpWorkerEngine* engine = nullptr;
    wxString url;
    // The refusal is only noted under the lock and reported after it is released, so a callback
    // does not run inside this scope. The first failing check decides: with both address and text
    // empty, the result is HRL_ERR_EMPTY_URL.
    int refusal = 0;
    {
        Guard lock(m_lock);
        const wxString& base = address.empty() ? m_requestAddress : address;
        if (base.empty())
            refusal = HRL_ERR_EMPTY_URL;
        else if (text.empty())
            refusal = HRL_ERR_EMPTY_MESSAGE;
        else if (requestId != 0 && m_actionMap.count(requestId) == 0)
            refusal = HRL_ERR_NO_ACTION_URL;
        else if (m_engine == nullptr)
            refusal = HRL_ERR_NOT_CONNECTED;
        engine = m_engine;
        if (refusal == 0)
            url = ScriptUrl(base, requestId);
    }
    switch (refusal)
    {
    case 0:
        break;
    case HRL_ERR_EMPTY_URL:
        // The callback receives HRL_ERR_NOT_CONNECTED, while the caller gets HRL_ERR_EMPTY_URL.
        CallConnectCB(static_cast<HRL_RESULTCODE>(HRL_ERR_NOT_CONNECTED), 0,
                      wxGetTranslation(wxS("Not Connected, invalid URL.")));
        return refusal;
    case HRL_ERR_EMPTY_MESSAGE:
        CallConnectCB(HRL_RC_BAD_REPLY, 0, wxGetTranslation(wxS("No message buffer.")));
        return refusal;
    case HRL_ERR_NO_ACTION_URL:
        CallConnectCB(HRL_RC_BAD_REPLY, 0,
                      wxString::Format(wxGetTranslation(wxS("No url for message id %u in action-map.")),
                                       static_cast<unsigned>(requestId)));
        return refusal;
    // Reached when there is no engine: the caller learns it from the return value alone, with no
    // callback.
    default:
        return refusal;
    }

    ftpWorkerMsg* job =
        NewRequestJob(engine, text, url, requestId, taskId, localPath, confirm, options, jobName);
    long sent = -1;
    // The block below runs once the job is queued but while its reply is still held at the gate.
    // State, request text and ignore mark are thus in place before the reply can be handled.
    QueueGated(engine, job,
               [&](size_t queued, bool queuedSeen)
               {
                   const unsigned long number = static_cast<unsigned long>(queued);
                   sent = static_cast<long>(number);
                   // The trace gets masked copies of address and text. The text stored in m_sent
                   // stays as sent, because handlers read it back through GetSendMsg.
                   CallOutputCB(HRL_RC_REQUEST_TRACE, number,
                                MaskedUrl(url) + wxString::Format(wxS("\n[%lu] "), number)
                                    + wxString::FromUTF8(MaskPasswords(text)));
                   {
                       Guard lock(m_lock);
                       if (newState != HRL_DISCONNECTED)
                           SetStateLocked(newState);
                       // A job aborted since its queued report is not entered again.
                       if (!queuedSeen || m_sent.count(number) != 0)
                           m_sent[number] = text;
                       if (ignoreReply)
                           m_ignore.push_back(number);
                   }
                   if (entered)
                       entered(sent);
               });
    return sent;
}

// Queues a job and runs entered before the job's reply may pass. The entry in m_sending is the
// gate: it is set before AddJob, since a fast reply could otherwise arrive before the sender has
// recorded the job, and erased when the function is left.
size_t Harrowline::QueueGated(FtpWorkerEngine* engine, ftpWorkerMsg* job,
                              const std::function<void(size_t number, bool queuedSeen)>& entered)
{
    {
        Guard lock(m_lock);
        // The job's address serves only as a key from here on, and its number is copied while the
        // job is surely still alive.
        m_sending[job] = SendingEntry{job->m_jobNumber, false};
    }
    // Whatever happens below, a reply waiting at the gate is let through.
    struct GateRelease
    {
        Harrowline* client;
        const ftpWorkerMsg* job;
        ~GateRelease()
        {
            Guard lock(client->m_lock);
            client->m_sending.erase(job);
            // Wakes all waiting threads, as they may be waiting for different jobs.
            client->m_sendDone.notify_all();
        }
    };
    // The engine owns the job from here; its record is not read again, it
    // may be cancelled and freed by another thread at any time.
    engine->AddJob(job, true, false);
    GateRelease release{this, job};
    // Read back from the gate entry, not from the job, and copied, so that entered runs without
    // the lock.
    SendingEntry entry;
    {
        Guard lock(m_lock);
        entry = m_sending[job];
    }
    entered(entry.number, entry.queuedSeen);
    return entry.number;
}

wxString Harrowline::MaskedUrl(const wxString& url) const
{
    // User name and password stand before an "@" in a URL, so one without it has nothing to mask.
    return url.find(wxS('@')) == wxString::npos ? url : ftpWorkerCmdBase::MaskCredentials(url);
}

wxString Harrowline::UrlAppendScript(int requestId)
{
    Guard lock(m_lock);
    return ScriptUrl(m_requestAddress, requestId);
}

// Joins base and path with exactly one slash added where it is missing: a base ending in "/app" or
// "/app/" and the path "index.json" both give "/app/index.json".
wxString Harrowline::ScriptUrl(const wxString& base, int requestId)
{
    Guard lock(m_lock);
    const std::string& path = m_actionMap[requestId];
    wxString url = base;
    if (!url.EndsWith(wxS("/")))
        url << wxS('/');
    url << wxString::FromUTF8(path);
    return url;
}

wxString Harrowline::BuildUrl(const wxString& url, const wxString& path, bool encode) const
{
    // The engine encodes the path of every URL it is given, so it stays
    // plain here; only user name and password are encoded.
    (void)encode;
    const size_t schemeEnd = url.find(kSchemeEnd);
    if (schemeEnd == wxString::npos)
        return wxString();
    wxString user;
    wxString password;
    {
        Guard lock(m_lock);
        user = m_user;
        password = m_password;
    }
    wxString result = url.substr(0, schemeEnd) + kSchemeEnd;
    // A password without a user name is left out altogether.
    if (!user.empty())
    {
        result << ftpWorkerCmdBase::UrlEncodeCredential(user);
        if (!password.empty())
            result << wxS(':') << ftpWorkerCmdBase::UrlEncodeCredential(password);
        result << wxS('@');
    }
    result << url.substr(schemeEnd + kSchemeEnd.length());
    if (!path.empty())
    {
        if (!result.EndsWith(wxS("/")))
            result << wxS('/');
        result << path;
    }
    return result;
}

wxString Harrowline::BuildUrl(int requestId)
{
    wxString service;
    std::string path;
    {
        Guard lock(m_lock);
        service = m_serviceAddress;
        path = m_actionMap[requestId];
    }
    wxString url = BuildUrl(service, wxString(), false);
    if (!url.EndsWith(wxS("/")))
        url << wxS('/');
    url << wxString::FromUTF8(path);
    return url;
}

wxString Harrowline::RequestAddressFrom(const std::string& serverUrl) const
{
    // An address the server gave names its path encoded; the engine
    // encodes it once more, so it is decoded here. A "?" in it would read
    // as a query: no usable address.
    const wxString url = wxString::FromUTF8(serverUrl);
    const size_t schemeEnd = url.find(kSchemeEnd);
    if (schemeEnd == wxString::npos)
        return wxString();
    const size_t slash = url.find(wxS('/'), schemeEnd + kSchemeEnd.length());
    // Only a host is given, so there is no path to decode.
    if (slash == wxString::npos)
        return BuildUrl(url, wxString(), true);
    const wxString path = PercentDecode(url.substr(slash));
    // Checked after decoding, because "%3F" turns into a "?" only then.
    if (HoldsQueryOrControl(path))
        return wxString();
    return BuildUrl(url.substr(0, slash) + path, wxString(), true);
}

void Harrowline::ActionMapAdd(int id, const std::string& path)
{
    Guard lock(m_lock);
    m_actionMap[id] = path;
}

// Afterwards requests are refused with HRL_ERR_NO_ACTION_URL, except those with id 0, until
// ActionMapAdd has named their paths again.
void Harrowline::ActionMapClear()
{
    Guard lock(m_lock);
    m_actionMap.clear();
}

void Harrowline::UrlMapAdd(const std::string& id, const std::string& path)
{
    Guard lock(m_lock);
    m_urlMap[id] = path;
}

void Harrowline::UrlMapClear()
{
    Guard lock(m_lock);
    m_urlMap.clear();
}

bool Harrowline::UrlMapGet(std::string& out) const
{
    Guard lock(m_lock);
    // With no usable connection or no entries, the caller's text stays untouched.
    if (m_state == HRL_DISCONNECTED || m_state == HRL_CONNECTING || m_state == HRL_CLOSING
        || m_urlMap.empty())
        return false;
    out.clear();
    // The value comes before its key: id "a" with path "x" gives "x", tab, "a", tab.
    for (const auto& entry : m_urlMap)
        out += entry.second + "\t" + entry.first + "\t";
    return true;
}

// Takes an id and returns its path. An unknown id and an id stored with an empty path both give an
// empty string.
std::string Harrowline::UrlMapGetKey(const std::string& id) const
{
    Guard lock(m_lock);
    const auto found = m_urlMap.find(id);
    return found == m_urlMap.end() ? std::string() : found->second;
}

// Returns a copy of the request text, which stays valid when the entry goes. An unknown job gives
// an empty string.
std::string Harrowline::GetSendMsg(unsigned long job) const
{
    Guard lock(m_lock);
    const auto found = m_sent.find(job);
    return found == m_sent.end() ? std::string() : found->second;
}

long Harrowline::PassthroughCommand(int requestId, const std::string& text, long taskId)
{
    const long job = SendMsgBuffer(text, requestId, HRL_DISCONNECTED, taskId, wxString(), CF_NONE,
                                   OF_NONE);
    // The engine numbers its jobs from 0: job 0 is a passthrough too.
    if (job >= 0)
    {
        Guard lock(m_lock);
        m_passthrough.push_back(static_cast<unsigned long>(job));
    }
    return job;
}

// Lets the message factory build the text from the account and the extra members, then sends it
// like a ready-made one. A text the factory cannot build is reported as HRL_ERR_EMPTY_MESSAGE, and
// nothing is queued.
long Harrowline::PassthroughCommand(int accountId, int requestId, const std::string& membersJson,
                                    long taskId)
{
    HRLMsgFactory* factory = nullptr;
    {
        Guard lock(m_lock);
        if (!IsConnectedLocked())
            return HRL_ERR_NOT_CONNECTED;
        factory = m_factory.get();
    }
    if (factory == nullptr)
        return HRL_ERR_NO_FACTORY;
    std::string text;
    if (!factory->MakeCommandMsg(accountId, requestId, membersJson, text))
        return HRL_ERR_EMPTY_MESSAGE;
    return PassthroughCommand(requestId, text, taskId);
}

// Decides by the number of slashes in the path. Privileged applications may do everything; the
// account id plays no part.
bool Harrowline::OperationIsAllowed(HRL_PERMISSION permission, int accountId,
                                    const wxString& path) const
{
    (void)accountId;
    {
        Guard lock(m_lock);
        if (IsPrivilegedApplication(m_applicationId))
            return true;
    }
    int slashes = 0;
    for (const wxUniChar c : path)
    {
        // A second slash means the path lies deep enough for every operation: "/a/b" passes at
        // once.
        if (c == wxS('/') && ++slashes == 2)
            return true;
    }
    // A bare name such as "ab" is refused even for reading.
    if (slashes == 0)
        return false;
    switch (permission)
    {
    case HRL_PERM_READ:
        return true;
    case HRL_PERM_MODIFY:
        return false;
    case HRL_PERM_UPLOAD:
        // With a single slash, an upload needs at least three characters and a name after the
        // slash: "a/b" passes, "ab/" does not.
        return path.length() >= 3 && !path.EndsWith(wxS("/"));
    }
    return false;
}
