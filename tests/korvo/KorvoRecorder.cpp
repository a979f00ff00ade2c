/*
 * Turns a client's callbacks into a list that tests can query and wait on. The static functions
 * get the recorder back from the data pointer and pass the call to Add, which appends it under
 * m_lock and wakes the waiters; the queries read the list under the same lock. A callback can also
 * hold its thread, through a hook or a delay on request traces, and both run with the lock
 * released, so other threads can go on recording and querying.
 */
#include "KorvoRecorder.h"

#include <climits>
#include <sstream>
#include <thread>

#include "TestTime.h"

namespace korvotest
{

const char* KindName(KorvoRecorder::Kind kind)
{
    switch (kind)
    {
    case KorvoRecorder::CONNECT:
        return "connect";
    case KorvoRecorder::TRANSACTION:
        return "transaction";
    case KorvoRecorder::FINISHED:
        return "finished";
    case KorvoRecorder::OUTPUT:
        return "output";
    case KorvoRecorder::JOB_STATUS:
        return "job status";
    }
    return "?";
}

void KorvoRecorder::Attach(Harrowline& client)
{
    // The recorder hands over its own address as the data pointer, so it must stay in place for as
    // long as the client may call back.
    client.SetCallbacks(&OnConnect, &OnTransaction, &OnFinished, this, &OnOutput, &OnJobStatus);
}

void KorvoRecorder::OnConnect(HRL_RESULTCODE code, unsigned long job, const wxString& text,
                              void* data)
{
    static_cast<KorvoRecorder*>(data)->Add(CONNECT, code, job, text);
}

void KorvoRecorder::OnTransaction(HRL_RESULTCODE code, unsigned long job, const wxString& text,
                                  void* data)
{
    static_cast<KorvoRecorder*>(data)->Add(TRANSACTION, code, job, text);
}

void KorvoRecorder::OnFinished(HRL_RESULTCODE code, unsigned long job, const wxString& text,
                               void* data)
{
    static_cast<KorvoRecorder*>(data)->Add(FINISHED, code, job, text);
}

void KorvoRecorder::OnOutput(HRL_RESULTCODE code, unsigned long job, const wxString& text,
                             void* data)
{
    KorvoRecorder* self = static_cast<KorvoRecorder*>(data);
    self->Add(OUTPUT, code, job, text);
    // The trace is already recorded here, so a test waiting for it wakes up while the sending
    // thread is still held.
    if (code == HRL_RC_REQUEST_TRACE && self->m_traceDelay.count() > 0)
        std::this_thread::sleep_for(self->m_traceDelay);
}

void KorvoRecorder::OnJobStatus(int state, unsigned long job, const wxString& text, void* data)
{
    static_cast<KorvoRecorder*>(data)->Add(JOB_STATUS, state, job, text);
}

void KorvoRecorder::Add(Kind kind, int code, unsigned long job, const wxString& text)
{
    // Moved out of m_hold and run after the lock is released: a hook that queries this recorder
    // would otherwise block on a mutex its own thread holds.
    std::function<void()> hold;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_calls.push_back(Call{kind, code, job, std::string(text.utf8_str().data())});
        m_changed.notify_all();
        // The swap leaves m_hold empty, which is what makes the hook run once. The code is
        // compared exactly; INT_MIN is no wildcard here.
        if (m_hold && kind == m_holdKind && code == m_holdCode)
            hold.swap(m_hold);
    }
    if (hold)
        hold();
}

void KorvoRecorder::HoldOnce(Kind kind, int code, std::function<void()> hold)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_holdKind = kind;
    m_holdCode = code;
    m_hold = std::move(hold);
}

std::vector<KorvoRecorder::Call> KorvoRecorder::Calls() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_calls;
}

std::vector<KorvoRecorder::Call> KorvoRecorder::Of(Kind kind, int code) const
{
    std::vector<Call> found;
    for (const Call& call : Calls())
    {
        if (call.kind == kind && (code == INT_MIN || call.code == code))
            found.push_back(call);
    }
    return found;
}

std::vector<KorvoRecorder::Call> KorvoRecorder::Of(Kind kind) const
{
    return Of(kind, INT_MIN);
}

std::vector<const KorvoRecorder::Call*> KorvoRecorder::Matching(Kind kind, int code) const
{
    // The pointers lead into m_calls, so a later push_back or clear can make them dangle; use them
    // only while the lock is held.
    std::vector<const Call*> found;
    for (const Call& call : m_calls)
    {
        if (call.kind == kind && (code == INT_MIN || call.code == code))
            found.push_back(&call);
    }
    return found;
}

bool KorvoRecorder::WaitFor(Kind kind, int code, std::chrono::milliseconds limit, size_t count) const
{
    std::unique_lock<std::mutex> lock(m_lock);
    // The condition is tested before the first wait, so calls recorded since the last Clear count:
    // with count 2 and one call present, one more is enough.
    return m_changed.wait_for(lock, gf::test::scaled(limit),
                              [&]() { return Matching(kind, code).size() >= count; });
}

std::optional<KorvoRecorder::Call> KorvoRecorder::WaitForJob(Kind kind, int code, unsigned long job,
                                                             std::chrono::milliseconds limit) const
{
    std::optional<Call> found;
    std::unique_lock<std::mutex> lock(m_lock);
    m_changed.wait_for(lock, gf::test::scaled(limit),
                       [&]()
                       {
                           for (const Call* call : Matching(kind, code))
                           {
                               if (call->job == job)
                               {
                                   // Copied while the lock is held. On a timeout nothing is
                                   // assigned and the result stays empty.
                                   found = *call;
                                   return true;
                               }
                           }
                           return false;
                       });
    return found;
}

void KorvoRecorder::Clear()
{
    // An armed hook and the trace delay survive; just the calls go.
    std::lock_guard<std::mutex> lock(m_lock);
    m_calls.clear();
}

std::string KorvoRecorder::Dump() const
{
    std::ostringstream out;
    for (const Call& call : Calls())
        out << KindName(call.kind) << " " << call.code << " job " << call.job << ": " << call.text
            << "\n";
    return out.str();
}

}
