// Connects to a Korvo service, then sends COUNT user-information requests,
// each from the job-status callback of the previous reply, with the trace log
// kept in LOG as the application keeps its own. Prints one JSON line:
// {"seconds": wall time of the COUNT requests, "jobs": COUNT, "pauses": ...}.
// Usage: korvo_requests_driver BASE USER PASSWORD COUNT LOG
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <curl/curl.h>
#include <wx/init.h>

#include "FtpWorkerEngine.h"
#include "Harrowline.h"
#include "KorvoBenchRun.h"

namespace
{
// A run of COUNT requests.
struct Run : KorvoBenchRun
{
    Harrowline* client = nullptr;
    int left = 0;
};

void OnResult(HRL_RESULTCODE code, unsigned long, const wxString& text, void* data)
{
    if (code == HRL_RC_ERROR || code == HRL_RC_BAD_REPLY || code == HRL_RC_TIMEOUT
        || code == HRL_RC_UNHANDLED)
    {
        std::fprintf(stderr, "result %d: %s\n", static_cast<int>(code), text.utf8_str().data());
        static_cast<Run*>(data)->Finish(true);
    }
}

// The next request goes out from the reply of the previous one.
void OnJobStatus(int state, unsigned long, const wxString&, void* data)
{
    Run* run = static_cast<Run*>(data);
    if (state != HRL_READY)
        return;
    if (--run->left == 0)
    {
        run->Finish(false);
        return;
    }
    if (run->client->GetAccountInfo(0) < 0)
        run->Finish(true);
}
}

int main(int argc, char** argv)
{
    if (argc != 6)
    {
        std::fprintf(stderr, "usage: %s BASE USER PASSWORD COUNT LOG\n", argv[0]);
        return 2;
    }
    std::setlocale(LC_ALL, "C.UTF-8");
    curl_global_init(CURL_GLOBAL_DEFAULT);
    int status = 1;
    {
        wxInitializer wx;
        const KorvoBenchTraceLog trace(argv[5]);
        // Ended in reverse: the engine's workers first, then the client they
        // report to.
        Run run;
        Harrowline client;
        FtpWorkerEngine engine(1);
        run.pausedSeconds = [&engine]() { return engine.GetPausedSeconds(); };
        run.client = &client;
        run.left = std::atoi(argv[4]);
        client.SetFtpWorker(&engine, wxS("GF"));
        client.SetCallbacks(&KorvoBenchRun::OnConnect, &OnResult, &OnResult, &run, &OnResult, &OnJobStatus);
        HRLConfig config;
        config.jsonResult = true;
        config.selfCleanUp = false;
        client.Config(config);
        client.Connect(wxString::FromUTF8(argv[1]), wxString::FromUTF8(argv[2]),
                       wxString::FromUTF8(argv[3]), wxS("basic"), 0);
        if (run.WaitReady() && run.left > 0)
        {
            run.Begin();
            if (client.GetAccountInfo(0) >= 0)
                run.WaitDone(std::chrono::seconds(600));
        }
        if (run.done && run.failures == 0)
        {
            std::printf("{\"seconds\": %.6f, \"jobs\": %s, \"pauses\": %.6f}\n", run.Seconds(), argv[4],
                        run.Paused());
            status = 0;
        }
        client.ClearFtpWorker();
    }
    curl_global_cleanup();
    return status;
}
