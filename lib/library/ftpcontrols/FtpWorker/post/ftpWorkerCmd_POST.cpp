/*
 * Sends the job's fields as a form POST and sorts the reply by two questions: is it an attachment,
 * and does the job have a local path. Exec encodes the fields, picks the write callback from the
 * path alone, as the reply headers are not known yet, and settles the destination after the
 * transfer. A plain reply becomes the result text, an attachment without a path is taken from
 * memory, and one with a path goes to a file while its headers become JSON.
 */
#include "ftpWorkerCmd_POST.h"

#include <cstring>
#include <memory>
#include <sstream>

#include <json/value.h>
#include <json/writer.h>

#include "CPostParametersList.h"
#include "FtpCurlInfo.h"
#include "FtpLog.h"
#include "FtpTextBytes.h"
#include "MemoryClass.h"
#include "ftpWorkerMsg.h"

namespace
{
const char kDisposition[] = "Content-Disposition";

// Server bytes as valid UTF-8 for JSON (ISO-8859-1 where they are not UTF-8).
std::string AsUtf8(const std::string& bytes)
{
    return Utf8Bytes(TextFromBytes(bytes));
}

// Text from curl_easy_escape must be released with curl_free, which this deleter does on every way
// out.
struct CurlFree
{
    void operator()(char* text) const { curl_free(text); }
};
}

ftpWorkerCmdPost::ftpWorkerCmdPost(FtpCurlInfo* curl) : ftpWorkerCmdBaseHttp(curl)
{
}

ftpWorkerCmdPost::~ftpWorkerCmdPost()
{
    CleanUp();
}

std::string ftpWorkerCmdPost::MakeParameterList()
{
    std::string body;
    const CPostParametersList* fields = Job()->m_postFields;
    if (fields == nullptr)
        return body;
    for (const auto& field : fields->GetParamList())
    {
        // The "=" of the first pair already fills the body, so each later pair gets its separator
        // even after an empty name.
        if (!body.empty())
            body += '&';
        body += Utf8Bytes(field.second.GetParameterName());
        body += '=';
        const char* value = field.second.GetParameterValue();
        // Escaping turns "a b&c" into "a%20b%26c", so a value cannot start a new pair. If it
        // fails, the pair stays as "name=".
        const std::unique_ptr<char, CurlFree> escaped(
            curl_easy_escape(Curl(), value, static_cast<int>(std::strlen(value))));
        if (escaped)
            body += escaped.get();
    }
    return body;
}

bool ftpWorkerCmdPost::Exec()
{
    if (!ftpWorkerCmdBase::Exec())
        return false;
    ftpWorkerMsg* job = Job();
    // Only a null list is refused; a list without fields goes out as a POST with an empty body.
    if (job->m_postFields == nullptr)
    {
        FTP_LOG(TS_ERROR, wxS("POST job %u has no fields: nothing is sent."), JobNumber(job));
        SetCurlResult(-1);
        return false;
    }
    CURL* handle = Curl();
    const wxString url = BuildUrl(job->getRemoteUrl());
    // libcurl does not copy the CURLOPT_POSTFIELDS data, so the body is a member and must stay
    // unchanged until Perform returns.
    m_body = MakeParameterList();
    curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(m_body.size()));
    curl_easy_setopt(handle, CURLOPT_POSTFIELDS, m_body.c_str());
    curl_easy_setopt(handle, CURLOPT_URL, url.utf8_str().data());
    CollectReplyHeaders();
    ApplyHttpAuthType();
    job->m_resultText.clear();
    job->m_memory.reset(new MemoryClass(job));
    job->m_startTime = wxDateTime::UNow();
    if (job->m_localPath.empty())
    {
        curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &ftpWorkerCmdBase::WriteMemoryCallback);
        curl_easy_setopt(handle, CURLOPT_WRITEDATA, job->m_memory.get());
    }
    else
    {
        curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &ftpWorkerCmdBaseHttp::AttachmentWrite);
        curl_easy_setopt(handle, CURLOPT_WRITEDATA, static_cast<ftpWorkerCmdBaseHttp*>(this));
        // Set ahead of the reply and taken back below when the reply is no attachment.
        job->addOptions(OF_ATTACHMENT);
    }
    int result = Connection()->Perform();
    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    job->m_httpStatus = status;
    const bool toFile = result == CURLE_OK && IsAttachment() && !job->m_localPath.empty();
    // FinishAttachment stands on the left so that it runs after failed transfers too; its own
    // failure becomes a write error only where a file was due.
    if (!FinishAttachment(toFile) && toFile)
        result = CURLE_WRITE_ERROR;
    SetCurlResult(result);
    if (result != CURLE_OK)
    {
        FTP_LOG(TS_WARNING, wxS("Curl returned error code %d for job %u."), result, JobNumber(job));
        HttpHeaderLogDump();
        return false;
    }
    if (!IsAttachment())
    {
        job->clearOptions(OF_ATTACHMENT);
        job->m_memory->GetBuffer(&job->m_resultText);
    }
    else if (job->m_localPath.empty())
    {
        TakeReplyInMemory();
    }
    else
    {
        TakeAttachment();
    }
    return true;
}

void ftpWorkerCmdPost::TakeReplyInMemory()
{
    ftpWorkerMsg* job = Job();
    job->addOptions(OF_REPLY_IN_MEMORY);
    // With OF_KEEP_BUFFER the bytes stay in m_memory and the result text stays empty; otherwise
    // the text is filled from the buffer.
    if (job->hasOption(OF_KEEP_BUFFER))
    {
        job->setSize(static_cast<double>(job->m_memory->GetSize()));
    }
    else
    {
        job->m_memory->GetBuffer(&job->m_resultText);
        job->setSize(static_cast<double>(job->m_resultText.length()));
    }
    job->m_fileName = TextFromBytes(AttachmentFileName(GetReplyHeaders().Get(kDisposition)));
}

void ftpWorkerCmdPost::TakeAttachment()
{
    ftpWorkerMsg* job = Job();
    job->m_resultText = wxString::FromUTF8(HeadersAsJson());
    const std::string disposition = GetReplyHeaders().Get(kDisposition);
    // Only a named file gives the job a file name; one it had stays.
    if (job->m_fileName.empty() && disposition.find("filename=\"") != std::string::npos)
        job->m_fileName = TextFromBytes(AttachmentFileName(disposition));
}

// Gives one line such as {"headers":{"Content-Type":"text/plain"}}; without headers the inner
// object is empty but still there.
std::string ftpWorkerCmdPost::HeadersAsJson() const
{
    Json::Value root(Json::objectValue);
    Json::Value& headers = root["headers"] = Json::Value(Json::objectValue);
    for (const auto& header : GetReplyHeaders().All())
        headers[AsUtf8(header.first)] = AsUtf8(header.second);
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    builder["emitUTF8"] = true;
    return Json::writeString(builder, root);
}
