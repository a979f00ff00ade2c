// Connects to a Korvo service and publishes a local folder as the publish
// task does: a kind-3 upload of the folder's full path to TARGET. Prints one
// JSON line: {"seconds": wall time from the start to the acknowledged close,
// "files": the transaction's item count, "pauses": the seconds of it the
// engine's pause after each job took, as the engine counted them}.
// The trace log is written to LOG at the level the program writes its own
// (verbose), so its lines cost what they cost a user's publish.
// Usage: korvo_publish_driver BASE USER PASSWORD FOLDER TARGET LOG
#include <chrono>
#include <clocale>
#include <cstdio>
#include <string>

#include <curl/curl.h>
#include <wx/init.h>

#include "FtpWorkerEngine.h"
#include "Harrowline.h"
#include "KorvoBenchRun.h"

namespace
{
void OnFinished(HRL_RESULTCODE code, unsigned long, const wxString& text, void* data)
{
    if (code != HRL_RC_CLOSED)
        std::fprintf(stderr, "finished %d: %s\n", static_cast<int>(code), text.utf8_str().data());
    static_cast<KorvoBenchRun*>(data)->Finish(code != HRL_RC_CLOSED);
}

void OnOutput(HRL_RESULTCODE code, unsigned long, const wxString& text, void* data)
{
    if (code == HRL_RC_ERROR || code == HRL_RC_BAD_REPLY || code == HRL_RC_UNHANDLED)
    {
        std::fprintf(stderr, "output %d: %s\n", static_cast<int>(code), text.utf8_str().data());
        static_cast<KorvoBenchRun*>(data)->Finish(true);
    }
}

void OnTransaction(HRL_RESULTCODE, unsigned long, const wxString&, void*) {}

void OnJobStatus(int, unsigned long, const wxString&, void*) {}
}

int main(int argc, char** argv)
{
    if (argc != 7)
    {
        std::fprintf(stderr, "usage: %s BASE USER PASSWORD FOLDER TARGET LOG\n", argv[0]);
        return 2;
    }
    std::setlocale(LC_ALL, "C.UTF-8");
    curl_global_init(CURL_GLOBAL_DEFAULT);
    int status = 1;
    {
        wxInitializer wx;
        const KorvoBenchTraceLog trace(argv[6]);
        // Ended in reverse: the engine's workers first, then the client they
        // report to.
        KorvoBenchRun run;
        Harrowline client;
        FtpWorkerEngine engine(1);
        run.pausedSeconds = [&engine]() { return engine.GetPausedSeconds(); };
        client.SetFtpWorker(&engine, wxS("GF"));
        client.SetCallbacks(&KorvoBenchRun::OnConnect, &OnTransaction, &OnFinished, &run, &OnOutput, &OnJobStatus);
        client.Connect(wxString::FromUTF8(argv[1]), wxString::FromUTF8(argv[2]),
                       wxString::FromUTF8(argv[3]), wxS("basic"), 0);
        int files = 0;
        const bool ready = run.WaitReady();
        run.Begin();
        if (ready)
        {
            SSyncData request;
            request.sourceKind = 3;
            request.fullPaths = true;
            request.names = wxString::FromUTF8(argv[4]);
            request.targetPath = wxString::FromUTF8(argv[5]);
            request.taskId = 1;
            if (client.StartSync(&request) >= 0)
            {
                files = client.GetProgressData().fileCount;
                run.WaitDone(std::chrono::seconds(1800));
            }
        }
        if (run.done && run.failures == 0)
        {
            std::printf("{\"seconds\": %.6f, \"files\": %d, \"pauses\": %.6f}\n", run.Seconds(), files,
                        run.Paused());
            status = 0;
        }
        client.AbortFurtherProcessing();
        client.ClearFtpWorker();
    }
    curl_global_cleanup();
    return status;
}
