#ifndef GF_TESTS_KORVORECORDER_H
#define GF_TESTS_KORVORECORDER_H

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <json/value.h>
#include <wx/string.h>

#include "Harrowline.h"
#include "JsonHelper.h"

namespace korvotest
{

// A test's JSON text as a value.
inline Json::Value Parse(const std::string& text)
{
    return JsonHelper::ReadStringToJson(text);
}

// Every callback of a client, in order, with the thread-safe waits the
// server tests need.
class KorvoRecorder
{
public:
    enum Kind
    {
        CONNECT,
        TRANSACTION,
        FINISHED,
        OUTPUT,
        JOB_STATUS
    };
    struct Call
    {
        Kind kind;
        int code;
        unsigned long job;
        std::string text;
    };

    // Registers all five callbacks of the client with this recorder.
    void Attach(Harrowline& client);
    std::vector<Call> Calls() const;
    // Calls of one kind (and code, unless code is INT_MIN).
    std::vector<Call> Of(Kind kind, int code) const;
    std::vector<Call> Of(Kind kind) const;
    // Waits until count calls of that kind and code (any code for INT_MIN)
    // arrived; the limit stretches with the machine's load.
    bool WaitFor(Kind kind, int code, std::chrono::milliseconds limit, size_t count = 1) const;
    // Waits the same way for the first call of that kind and code about one
    // job; nothing when none came.
    std::optional<Call> WaitForJob(Kind kind, int code, unsigned long job,
                                   std::chrono::milliseconds limit) const;
    void Clear();
    // Each request trace (code 13, sent between queuing a request and
    // entering it) holds the sending thread this long.
    void DelayRequestTraces(std::chrono::milliseconds delay) { m_traceDelay = delay; }
    // All calls, one a line, for failure messages.
    std::string Dump() const;
    // The first call of that kind and code, once recorded, runs hold on the
    // calling thread before the callback returns.
    void HoldOnce(Kind kind, int code, std::function<void()> hold);

private:
    static void OnConnect(HRL_RESULTCODE code, unsigned long job, const wxString& text, void* data);
    static void OnTransaction(HRL_RESULTCODE code, unsigned long job, const wxString& text,
                              void* data);
    static void OnFinished(HRL_RESULTCODE code, unsigned long job, const wxString& text, void* data);
    static void OnOutput(HRL_RESULTCODE code, unsigned long job, const wxString& text, void* data);
    static void OnJobStatus(int state, unsigned long job, const wxString& text, void* data);
    void Add(Kind kind, int code, unsigned long job, const wxString& text);
    // The calls of that kind and code (any code for INT_MIN), m_lock held.
    std::vector<const Call*> Matching(Kind kind, int code) const;

    mutable std::mutex m_lock;
    mutable std::condition_variable m_changed;
    std::vector<Call> m_calls;
    std::chrono::milliseconds m_traceDelay{0};
    Kind m_holdKind = CONNECT;
    int m_holdCode = 0;
    std::function<void()> m_hold;
};

const char* KindName(KorvoRecorder::Kind kind);

}

#endif
