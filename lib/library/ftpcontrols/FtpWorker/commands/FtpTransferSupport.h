#ifndef GF_FTPWORKER_FTPTRANSFERSUPPORT_H
#define GF_FTPWORKER_FTPTRANSFERSUPPORT_H

#include <curl/curl.h>
#include <wx/string.h>

#include "ftpWorkerCmdBase.h"

class ftpWorkerMsg;

// What the file transfer commands share.
class FtpTransferSupport
{
public:
    FtpTransferSupport() = delete;

    // The remote path of the download: the job's remote URL, joined with
    // its file name when it has one.
    static wxString SourceText(const ftpWorkerMsg& job);
    // A web server's error status ends the transfer before any of its body
    // is kept (with FailOnErrorStatus set); libcurl's HTTP error then gets
    // the status and its reason as the server's reply, as the HTTP GET
    // reports it.
    static void FailOnErrorStatus(CURL* handle, EFtpWorkerProtocols protocol);
    static void TakeErrorStatus(CURL* handle, int result, ftpWorkerCmdBase::ReplyMap* replies,
                                char* errorBuffer);
    // libcurl's download speed and size into the job.
    static void TakeNumbers(CURL* handle, ftpWorkerMsg* job);
    // libcurl's upload speed and size into the job.
    static void TakeUploadNumbers(CURL* handle, ftpWorkerMsg* job);
    // False for a name that would end a server command early (CR, LF or
    // NUL): the job then fails before any request.
    static bool IsSendableName(const wxString& name);
};

#endif
