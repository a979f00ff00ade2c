#ifndef GF_FTPWORKER_FTPWORKERCMDBASEHTTP_H
#define GF_FTPWORKER_FTPWORKERCMDBASEHTTP_H

#include <string>

#include "FtpPartFile.h"
#include "HttpReplyHeaders.h"
#include "ftpWorkerCmdBase.h"

// The base of the HTTP commands: the reply headers of the transfer, a
// write function that stores a reply announced as an attachment at the
// job's local path and any other reply in the job's memory buffer, and the
// turn of an HTTP error status into a failed transfer.
class ftpWorkerCmdBaseHttp : public ftpWorkerCmdBase
{
public:
    explicit ftpWorkerCmdBaseHttp(FtpCurlInfo* curl);
    ~ftpWorkerCmdBaseHttp() override;

    static size_t WriteHttpHeaderCallback(void* data, size_t size, size_t count, void* headers);
    static size_t AttachmentWrite(void* data, size_t size, size_t count, void* command);
    void HttpHeaderLogDump();
    int GetHttpAuthType() const { return m_authType; }
    const HttpReplyHeaders& GetReplyHeaders() const { return m_headers; }

    // Whether the reply announces an attachment.
    bool IsAttachment() const;
    // The file name a Content-Disposition value gives; "" for none.
    static std::string AttachmentFileName(const std::string& disposition);
    // The standard reason phrase of an HTTP status (HTTP/2 sends none).
    static std::string StandardReason(long status);

protected:
    HttpReplyHeaders& ReplyHeaders() { return m_headers; }
    // Collects the reply headers of the next transfer.
    void CollectReplyHeaders();
    // The reply body into a fresh memory buffer of the job, its headers
    // into the command.
    void CollectReplyInMemory();
    // The base preparation of an upload to the job's folder URL and file
    // name, whose reply is collected in memory.
    bool PrepareUpload();
    // Authentication as the command asks for it (none in this program).
    void ApplyHttpAuthType();
    // A transfer that libcurl ended well but whose reply has an error
    // status becomes libcurl's HTTP error (22), with the status and its
    // reason as the server's reply and the error body dropped.
    int FailOnHttpError(int result);
    // The attachment went to a temporary file beside the local path: put
    // it in place, or remove it when the transfer failed.
    bool FinishAttachment(bool succeeded);
    // Runs the prepared upload of a body of length bytes; its result as
    // FailOnHttpError gives it. A body below 1 MiB goes without asking the
    // server first ("Expect: 100-continue"): that costs a round trip per
    // file, more than sending a small body the server may still refuse.
    int PerformUpload(curl_off_t length);
    // The job's speed and size from libcurl's upload counters, then the
    // base feedback.
    bool UploadFeedback();
    // The outcome of a transfer whose reply body is the job's new result
    // text: the text on success, none on failure (room for the error text).
    bool TakeReplyText(int result);

private:
    bool OpenAttachment();

    HttpReplyHeaders m_headers;
    int m_authType = 0;
    FtpPartFile m_attachment;
};

#endif
