#ifndef GF_BENCH_KORVOBENCHRUN_H
#define GF_BENCH_KORVOBENCHRUN_H

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>

#include <wx/string.h>

#include "HRLTypes.h"
#include "TraceSystem.h"

// What the Korvo drivers share: a run that a callback ends, the connect
// callback that says when the session is ready, and the trace log.
struct KorvoBenchRun
{
    bool ready = false;
    bool done = false;
    int failures = 0;
    std::chrono::steady_clock::time_point start;
    std::chrono::steady_clock::time_point end;
    // Set by a driver whose engine counts its pauses: what they took from
    // Begin to the end (read when the run ends, before the last job's pause).
    std::function<double()> pausedSeconds;
    double pausedAtStart = 0;
    double pausedAtEnd = 0;
    std::mutex lock;
    std::condition_variable changed;

    // The measured run starts now.
    void Begin()
    {
        start = std::chrono::steady_clock::now();
        pausedAtStart = pausedSeconds ? pausedSeconds() : 0.0;
    }

    // Once done: the run's wall time, and the pauses the engine took in it.
    double Seconds() const { return std::chrono::duration<double>(end - start).count(); }
    double Paused() const { return pausedAtEnd - pausedAtStart; }

    void Finish(bool failed)
    {
        const double paused = pausedSeconds ? pausedSeconds() : 0.0;
        std::lock_guard<std::mutex> guard(lock);
        if (failed)
            ++failures;
        if (!done)
        {
            end = std::chrono::steady_clock::now();
            pausedAtEnd = paused;
        }
        done = true;
        changed.notify_all();
    }

    // The user data of the callbacks is the run.
    static void OnConnect(HRL_RESULTCODE code, unsigned long, const wxString& text, void* data)
    {
        KorvoBenchRun* run = static_cast<KorvoBenchRun*>(data);
        if (code != HRL_RC_OK)
        {
            std::fprintf(stderr, "connect %d: %s\n", static_cast<int>(code), text.utf8_str().data());
            run->Finish(true);
            return;
        }
        std::lock_guard<std::mutex> guard(run->lock);
        run->ready = true;
        run->changed.notify_all();
    }

    // Waits (bounded) until the session is ready or the run ended.
    bool WaitReady()
    {
        std::unique_lock<std::mutex> guard(lock);
        changed.wait_for(guard, std::chrono::seconds(30), [this]() { return ready || done; });
        return ready && !done;
    }

    // Waits (bounded) until the run ended.
    void WaitDone(std::chrono::seconds limit)
    {
        std::unique_lock<std::mutex> guard(lock);
        changed.wait_for(guard, limit, [this]() { return done; });
    }
};

// The trace log as the application keeps it (verbose, to a file), ended
// after the engine that writes to it.
struct KorvoBenchTraceLog
{
    explicit KorvoBenchTraceLog(const char* path)
    {
        TraceSystem::GetInstance()->Init(false, nullptr, wxS("GFBENCH"), wxString::FromUTF8(path), true, true, false,
                                         false);
        TraceSystem::GetInstance()->SetVerboseMode(true);
    }
    ~KorvoBenchTraceLog() { TraceSystem::ReleaseInstance(); }
    KorvoBenchTraceLog(const KorvoBenchTraceLog&) = delete;
    KorvoBenchTraceLog& operator=(const KorvoBenchTraceLog&) = delete;
};

#endif
