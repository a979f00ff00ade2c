// The client shared by the caller's thread and the engine's worker:
// requests sent while replies are dispatched, and an abort while requests
// are in flight. Run under ThreadSanitizer too (tests/transfer/tsan).
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <json/value.h>

#include "EngineIdle.h"
#include "FtpWorkerEngine.h"
#include "Harrowline.h"
#include "JsonHelper.h"
#include "KorvoRecorder.h"
#include "KorvoService.h"
#include "RigConfig.h"
#include "TestTime.h"

namespace korvotest
{
namespace
{

using std::chrono::seconds;

class KorvoConcurrencyTest : public ::testing::Test
{
protected:
    KorvoConcurrencyTest() : m_rig(gf::test::RigConfig::load())
    {
        m_service.reset(new KorvoService(
            m_rig, JsonHelper::ReadStringToJson(
                       R"({"users":[{"email":"c@x.org","password":"pw","accounts":[5]}],)"
                       R"("accounts":[{"id":5,"slug":"site"}]})")));
        m_engine.reset(new FtpWorkerEngine(1));
        m_recorder.Attach(m_client);
        m_client.SetFtpWorker(m_engine.get(), wxS("GF"));
    }
    ~KorvoConcurrencyTest() override
    {
        m_client.ClearFtpWorker();
        m_engine.reset();
    }

    void Connect()
    {
        ASSERT_GE(m_client.Connect(wxString::FromUTF8(m_service->Base()), wxS("c@x.org"), wxS("pw"),
                                   wxS("basic"), 1),
                  0);
        ASSERT_TRUE(m_recorder.WaitFor(KorvoRecorder::CONNECT, 0, seconds(20))) << m_recorder.Dump();
    }

    size_t ReadyReplies() const { return m_recorder.Of(KorvoRecorder::JOB_STATUS, HRL_READY).size(); }

    gf::test::RigConfig m_rig;
    std::unique_ptr<KorvoService> m_service;
    // The client goes before the engine and the recorder it calls.
    std::unique_ptr<FtpWorkerEngine> m_engine;
    KorvoRecorder m_recorder;
    Harrowline m_client;
};

// Each reply finds its request entered, whichever thread sent it.
TEST_F(KorvoConcurrencyTest, RequestsFromTwoThreadsWhileRepliesAreDispatched)
{
    Connect();
    m_recorder.Clear();
    const int kPerThread = 8;
    std::atomic<int> refused{0};
    auto send = [&]()
    {
        for (int i = 0; i < kPerThread; ++i)
        {
            if (m_client.GetAccountInfo(i) < 0)
                ++refused;
            // Readers on the caller's side meanwhile.
            m_client.GetState();
            m_client.GetSendMsg(static_cast<unsigned long>(i));
            m_client.GetProgressData();
        }
    };
    std::thread other(send);
    send();
    other.join();
    EXPECT_EQ(refused.load(), 0);
    ASSERT_TRUE(m_recorder.WaitFor(KorvoRecorder::JOB_STATUS, HRL_READY, seconds(60), 2u * kPerThread))
        << m_recorder.Dump();
    ASSERT_TRUE(gf::test::waitEngineIdle(*m_engine)) << m_recorder.Dump();
    EXPECT_EQ(ReadyReplies(), 2u * kPerThread) << m_recorder.Dump();
    EXPECT_TRUE(m_recorder.Of(KorvoRecorder::OUTPUT, HRL_RC_ERROR).empty()) << m_recorder.Dump();
    EXPECT_EQ(m_client.GetState(), HRL_READY);
}

// A reply that arrives while its request is still being entered waits for
// it: it is handled in the state the request set, not the one before.
TEST_F(KorvoConcurrencyTest, AReplyWaitsUntilItsRequestIsEntered)
{
    m_recorder.DelayRequestTraces(std::chrono::milliseconds(1500));
    Connect();
    EXPECT_TRUE(m_recorder.Of(KorvoRecorder::OUTPUT, HRL_RC_UNHANDLED).empty()) << m_recorder.Dump();
    const auto log = m_service->Log();
    ASSERT_EQ(log.size(), 2u);
    // The replies were there long before the requests were entered.
    const auto traces = m_recorder.Of(KorvoRecorder::OUTPUT, HRL_RC_REPLY_TRACE);
    ASSERT_EQ(traces.size(), 2u) << m_recorder.Dump();
    EXPECT_EQ(m_client.GetState(), HRL_READY);
}

// An abort cancels what is in flight; nothing of it is dispatched later and
// the client stays usable.
TEST_F(KorvoConcurrencyTest, AbortWhileRequestsAreInFlight)
{
    Connect();
    ASSERT_TRUE(m_service->Fault(JsonHelper::ReadStringToJson(
        R"({"message_id":100000,"kind":"stall","seconds":3,"repeat":"always"})")));
    m_recorder.Clear();
    for (int i = 0; i < 4; ++i)
        ASSERT_GE(m_client.GetAccountInfo(i), 0);
    // The first request is at the server, the others queued behind it.
    ASSERT_TRUE(gf::test::waitUntil([this] { return !m_service->Stalls().empty(); }, seconds(20)));
    m_client.AbortFurtherProcessing();
    // Every job ended: whatever the abort let through has been dispatched.
    ASSERT_TRUE(gf::test::waitEngineIdle(*m_engine, seconds(10))) << m_recorder.Dump();
    EXPECT_EQ(ReadyReplies(), 0u) << m_recorder.Dump();
    EXPECT_TRUE(m_recorder.Of(KorvoRecorder::OUTPUT, HRL_RC_REPLY_TRACE).empty()) << m_recorder.Dump();

    ASSERT_TRUE(m_service->ClearFaults());
    ASSERT_GE(m_client.GetAccountInfo(9), 0);
    EXPECT_TRUE(m_recorder.WaitFor(KorvoRecorder::JOB_STATUS, HRL_READY, seconds(20)))
        << m_recorder.Dump();
}

}
}
