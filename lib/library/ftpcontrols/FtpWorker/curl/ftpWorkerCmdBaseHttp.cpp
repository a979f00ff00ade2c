/*
 * Gives HTTP transfers their shared steps around libcurl: set up the handle, run it, then judge
 * the reply. Reply headers are collected into the command while the transfer runs, and since they
 * arrive before the body, the write function can choose by them between a file and the job's
 * memory buffer. Afterwards the HTTP status is checked against the same headers, because libcurl
 * by itself reports an error page as a success. The header collection must therefore be set up
 * before the transfer, and an attachment must be finished after it.
 */
#include "ftpWorkerCmdBaseHttp.h"

#include <cstdio>
#include <memory>

#include <wx/filefn.h>
#include <wx/filename.h>

#include "FtpCurlInfo.h"
#include "FtpLog.h"
#include "FtpTextBytes.h"
#include "MemoryClass.h"
#include "ftpWorkerMsg.h"

namespace
{
const char kDisposition[] = "Content-Disposition";
// From this body size on, an upload asks the server before sending it.
const curl_off_t kExpectContinueFrom = 1024 * 1024;

// Lets a unique_ptr own a libcurl list; the call frees the whole chain, not just its first node.
struct HeaderListFree
{
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

struct ReasonRow
{
    long status;
    const char* reason;
};

// Searched from the top by StandardReason, so the order does not matter; a status without a row
// gets an empty reason.
const ReasonRow kReasons[] = {
    {400, "Bad Request"},
    {401, "Unauthorized"},
    {402, "Payment Required"},
    {403, "Forbidden"},
    {404, "Not Found"},
    {405, "Method Not Allowed"},
    {406, "Not Acceptable"},
    {407, "Proxy Authentication Required"},
    {408, "Request Timeout"},
    {409, "Conflict"},
    {410, "Gone"},
    {411, "Length Required"},
    {412, "Precondition Failed"},
    {413, "Content Too Large"},
    {414, "URI Too Long"},
    {415, "Unsupported Media Type"},
    {416, "Range Not Satisfiable"},
    {417, "Expectation Failed"},
    {421, "Misdirected Request"},
    {422, "Unprocessable Content"},
    {423, "Locked"},
    {424, "Failed Dependency"},
    {425, "Too Early"},
    {426, "Upgrade Required"},
    {428, "Precondition Required"},
    {429, "Too Many Requests"},
    {431, "Request Header Fields Too Large"},
    {451, "Unavailable For Legal Reasons"},
    {500, "Internal Server Error"},
    {501, "Not Implemented"},
    {502, "Bad Gateway"},
    {503, "Service Unavailable"},
    {504, "Gateway Timeout"},
    {505, "HTTP Version Not Supported"},
    {506, "Variant Also Negotiates"},
    {507, "Insufficient Storage"},
    {508, "Loop Detected"},
    {511, "Network Authentication Required"},
};

// compare() clips the count to the length of text, so a text shorter than prefix is simply unequal
// and nothing is read past its end.
bool StartsWith(const std::string& text, const char* prefix)
{
    return text.compare(0, std::char_traits<char>::length(prefix), prefix) == 0;
}
}

ftpWorkerCmdBaseHttp::ftpWorkerCmdBaseHttp(FtpCurlInfo* curl) : ftpWorkerCmdBase(curl)
{
}

// Passing false takes the discard path for an attachment still open when the command goes away; if
// none was opened, nothing happens.
ftpWorkerCmdBaseHttp::~ftpWorkerCmdBaseHttp()
{
    FinishAttachment(false);
}

size_t ftpWorkerCmdBaseHttp::WriteHttpHeaderCallback(void* data, size_t size, size_t count,
                                                     void* headers)
{
    const size_t n = size * count;
    static_cast<HttpReplyHeaders*>(headers)->AddLine(static_cast<const char*>(data), n);
    // libcurl takes any other count than the one it delivered as an error and ends the transfer.
    return n;
}

bool ftpWorkerCmdBaseHttp::IsAttachment() const
{
    return StartsWith(m_headers.Get(kDisposition), "attachment");
}

bool ftpWorkerCmdBaseHttp::OpenAttachment()
{
    ftpWorkerMsg* job = Job();
    const wxString folder = wxFileName(job->m_localPath).GetPath();
    // A bare file name has no folder part and needs none made; otherwise missing parent folders
    // are created as well.
    if (!folder.empty() && !wxFileName::DirExists(folder))
        wxFileName::Mkdir(folder, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
    LocalFile().SetJob(job);
    if (m_attachment.Create(job->m_localPath, static_cast<unsigned>(job->m_jobNumber), &LocalFile()))
        return true;
    FTP_LOG_TEXT(TS_ERROR, wxS("Failed to open file for writing attachment."));
    return false;
}

// Success with nothing opened creates the file here without looking at the headers, so pass true
// just for a reply that is an attachment. False comes back when the file could not be created or
// put in place, and also after discarding the file of a failed transfer.
bool ftpWorkerCmdBaseHttp::FinishAttachment(bool succeeded)
{
    const bool opened = !m_attachment.GetPath().empty();
    if (succeeded && !opened && !OpenAttachment())
        return false;  // an empty attachment is an empty file
    if (!succeeded && !opened)
        return true;
    if (succeeded && m_attachment.Commit(&LocalFile()))
        return true;
    if (succeeded)
        FTP_LOG(TS_ERROR, wxS("Failed to move the attachment to %s."), Job()->m_localPath);
    m_attachment.Discard(&LocalFile());
    return false;
}

size_t ftpWorkerCmdBaseHttp::AttachmentWrite(void* data, size_t size, size_t count, void* command)
{
    ftpWorkerCmdBaseHttp* self = static_cast<ftpWorkerCmdBaseHttp*>(command);
    ftpWorkerMsg* job = self->Job();
    // This check must stay ahead of any write: after a pause libcurl delivers the same block
    // again, so bytes stored before it would be stored twice.
    if (HoldIfPaused(job))
        return CURL_WRITEFUNC_PAUSE;
    const size_t n = size * count;
    if (self->IsAttachment())
    {
        // The file is opened by the first block of the body, so a reply without a body never gets
        // here and is left to FinishAttachment.
        if (!self->LocalFile().IsOpened() && !self->OpenAttachment())
            return static_cast<size_t>(-1);
        // A short write, as on a full disk, returns less than n, and libcurl then fails the
        // transfer.
        return std::fwrite(data, 1, n, self->LocalFile().GetFP());
    }
    if (!job->m_memory)
    {
        FTP_LOG_TEXT(TS_ERROR, wxS("Failed to get memory buffer."));
        return static_cast<size_t>(-1);
    }
    return WriteMemoryCallback(data, size, count, job->m_memory.get());
}

void ftpWorkerCmdBaseHttp::HttpHeaderLogDump()
{
    if (m_headers.empty())
    {
        FTP_LOG_TEXT(TS_WARNING, wxS("No HTTP headers in buffer."));
        return;
    }
    wxString dump = wxS("\n");
    for (const auto& header : m_headers.All())
        dump << TextFromBytes(header.first) << wxS("  ") << TextFromBytes(header.second) << wxS("\n");
    FTP_LOG_TEXT(TS_MESSAGE, dump);
}

void ftpWorkerCmdBaseHttp::CollectReplyHeaders()
{
    // Without this a Content-Disposition left from an earlier transfer would make the next reply
    // look like an attachment.
    m_headers.Clear();
    curl_easy_setopt(Curl(), CURLOPT_HEADERFUNCTION, &ftpWorkerCmdBaseHttp::WriteHttpHeaderCallback);
    curl_easy_setopt(Curl(), CURLOPT_HEADERDATA, &m_headers);
}

// Other values, the initial 0 included, leave the handle's setting alone. The casts matter because
// curl_easy_setopt is variadic and reads a long here.
void ftpWorkerCmdBaseHttp::ApplyHttpAuthType()
{
    if (m_authType == 1)
        curl_easy_setopt(Curl(), CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
    else if (m_authType == 2)
        curl_easy_setopt(Curl(), CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_DIGEST));
}

int ftpWorkerCmdBaseHttp::FailOnHttpError(int result)
{
    if (result != CURLE_OK)
        return result;
    // Stays 0 when no status was received, which passes below as no HTTP error.
    long status = 0;
    curl_easy_getinfo(Curl(), CURLINFO_RESPONSE_CODE, &status);
    if (status < 400)
        return result;
    // The collected reason counts only if it came with this very status. A 404 sent without a
    // reason gets "Not Found" from the table.
    std::string reason = m_headers.StatusCode() == status ? m_headers.StatusReason() : std::string();
    if (reason.empty())
        reason = StandardReason(status);
    Replies()[static_cast<int>(status)] = TextFromBytes(reason);
    ErrorBuffer()[0] = '\0';
    if (Job()->m_memory)
        Job()->m_memory->Clear();
    return CURLE_HTTP_RETURNED_ERROR;
}

int ftpWorkerCmdBaseHttp::PerformUpload(curl_off_t length)
{
    CURL* handle = Curl();
    curl_easy_setopt(handle, CURLOPT_INFILESIZE_LARGE, length);
    // An empty "Expect:" takes libcurl's own header out.
    std::unique_ptr<curl_slist, HeaderListFree> headers;
    // At 1,048,575 bytes the header is taken out; at exactly 1,048,576 libcurl's own behaviour
    // stays. libcurl does not copy the list, so it has to live until Perform has returned.
    if (length < kExpectContinueFrom)
    {
        headers.reset(curl_slist_append(nullptr, "Expect:"));
        curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
    }
    const int result = FailOnHttpError(Connection()->Perform());
    // The handle outlives the list: the next command must not find it.
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, static_cast<curl_slist*>(nullptr));
    return result;
}

bool ftpWorkerCmdBaseHttp::UploadFeedback()
{
    // The zeros stand if libcurl cannot give a value. The job is updated before the base feedback,
    // so that one runs with the current numbers.
    curl_off_t speed = 0;
    curl_off_t size = 0;
    curl_easy_getinfo(Curl(), CURLINFO_SPEED_UPLOAD_T, &speed);
    curl_easy_getinfo(Curl(), CURLINFO_SIZE_UPLOAD_T, &size);
    Job()->setSpeedValue(static_cast<double>(speed));
    Job()->setSize(static_cast<double>(size));
    return ftpWorkerCmdBase::GetFeedback();
}

void ftpWorkerCmdBaseHttp::CollectReplyInMemory()
{
    ftpWorkerMsg* job = Job();
    // The job owns the buffer and libcurl gets a bare pointer to it, so m_memory must not be
    // replaced while the transfer runs.
    job->m_memory.reset(new MemoryClass(job));
    curl_easy_setopt(Curl(), CURLOPT_WRITEFUNCTION, &ftpWorkerCmdBase::WriteMemoryCallback);
    curl_easy_setopt(Curl(), CURLOPT_WRITEDATA, job->m_memory.get());
    CollectReplyHeaders();
}

bool ftpWorkerCmdBaseHttp::PrepareUpload()
{
    // When the base preparation refuses, the URL and the upload options are not set. The body
    // length is still open afterwards; PerformUpload sets it.
    if (!ftpWorkerCmdBase::Exec())
        return false;
    SetCurlUrl(Job()->getRemoteUrl(), Job()->m_fileName);
    curl_easy_setopt(Curl(), CURLOPT_UPLOAD, 1L);
    CollectReplyInMemory();
    return true;
}

// Expects CollectReplyInMemory to have run before, since on success the job's buffer is used
// without a null check.
bool ftpWorkerCmdBaseHttp::TakeReplyText(int result)
{
    ftpWorkerMsg* job = Job();
    SetCurlResult(result);
    if (result != CURLE_OK)
    {
        job->m_resultText.clear();
        return false;
    }
    job->m_memory->GetBuffer(&job->m_resultText);
    return true;
}

// For attachment; filename="a.txt" the parameter is found at 12, the name begins at 22 and the
// closing quote is at 27, which gives a.txt. Without that parameter the first quoted text is
// taken, and without a closing quote the rest of the value. A value with no quote comes back
// whole.
std::string ftpWorkerCmdBaseHttp::AttachmentFileName(const std::string& disposition)
{
    static const std::string kParameter = "filename=\"";
    size_t begin = disposition.find(kParameter);
    if (begin != std::string::npos)
        begin += kParameter.size();
    else if ((begin = disposition.find('"')) != std::string::npos)
        ++begin;
    else
        return disposition;
    const size_t end = disposition.find('"', begin);
    return disposition.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
}

std::string ftpWorkerCmdBaseHttp::StandardReason(long status)
{
    for (const ReasonRow& row : kReasons)
    {
        if (row.status == status)
            return row.reason;
    }
    return std::string();
}
