// One transfer through the engine's commands, for bench/transfer_vs_curl:
//   transfer_vs_curl_driver get|put ftp|ftpes|sftp|http NAME LOCAL_PATH
// reads the folder URL (with its login) from standard input, so no
// password shows on a command line. HTTP uploads run the engine's PUT
// command (job type 9); everything else the download (type 0) and upload
// (type 9) commands. Prints "ok calls=N" (libcurl's progress calls) or
// "failed code=C text" and exits 0 or 1.
#include <clocale>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>

#include <curl/curl.h>
#include <wx/init.h>

#include "TraceSystem.h"

#include "FtpCurlInfo.h"
#include "ftpWorkerCmd_GET.h"
#include "ftpWorkerCmd_HTTPPUT.h"
#include "ftpWorkerCmd_PUT.h"
#include "ftpWorkerMsg.h"

namespace
{

unsigned long g_progressCalls = 0;

// Counts libcurl's progress calls on the way to the command's own.
template <class Command>
class Counted : public Command
{
public:
    using Command::Command;

    void BuildQuoteCommand() override
    {
        Command::BuildQuoteCommand();
        CountProgress();
    }

    void BuildQuoteCommandSFTP() override
    {
        Command::BuildQuoteCommandSFTP();
        CountProgress();
    }

private:
    void CountProgress()
    {
        curl_easy_setopt(this->Curl(), CURLOPT_XFERINFODATA, static_cast<ftpWorkerCmdBase*>(this));
        curl_easy_setopt(this->Curl(), CURLOPT_XFERINFOFUNCTION, &Counted::Progress);
    }

    static int Progress(void* command, curl_off_t dltotal, curl_off_t dlnow, curl_off_t ultotal,
                        curl_off_t ulnow)
    {
        ++g_progressCalls;
        return ftpWorkerCmdBase::ProgressCallback(command, dltotal, dlnow, ultotal, ulnow);
    }
};

// A client that listens, as the application's does.
void Notice(size_t, void*)
{
}

bool ProtocolOf(const std::string& name, EFtpWorkerProtocols* protocol)
{
    const struct
    {
        const char* name;
        EFtpWorkerProtocols protocol;
    } rows[] = {{"ftp", PR_FTP}, {"ftpes", PR_FTPS_EXPLICIT_TLS}, {"sftp", PR_SFTP}, {"http", PR_HTTP}};
    for (const auto& row : rows)
    {
        if (name == row.name)
        {
            *protocol = row.protocol;
            return true;
        }
    }
    return false;
}

int Usage()
{
    std::fprintf(stderr, "usage: transfer_vs_curl_driver get|put ftp|ftpes|sftp|http NAME LOCAL_PATH"
                         " < folder-url\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    std::setlocale(LC_ALL, "C.UTF-8");
    EFtpWorkerProtocols protocol = PR_FTP;
    const std::string direction = argc == 5 ? argv[1] : "";
    if ((direction != "get" && direction != "put") || !ProtocolOf(argv[2], &protocol))
        return Usage();
    std::string folderUrl;
    if (!std::getline(std::cin, folderUrl) || folderUrl.empty())
        return Usage();
    curl_global_init(CURL_GLOBAL_DEFAULT);
    int status = 1;
    {
        wxInitializer wx;
        // Lines go nowhere, as in a run whose log is not verbose.
        TraceSystem::GetInstance()->Init(false, nullptr, wxS("GFBENCH"), wxString(), true, false,
                                         false, false);
        ftpWorkerMsg job(1, nullptr, OF_PASSIVE);
        job.m_protocol = protocol;
        job.m_jobType = direction == "get" ? JT_GET : JT_PUT;
        job.setRemoteUrl(wxString::FromUTF8(folderUrl));
        job.m_fileName = wxString::FromUTF8(argv[3]);
        job.m_localPath = wxString::FromUTF8(argv[4]);
        job.setCallback(&Notice, nullptr);
        FtpCurlInfo curl(nullptr);
        std::unique_ptr<ftpWorkerCmdBase> command;
        if (direction == "get")
            command.reset(new Counted<ftpWorkerCmdGet>(&curl));
        else if (protocol == PR_HTTP)
            command.reset(new Counted<ftpWorkerCmdHttpPut>(&curl));
        else
            command.reset(new Counted<ftpWorkerCmdPut>(&curl));
        if (command->AutoExec(&job, nullptr, nullptr, std::string()))
        {
            std::printf("ok calls=%lu\n", g_progressCalls);
            status = 0;
        }
        else
        {
            std::printf("failed code=%d %s\n", job.m_curlResult,
                        static_cast<const char*>(job.m_resultText.utf8_str()));
        }
        command.reset();
        TraceSystem::ReleaseInstance();
    }
    curl_global_cleanup();
    return status;
}
