// Upload transactions stopped from the caller's thread while the engine's
// worker is busy with them. Run under ThreadSanitizer too (tests/transfer/tsan).
#include <chrono>
#include <future>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "EngineIdle.h"
#include "KorvoRefusals.h"
#include "KorvoSyncFixture.h"
#include "TestTime.h"

namespace korvotest
{
namespace
{

using std::chrono::seconds;

// A stop while uploads run: the close says 2, nothing is sent after it, and
// the next start publishes everything.
TEST_F(KorvoSyncTest, MainThreadStopDuringUploads)
{
    Connect();
    const std::string folder = MakeFolder("T", 30);
    SSyncData request = FullPaths({folder});
    ASSERT_GE(m_client->StartSync(&request), 0);
    // Stopped once a few uploads are through.
    ASSERT_TRUE(m_recorder.WaitFor(KorvoRecorder::JOB_STATUS, HRL_UPLOADING, seconds(20), 3))
        << m_recorder.Dump();
    EXPECT_EQ(m_client->StopCurrentSync(false, 0), 0);
    ASSERT_TRUE(WaitClosed()) << m_recorder.Dump();
    EXPECT_EQ(CloseReasons(), std::vector<int>{2});
    ASSERT_TRUE(gf::test::waitEngineIdle(*m_engine)) << "jobs of the stopped sync went on";
    // An upload sent after the close finds its address gone (404); one on
    // the way at the stop may still end after the close, but not so.
    const std::vector<Json::Value> puts = Puts();
    EXPECT_LT(puts.size(), 30u);
    for (const Json::Value& put : puts)
        EXPECT_NE(put["status"].asInt(), 404) << "an upload was sent after the close: " << put["path"].asString();

    m_recorder.Clear();
    ASSERT_GE(m_client->StartSync(&request), 0);
    ASSERT_TRUE(WaitClosed(seconds(60))) << m_recorder.Dump();
    EXPECT_EQ(CloseReasons(), (std::vector<int>{2, 4}));
    Json::Value expected = ExpectedTree(folder, "site/T/");
    expected["site/"] = "";
    EXPECT_EQ(m_service->Tree(kAccount), expected);
}

// A callback that waits for the caller's thread to stop the transaction:
// the stop neither waits for the worker nor frees what it works on.
TEST_F(KorvoSyncTest, ACallbackBlocksUntilTheMainThreadStops)
{
    Connect();
    const std::string folder = MakeFolder("B", 10);
    std::promise<void> entered;
    std::promise<void> stopped;
    std::shared_future<void> stoppedSignal = stopped.get_future().share();
    m_recorder.HoldOnce(KorvoRecorder::JOB_STATUS, HRL_UPLOADING,
                        [&entered, stoppedSignal]()
                        {
                            entered.set_value();
                            stoppedSignal.wait_for(seconds(20));
                        });
    SSyncData request = FullPaths({folder});
    ASSERT_GE(m_client->StartSync(&request), 0);
    ASSERT_EQ(entered.get_future().wait_for(seconds(20)), std::future_status::ready)
        << m_recorder.Dump();
    auto stop = std::async(std::launch::async, [this]() { return m_client->StopCurrentSync(true, kTask); });
    const bool returned = stop.wait_for(seconds(5)) == std::future_status::ready;
    stopped.set_value();
    ASSERT_TRUE(returned) << "the stop waited for the blocked callback";
    EXPECT_EQ(stop.get(), 0);
    ASSERT_TRUE(WaitClosed()) << m_recorder.Dump();
    EXPECT_EQ(CloseReasons(), std::vector<int>{3});
    EXPECT_EQ(m_client->GetState(), HRL_READY);
    // Rolled back: nothing of the folder's files was kept.
    for (const std::string& name : m_service->Tree(kAccount).getMemberNames())
        EXPECT_EQ(name.back(), '/') << name;
}

// The service refuses the transaction at some step and the client goes at
// once, in the application's order (let go of the shared engine, freed,
// then the engine): what it queued after the refusal (the error close, a
// reply being handled) never reports into it, and nothing waits for ever.
TEST_F(KorvoSyncTest, TheClientGoesRightAfterARefusal)
{
    m_local.write("a.txt", "abc");
    for (const gf::test::KorvoRefusal& c : gf::test::kKorvoRefusals)
    {
        auto sent = [this, &c]() { return c.messageId != 0 ? Requests(c.messageId).size() : Puts().size(); };
        for (int round = 0; round < 3; ++round)
        {
            SCOPED_TRACE(std::string(c.name) + ", round " + std::to_string(round));
            ASSERT_NO_FATAL_FAILURE(FreshStartWith(c.fault, m_local / "a.txt"));
            ASSERT_TRUE(gf::test::waitUntil([&sent] { return sent() > 0; }, seconds(30)))
                << m_recorder.Dump();
            // A little later each round: the end meets the refusal's
            // handling at another point.
            std::this_thread::sleep_for(std::chrono::milliseconds(15 * round));
            auto gone = std::async(std::launch::async,
                                   [this]()
                                   {
                                       m_client->ClearFtpWorker();
                                       m_client.reset();
                                       m_engine.reset();
                                   });
            ASSERT_EQ(gone.wait_for(seconds(15)), std::future_status::ready)
                << "the client or the engine did not end";
        }
    }
}

}
}
