// Connects to a Korvo service, then sends COUNT user-information requests,
// each from the job-status callback of the previous reply. Prints one JSON
// line: {"seconds": wall time of the COUNT requests, "jobs": COUNT}.
// Usage: korvo_requests_driver BASE USER PASSWORD COUNT
#include <chrono>
#include <clocale>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include <curl/curl.h>
#include <wx/init.h>

#include "FtpWorkerEngine.h"
#include "Harrowline.h"

namespace
{
struct Run
{
    Harrowline* client = nullptr;
    int left = 0;
    int failures = 0;
    bool ready = false;
    bool done = false;
    std::chrono::steady_clock::time_point start;
    std::chrono::steady_clock::time_point end;
    std::mutex lock;
    std::condition_variable changed;
};

void Finish(Run* run, bool failed)
{
    std::lock_guard<std::mutex> guard(run->lock);
    if (failed)
        ++run->failures;
    run->done = true;
    run->end = std::chrono::steady_clock::now();
    run->changed.notify_all();
}

void OnConnect(HRL_RESULTCODE code, unsigned long, const wxString& text, void* data)
{
    Run* run = static_cast<Run*>(data);
    if (code != HRL_RC_OK)
    {
        std::fprintf(stderr, "connect %d: %s\n", static_cast<int>(code), text.utf8_str().data());
        Finish(run, true);
        return;
    }
    std::lock_guard<std::mutex> guard(run->lock);
    run->ready = true;
    run->changed.notify_all();
}

void OnResult(HRL_RESULTCODE code, unsigned long, const wxString& text, void* data)
{
    if (code == HRL_RC_ERROR || code == HRL_RC_BAD_REPLY || code == HRL_RC_TIMEOUT
        || code == HRL_RC_UNHANDLED)
    {
        std::fprintf(stderr, "result %d: %s\n", static_cast<int>(code), text.utf8_str().data());
        Finish(static_cast<Run*>(data), true);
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
        Finish(run, false);
        return;
    }
    if (run->client->GetAccountInfo(0) < 0)
        Finish(run, true);
}
}

int main(int argc, char** argv)
{
    if (argc != 5)
    {
        std::fprintf(stderr, "usage: %s BASE USER PASSWORD COUNT\n", argv[0]);
        return 2;
    }
    std::setlocale(LC_ALL, "C.UTF-8");
    curl_global_init(CURL_GLOBAL_DEFAULT);
    int status = 1;
    {
        wxInitializer wx;
        // Ended in reverse: the engine's workers first, then the client they
        // report to.
        Run run;
        Harrowline client;
        FtpWorkerEngine engine(1);
        run.client = &client;
        run.left = std::atoi(argv[4]);
        client.SetFtpWorker(&engine, wxS("GF"));
        client.SetCallbacks(&OnConnect, &OnResult, &OnResult, &run, &OnResult, &OnJobStatus);
        HRLConfig config;
        config.jsonResult = true;
        config.selfCleanUp = false;
        client.Config(config);
        client.Connect(wxString::FromUTF8(argv[1]), wxString::FromUTF8(argv[2]),
                       wxString::FromUTF8(argv[3]), wxS("basic"), 0);
        {
            std::unique_lock<std::mutex> guard(run.lock);
            run.changed.wait_for(guard, std::chrono::seconds(30), [&]() { return run.ready || run.done; });
        }
        if (run.ready && run.left > 0)
        {
            run.start = std::chrono::steady_clock::now();
            if (client.GetAccountInfo(0) >= 0)
            {
                std::unique_lock<std::mutex> guard(run.lock);
                run.changed.wait_for(guard, std::chrono::seconds(600), [&]() { return run.done; });
            }
        }
        if (run.done && run.failures == 0)
        {
            const double seconds = std::chrono::duration<double>(run.end - run.start).count();
            std::printf("{\"seconds\": %.6f, \"jobs\": %s}\n", seconds, argv[4]);
            status = 0;
        }
        client.ClearFtpWorker();
    }
    curl_global_cleanup();
    return status;
}
