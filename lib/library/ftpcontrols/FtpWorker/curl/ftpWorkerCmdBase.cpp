#include "ftpWorkerCmdBase.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/stdpaths.h>

#include "CAutoTransferModeManager.h"
#include "FtpCurlInfo.h"
#include "FtpLog.h"
#include "FtpTextBytes.h"
#include "FtpWorkerEngine.h"
#include "FtpWorkerThread.h"
#include "MemoryClass.h"
#include "VerboseOutput.h"
#include "ftpWorkerCmd_DELE.h"
#include "ftpWorkerCmd_INFO.h"
#include "ftpWorkerCmd_RDIR.h"
#include "ftpWorkerMsg.h"

namespace
{
const char kDefaultAgent[] = "Quillfern-Agent/1.0";
const long kServerResponseTimeout = 60;
const long kMaxRedirects = 50;
// libcurl reads at most this much per receive call and hands it to the
// write callback in one piece: fewer calls per byte than its default of
// 16 KiB, which costs a large download a third more time. 100 KiB rather
// than 128: with 128 an HTTP download took a fifth more CPU, and FTP, FTPS
// and SFTP downloads were no faster.
const long kReceiveBufferSize = 100 * 1024;
// Sending keeps libcurl's own buffer (64 KiB). With 256 KiB an upload took
// fewer calls, but a large FTP upload to a local server took a quarter
// longer from start to end, over TLS and HTTP it gained nothing, and over
// SFTP libssh2 spent twice the CPU.

bool IsHttp(EFtpWorkerProtocols protocol)
{
    return protocol == PR_HTTP || protocol == PR_HTTPS;
}

// The certificate bundle beside the program (a link to the system's
// bundle in a normal installation). The program does not move: found once,
// not for every request.
wxString CaBundlePath()
{
    static const wxString bundle = []()
    {
        wxFileName path(wxStandardPaths::Get().GetExecutablePath());
        path.SetFullName(wxS("cacert.pem"));
        return path.GetFullPath();
    }();
    return bundle;
}

// The bundle's path once it has been found; nullptr while it is missing.
// Found once for all jobs: the file beside the program stays. A missing one
// is looked for again on each request, so a bundle put there later is used.
const char* FoundCaBundle()
{
    static const std::string path = CaBundlePath().utf8_string();
    static std::atomic<bool> found{false};
    if (!found.load(std::memory_order_relaxed) && wxFileName::FileExists(CaBundlePath()))
        found.store(true, std::memory_order_relaxed);
    return found.load(std::memory_order_relaxed) ? path.c_str() : nullptr;
}

// Asked on every web request: compared in place, no lowered copy of the URL.
bool IsHttpsUrl(const wxString& url)
{
    static const char kScheme[] = "https://";
    const size_t length = sizeof kScheme - 1;
    if (url.length() < length)
        return false;
    for (size_t i = 0; i < length; ++i)
    {
        if (wxTolower(url[i]) != static_cast<wxUniChar>(kScheme[i]))
            return false;
    }
    return true;
}

double Seconds(curl_off_t microseconds)
{
    return static_cast<double>(microseconds) / 1e6;
}

curl_off_t TimeInfo(CURL* handle, CURLINFO info)
{
    curl_off_t value = 0;
    curl_easy_getinfo(handle, info, &value);
    return value;
}

// "257 "/home/user" is current directory." -> "home/user". Without
// quotes, the text between the first and the last "/".
wxString HomeFolderFromReply(const std::string& reply)
{
    std::string folder;
    const size_t open = reply.find('"');
    const size_t close = open == std::string::npos ? open : reply.find('"', open + 1);
    if (close != std::string::npos)
    {
        folder = reply.substr(open + 1, close - open - 1);
    }
    else
    {
        const size_t first = reply.find('/');
        const size_t last = reply.rfind('/');
        if (first == std::string::npos || last <= first)
            return wxString();
        folder = reply.substr(first + 1, last - first - 1);
    }
    const size_t begin = folder.find_first_not_of('/');
    if (begin == std::string::npos)
        return wxString();
    const size_t end = folder.find_last_not_of('/');
    return TextFromBytes(folder.substr(begin, end - begin + 1));
}

bool HoldsLineBreakOrZero(const wxString& text)
{
    for (const wxUniChar c : text)
    {
        if (c == wxS('\r') || c == wxS('\n') || c == 0)
            return true;
    }
    return false;
}
}

ftpWorkerCmdBase::ftpWorkerCmdBase(FtpCurlInfo* curl) : m_curl(curl)
{
    m_errorBuffer[0] = '\0';
}

ftpWorkerCmdBase::~ftpWorkerCmdBase()
{
    CleanUp();
}

CURL* ftpWorkerCmdBase::Curl()
{
    return m_curl->GetCurl();
}

bool ftpWorkerCmdBase::AutoExec(ftpWorkerMsg* job, cbMustEnd fn, void* data, const std::string& agent)
{
    m_startsJob = true;
    if (!Init(job, fn, data, agent))
        return false;
    const bool result = Exec();
    // The thread is stopping: the job keeps the state it has.
    if (MustEnd())
        return false;
    GetFeedback();
    CleanUp();
    return result;
}

bool ftpWorkerCmdBase::Init(ftpWorkerMsg* job, cbMustEnd fn, void* data, const std::string& agent)
{
    m_mustEnd = fn;
    m_mustEndData = data;
    m_agent = agent;
    m_curl->Reset();
    m_curl->GetCurl();
    if (job != nullptr)
        m_job = job;
    if (m_job == nullptr)
    {
        FTP_LOG_TEXT(TS_ERROR, wxS("A transfer command was started without a job."));
        return false;
    }
    SetCommonOptions(agent);
    // A job cancelled or ended since the worker took it is not run, nor one
    // paused before its command started. A paused job's check inside its
    // running command goes on: failing it would end the job.
    if (job != nullptr && !job->setStateIfActive(ST_STARTED)
        && (m_startsJob || job->getState() != ST_PAUSED))
    {
        FTP_LOG(TS_MESSAGE, wxS("Job %u is not run: its state is %d."), JobNumber(job),
                static_cast<int>(job->getState()));
        m_refused = true;
        return false;
    }
    bool insecure = m_job->hasOption(OF_INSECURE_SSL);
    if (!m_job->m_commandSwitches.empty())
        insecure = ApplySwitches(insecure);
    CURL* handle = Curl();
    curl_easy_setopt(handle, CURLOPT_FTP_USE_EPSV, 0L);
    SetSecurityOptions(insecure);
    if (!SetProtocolOptions())
        return false;
    curl_easy_setopt(handle, CURLOPT_PROXY, m_job->m_proxy.utf8_str().data());
    if (m_job->hasOption(OF_PASSIVE))
        curl_easy_setopt(handle, CURLOPT_FTPPORT, static_cast<const char*>(nullptr));
    else
        curl_easy_setopt(handle, CURLOPT_FTPPORT, "-");
    m_initialised = true;
    curl_easy_setopt(handle, CURLOPT_VERBOSE, 0L);
    return true;
}

void ftpWorkerCmdBase::SetCommonOptions(const std::string& agent)
{
    CURL* handle = Curl();
    curl_easy_setopt(handle, CURLOPT_USERAGENT, agent.empty() ? kDefaultAgent : agent.c_str());
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, m_errorBuffer);
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(handle, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_SINGLECWD));
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &ftpWorkerCmdBase::ProgressCallback);
    curl_easy_setopt(handle, CURLOPT_SERVER_RESPONSE_TIMEOUT, kServerResponseTimeout);
    curl_easy_setopt(handle, CURLOPT_BUFFERSIZE, kReceiveBufferSize);
    m_quoteOperation = &ftpWorkerCmdBase::BuildQuoteCommand;
}

bool ftpWorkerCmdBase::ApplySwitches(bool insecure)
{
    CURL* handle = Curl();
    SetCmd(m_job->m_commandSwitches);
    long auth = CURLAUTH_ANY;
    if (HasSwitch(wxS("--digest")))
        auth = CURLAUTH_DIGEST;
    else if (HasSwitch(wxS("--basic")))
        auth = CURLAUTH_BASIC;
    curl_easy_setopt(handle, CURLOPT_HTTPAUTH, auth);
    if (HasSwitch(wxS("--head")))
        curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    if (HasSwitch(wxS("--insecure")))
        insecure = true;
    if (HasSwitch(wxS("--ignore-content-length")))
        curl_easy_setopt(handle, CURLOPT_IGNORE_CONTENT_LENGTH, 1L);
    return insecure;
}

void ftpWorkerCmdBase::SetSecurityOptions(bool insecure)
{
    CURL* handle = Curl();
    if (insecure)
    {
        // The user's own choice for this server: no check of the peer at
        // all, its name included.
        curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 0L);
        curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 0L);
        return;
    }
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    // Protocol 5 names plain and secured web servers alike (the URL's
    // scheme decides): an https URL is checked against the bundle too.
    if (m_job->m_protocol == PR_FTP
        || (m_job->m_protocol == PR_HTTP && !IsHttpsUrl(m_job->getRemoteUrl())))
        return;
    const char* const bundle = FoundCaBundle();
    if (bundle == nullptr)
    {
        FTP_LOG(TS_ERROR, wxS("CA Certificate bundle not found at: %s"), CaBundlePath());
        return;
    }
    curl_easy_setopt(handle, CURLOPT_CAINFO, bundle);
}

bool ftpWorkerCmdBase::SetProtocolOptions()
{
    CURL* handle = Curl();
    switch (m_job->m_protocol)
    {
    case PR_SFTP:
        curl_easy_setopt(handle, CURLOPT_SSH_AUTH_TYPES, static_cast<long>(CURLSSH_AUTH_ANY));
        curl_easy_setopt(handle, CURLOPT_CERTINFO, 1L);
        m_quoteOperation = &ftpWorkerCmdBase::BuildQuoteCommandSFTP;
        return ResolveSftpTilde();
    case PR_FTPS_IMPLICIT:
        // The "ftps" scheme of the URL asks for implicit encryption.
        return true;
    case PR_FTPS_EXPLICIT_SSL:
    case PR_FTPS_EXPLICIT_TLS:
        curl_easy_setopt(handle, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
        curl_easy_setopt(handle, CURLOPT_FTPSSLAUTH,
                         static_cast<long>(m_job->m_protocol == PR_FTPS_EXPLICIT_SSL ? CURLFTPAUTH_SSL
                                                                                     : CURLFTPAUTH_TLS));
        curl_easy_setopt(handle, CURLOPT_CERTINFO, 1L);
        return true;
    case PR_HTTP:
    case PR_HTTPS:
        curl_easy_setopt(handle, CURLOPT_MAXREDIRS, kMaxRedirects);
        return true;
    case PR_FTP:
    case PR_KORVO:
        return true;
    }
    return true;
}

bool ftpWorkerCmdBase::ResolveSftpTilde()
{
    // The folder as the URL names it; quote texts take it unencoded.
    m_sftpPath = UrlPath(m_job->getRemoteUrl());
    if (m_sftpPath.empty())
        m_sftpPath = wxS("/");
    if (m_sftpPath.find(wxS('~')) == wxString::npos)
        return true;
    m_homeFolder = GetPwdTilde();
    if (m_curlResult != 0)
    {
        FailJob();
        return false;
    }
    if (!m_homeFolder.empty())
        m_sftpPath.Replace(wxS("~"), m_homeFolder);
    return true;
}

bool ftpWorkerCmdBase::Exec()
{
    if (m_curl->IsReset())
    {
        // Another command on this handle reset it: set the common options
        // again for the job already bound.
        if (!Init(nullptr, m_mustEnd, m_mustEndData, m_agent))
            return false;
    }
    CURL* handle = Curl();
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &ftpWorkerCmdBase::WriteHeaderCallback);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, &m_replies);
    // Text mode converts line ends on the way: right for FTP's ASCII type,
    // corruption for HTTP, whose bodies are bytes.
    const bool text = GetTransferMode() == TT_ASCII && !IsHttp(m_job->m_protocol);
    curl_easy_setopt(handle, CURLOPT_TRANSFERTEXT, text ? 1L : 0L);
    m_replies.clear();
    m_ownFailureText = false;
    if (m_quoteOperation != nullptr)
    {
        ClearQuoteList();
        (this->*m_quoteOperation)();
    }
    // A quote text that would have split into two server commands.
    return m_curlResult != -1;
}

void ftpWorkerCmdBase::BuildQuoteCommandSFTP()
{
    BuildQuoteCommand();
}

void ftpWorkerCmdBase::BuildQuoteCommand()
{
}

void ftpWorkerCmdBase::ClearQuoteList()
{
    curl_slist_free_all(m_quoteList);
    m_quoteList = nullptr;
}

bool ftpWorkerCmdBase::AddQuote(const wxString& text)
{
    if (HoldsLineBreakOrZero(text))
    {
        FTP_LOG(TS_ERROR, wxS("Job %u: a server command holds a line break and is not sent."),
                m_job != nullptr ? JobNumber(m_job) : 0u);
        m_curlResult = -1;
        return false;
    }
    curl_slist* grown = curl_slist_append(m_quoteList, text.utf8_str().data());
    if (grown == nullptr)
    {
        m_curlResult = -1;
        return false;
    }
    m_quoteList = grown;
    return true;
}

bool ftpWorkerCmdBase::AddSftpQuote(const wxString& verb, std::initializer_list<wxString> paths)
{
    wxString text = verb;
    for (const wxString& path : paths)
    {
        wxString quoted;
        if (!QuoteSftpPath(path, &quoted))
            return AddQuote(path);  // refused there, with its log line
        text << wxS(' ') << quoted;
    }
    return AddQuote(text);
}

bool ftpWorkerCmdBase::RefuseOverHttp()
{
    if (!IsHttp(m_job->m_protocol))
        return false;
    FTP_LOG(TS_ERROR, wxS("Job %u: job type %d cannot run over HTTP."), JobNumber(m_job),
            static_cast<int>(m_job->m_jobType));
    m_job->m_resultText =
        wxGetTranslation(wxS("A web server cannot delete, rename or change remote files and folders."));
    m_curlResult = CURLE_UNSUPPORTED_PROTOCOL;
    return true;
}

void ftpWorkerCmdBase::KeepServerRefusal(int result)
{
    GetFtpErrorCodeFromHeaders(&m_job->m_resultText);
    FTP_LOG(TS_WARNING, wxS("Curl error %d for job %u: %s."), result, JobNumber(m_job),
            m_job->m_resultText);
    HeaderLogDump();
}

void ftpWorkerCmdBase::RefreshListingIfAsked()
{
    // Asked for by the option alone: clients that listen through the job
    // callback have no event handler, and they read the listing too.
    if (m_job->hasOption(OF_REFRESH_LISTING))
        GetDirListing(nullptr, wxString());
}

int ftpWorkerCmdBase::PerformAfterNameListing()
{
    CURL* handle = Curl();
    curl_easy_setopt(handle, CURLOPT_POSTQUOTE, m_quoteList);
    curl_easy_setopt(handle, CURLOPT_URL, BuildUrl(m_job->getRemoteUrl()).utf8_str().data());
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &ftpWorkerCmdBase::BlackholeCallback);
    curl_easy_setopt(handle, CURLOPT_DIRLISTONLY, 1L);
    m_job->m_memory.reset(new MemoryClass(m_job));
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, m_job->m_memory.get());
    m_curlResult = m_curl->Perform();
    return m_curlResult;
}

bool ftpWorkerCmdBase::QuoteSftpPath(const wxString& path, wxString* quoted)
{
    if (HoldsLineBreakOrZero(path))
        return false;
    wxString text = path;
    text.Replace(wxS("\\"), wxS("\\\\"));
    text.Replace(wxS("\""), wxS("\\\""));
    *quoted = wxS("\"") + text + wxS("\"");
    return true;
}

void ftpWorkerCmdBase::CleanUp()
{
    m_curl->Reset();
    m_replies.clear();
    m_localFile.Close();
    ClearQuoteList();
}

bool ftpWorkerCmdBase::MustEnd() const
{
    if (m_mustEndData == nullptr || m_mustEnd == nullptr)
        return false;
    return m_mustEnd(m_mustEndData);
}

ETransferType ftpWorkerCmdBase::GetTransferMode()
{
    const int type = m_job->m_jobType;
    const bool upload = type == JT_PUT || type == JT_PUTBUF;
    const bool download = type >= JT_GET && type <= JT_GETBUF3;
    if (!upload && !download)
        return TT_ASCII;
    if (m_job->m_transferMode == TT_AUTO)
    {
        // Job URLs name folders: a download whose URL names none is named
        // by the job's file name.
        wxString name = upload ? wxString() : m_job->getRemoteUrl().AfterLast(wxS('/'));
        if (name.empty())
            name = m_job->m_fileName;
        m_job->m_transferMode = !upload && name.empty()
                                    ? TT_BINARY
                                    : CAutoTransferModeManager::GetInstance()->GetTransferMode(name, false);
        FTP_LOG(TS_MESSAGE,
                upload ? wxS("Switched transfer mode from AUTO to %d for job %u")
                       : wxS("Switch transfer mode from AUTO to %d for job %u"),
                static_cast<int>(m_job->m_transferMode), JobNumber(m_job));
    }
    return m_job->m_transferMode;
}

bool ftpWorkerCmdBase::GetDirListing(wxString* out, const wxString& filter, bool* readAsUtf8)
{
    if (!m_initialised)
        return false;
    // Destroying the listing resets the handle; the next Exec of this
    // command sets the common options again.
    ftpWorkerCmdRdir listing(m_curl);
    if (!listing.Init(m_job, nullptr, nullptr, std::string()))
        return false;
    listing.SetOutputBuffer(out);
    listing.SetFileNameFilter(filter);
    const bool listed = listing.Exec();
    if (listed && readAsUtf8 != nullptr)
        *readAsUtf8 = listing.ReadAsUtf8();
    return listed;
}

int ftpWorkerCmdBase::RemoteFileInfo(bool update)
{
    // Destroying the information command resets the handle; the next Exec
    // of this command sets the common options again.
    ftpWorkerCmdInfo info(m_curl);
    if (!info.Init(m_job, m_mustEnd, m_mustEndData, std::string()))
        return ftpWorkerCmdInfo::kUnknown;
    return info.GetInfo(update, nullptr, nullptr);
}

size_t ftpWorkerCmdBase::WriteHeaderCallback(void* ptr, size_t size, size_t count, void* replies)
{
    const size_t n = size * count;
    if (n <= 4)
        return n;
    const char* line = static_cast<const char*>(ptr);
    // The code and the separator after it start the line; continuation
    // lines carry none and are kept whole under 0.
    int code = 0;
    size_t digits = 0;
    for (; digits < 3 && line[digits] >= '0' && line[digits] <= '9'; ++digits)
        code = code * 10 + (line[digits] - '0');
    const size_t skip = digits == 0 ? 0 : 4;
    (*static_cast<ReplyMap*>(replies))[code] += TextFromBytes(line + skip, n - skip);
    return n;
}

int ftpWorkerCmdBase::GetFtpErrorCodeFromHeaders(wxString* text)
{
    for (auto& reply : m_replies)
    {
        if (reply.first < 400)
            continue;
        reply.second.Trim(true);
        if (text != nullptr)
            *text = wxString::Format(wxS("[%d] %s"), reply.first, reply.second);
        return reply.first;
    }
    return -1;
}

void ftpWorkerCmdBase::HeaderLogDump()
{
    if (m_replies.empty())
    {
        FTP_LOG_TEXT(TS_WARNING, wxS("No FTP headers in buffer."));
        return;
    }
    wxString dump = wxS("\n");
    for (auto& reply : m_replies)
    {
        reply.second.Replace(wxS("\r\n"), wxS(" "));
        dump << reply.first << wxS("  ") << reply.second << wxS("\n");
    }
    FTP_LOG_TEXT(TS_MESSAGE, dump);
}

wxString ftpWorkerCmdBase::GetPwdTilde()
{
    AddQuote(wxS("pwd"));
    const wxString remote = m_job->getRemoteUrl();
    const wxString url = BuildUrl(remote.substr(0, remote.find(wxS('~'))) + wxS("~"));
    if (m_curl->IsReset())
        Init(nullptr, m_mustEnd, m_mustEndData, m_agent);
    CURL* handle = Curl();
    VerboseOutput output;
    output.search = "PWD";
    curl_easy_setopt(handle, CURLOPT_URL, url.utf8_str().data());
    curl_easy_setopt(handle, CURLOPT_QUOTE, m_quoteList);
    curl_easy_setopt(handle, CURLOPT_NOBODY, 1L);
    curl_easy_setopt(handle, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(handle, CURLOPT_DEBUGFUNCTION, &ftpWorkerCmdBase::WriteVerboseCallback);
    curl_easy_setopt(handle, CURLOPT_DEBUGDATA, &output);
    m_curlResult = m_curl->Perform();
    wxString home;
    if (m_curlResult == 0)
    {
        if (output.captured.empty())
            FTP_LOG_TEXT(TS_WARNING,
                         wxS("Could not find path associated with '~', some SFTP commands may not work."));
        else
            home = HomeFolderFromReply(output.captured);
    }
    else
    {
        FTP_LOG(TS_WARNING, wxS("Curl error %d for job %u: %s."), m_curlResult, JobNumber(m_job),
                m_job->m_resultText);
        m_job->m_curlResult = m_curlResult;
        m_job->m_resultText = TextFromBytes(m_errorBuffer, strnlen(m_errorBuffer, CURL_ERROR_SIZE));
    }
    ClearQuoteList();
    curl_easy_setopt(handle, CURLOPT_QUOTE, static_cast<curl_slist*>(nullptr));
    curl_easy_setopt(handle, CURLOPT_NOBODY, 0L);
    curl_easy_setopt(handle, CURLOPT_DEBUGFUNCTION, static_cast<curl_debug_callback>(nullptr));
    curl_easy_setopt(handle, CURLOPT_DEBUGDATA, static_cast<void*>(nullptr));
    return home;
}

int ftpWorkerCmdBase::WriteVerboseCallback(CURL* /*handle*/, curl_infotype /*type*/, char* data,
                                           size_t size, void* output)
{
    VerboseOutput* out = static_cast<VerboseOutput*>(output);
    if (out->found)
    {
        out->found = false;
        out->captured.assign(data, size);
        return 0;
    }
    if (out->search.empty() || size == 0)
        return 0;
    const char* end = data + size;
    out->found = std::search(static_cast<const char*>(data), end, out->search.cbegin(),
                             out->search.cend()) != end;
    return 0;
}

void ftpWorkerCmdBase::FailWithOwnText(const wxString& text)
{
    m_job->m_resultText = text;
    m_ownFailureText = true;
    m_curlResult = -1;
}

bool ftpWorkerCmdBase::GetFeedback()
{
    if (MustEnd())
        return false;
    m_job->m_curlResult = m_curlResult;
    const wxDateTime start = m_job->m_startTime;
    if (start.IsValid() && start.GetValue() != 0)
        m_job->setElapsed((wxDateTime::UNow() - start).GetMilliseconds());
    CollectCertificates();
    const wxString errorText =
        TextFromBytes(m_errorBuffer, strnlen(m_errorBuffer, CURL_ERROR_SIZE));
    FeedbackForCode(m_curlResult, errorText);
    return true;
}

void ftpWorkerCmdBase::CollectCertificates()
{
    curl_certinfo* info = nullptr;
    if (curl_easy_getinfo(Curl(), CURLINFO_CERTINFO, &info) != CURLE_OK || info == nullptr
        || info->num_of_certs <= 0)
        return;
    FTP_LOG(TS_VERBOSE, wxS("Security Certificates found: %d"), info->num_of_certs);
    for (int i = 0; i < info->num_of_certs; ++i)
    {
        for (const curl_slist* line = info->certinfo[i]; line != nullptr; line = line->next)
            m_job->m_certInfo << wxString::FromUTF8(line->data) << wxS("\t");
    }
}

void ftpWorkerCmdBase::FeedbackForCode(int code, const wxString& errorText)
{
    switch (code)
    {
    case CURLE_OK:
        LogStatistics();
        FinishJob(ST_DONE);
        return;
    case CURLE_PEER_FAILED_VERIFICATION:
        m_job->m_resultText = FtpWorkerEngine::ErrorMessage(code);
        FailJob();
        return;
    case CURLE_ABORTED_BY_CALLBACK:
        FTP_LOG_TEXT(TS_MESSAGE, wxS("Aborted by callback"));
        // Cancelled (the client was told already), or failed by the command
        // itself with its own text.
        if (m_job->getState() == ST_KILLED)
            RemoveCancelledUpload();
        if (m_job->getState() == ST_KILLED || m_job->getState() == ST_ERROR)
            return;
        // Not a cancel: an upload's local source could not be read; any
        // other command keeps the reason it gave.
        if (m_job->m_jobType == JT_PUT || m_job->m_jobType == JT_PUTBUF)
            m_job->m_resultText = FtpWorkerEngine::ErrorMessage(CURLE_READ_ERROR);
        else if (m_job->m_resultText.empty())
            m_job->m_resultText = FtpWorkerEngine::ErrorMessage(code);
        FailJob();
        return;
    case -1:
        if (!m_ownFailureText)
            m_job->m_resultText = wxGetTranslation(
                wxS("Internal error, failed to convert the data to a format that the server is able ")
                    wxS("to process. May be the file or text contains unexpected characters."));
        FailJob();
        return;
    case CURLE_REMOTE_FILE_NOT_FOUND:
        FeedbackHiddenFile(code, errorText);
        return;
    default:
        FeedbackOtherCode(code, errorText);
        return;
    }
}

void ftpWorkerCmdBase::RemoveCancelledUpload()
{
    const int type = m_job->m_jobType;
    if ((type != JT_PUT && type != JT_PUTBUF) || IsHttp(m_job->m_protocol))
        return;
    // What the cancelled upload left on the server, deleted by a silent
    // copy of the job on this handle.
    ftpWorkerMsg copy(m_job);
    copy.silence();
    copy.storeState(ST_QUEUED);
    copy.m_jobType = JT_DELE;
    if (m_curl->GetUseTempFile(m_job->m_protocol))
        copy.m_fileName = wxS(".#qf#") + m_job->m_fileName;
    ftpWorkerCmdDele dele(m_curl);
    if (dele.Init(&copy, nullptr, nullptr, std::string()))
        dele.Exec();
}

void ftpWorkerCmdBase::FeedbackHiddenFile(int code, const wxString& errorText)
{
    const auto refused = m_replies.find(550);
    if (m_job->hasOption(OF_SHOW_HIDDEN) && refused != m_replies.end()
        && refused->second.find(wxS("-a")) != wxString::npos)
    {
        m_job->m_resultText =
            wxGetTranslation(wxS("Server does not recognize the command to list hidden files. Retry ")
                                 wxS("the command without the option to include hidden files."));
        FeedbackOtherCode(code, errorText);
        return;
    }
    if (m_job->getRemoteUrl().AfterLast(wxS('/')).StartsWith(wxS(".")))
    {
        FTP_LOG(TS_WARNING,
                wxS("FTP transfer failed for job %d with code %d, may be the server does not allow ")
                    wxS("downloads of hidden files."),
                AsInt(m_job->m_jobNumber), code);
        m_job->m_resultText = FtpWorkerEngine::ErrorMessage(code);
        FinishJob(ST_SKIPPED);
        return;
    }
    FeedbackOtherCode(code, errorText);
}

void ftpWorkerCmdBase::FeedbackOtherCode(int code, const wxString& errorText)
{
    FTP_LOG(TS_ERROR, wxS("Transfer failed for job %d on url %s with code %d - \"%s\""),
            AsInt(m_job->m_jobNumber), GetEffectiveCurlUrl(), code, errorText);
    if (m_job->m_resultText.empty() || m_job->m_jobType == JT_PUTBUF)
    {
        wxString text = FtpWorkerEngine::ErrorMessage(code);
        if (!errorText.empty())
            text << wxString::Format(wxGetTranslation(wxS(" Additional information: %s.")), errorText);
        wxString reply;
        if (GetFtpErrorCodeFromHeaders(&reply) != -1)
            text << wxString::Format(wxGetTranslation(wxS("\n Server has replied: %s.")), reply);
        m_job->m_resultText = text;
    }
    FailJob();
}

void ftpWorkerCmdBase::LogStatistics()
{
    CURL* handle = Curl();
    FTP_LOG(TS_MESSAGE,
            wxS("Job %d statistics: dns %.3fs, connect %.3fs, pre_transfer %.3fs, start_transfer ")
                wxS("%.3fs, total %.3fs, bytes %f"),
            AsInt(m_job->m_jobNumber), Seconds(TimeInfo(handle, CURLINFO_NAMELOOKUP_TIME_T)),
            Seconds(TimeInfo(handle, CURLINFO_CONNECT_TIME_T)),
            Seconds(TimeInfo(handle, CURLINFO_PRETRANSFER_TIME_T)),
            Seconds(TimeInfo(handle, CURLINFO_STARTTRANSFER_TIME_T)),
            Seconds(TimeInfo(handle, CURLINFO_TOTAL_TIME_T)), m_job->getBytesTotal());
}

void ftpWorkerCmdBase::FinishJob(StateType state)
{
    m_job->setStateUnlessKilled(state);
}

void ftpWorkerCmdBase::FailJob()
{
    // The worker may queue the job again for a fresh connection; it then
    // belongs to the queue and is left alone.
    if (m_mustEnd == &FtpWorkerThread::MustEndCallBack
        && FtpWorkerThread::RetryAfterConnectionError(m_mustEndData))
        return;
    FinishJob(ST_ERROR);
}
