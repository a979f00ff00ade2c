#ifndef GF_TESTS_KORVOSYNCFIXTURE_H
#define GF_TESTS_KORVOSYNCFIXTURE_H

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <json/value.h>

#include "FtpWorkerEngine.h"
#include "Harrowline.h"
#include "KorvoRecorder.h"
#include "KorvoService.h"
#include "RigConfig.h"
#include "TempFolder.h"

namespace korvotest
{

// A client connected to a fresh test-server instance with the account
// "mysite" (id 7), and a local folder to upload from.
class KorvoSyncTest : public ::testing::Test
{
protected:
    static constexpr int kAccount = 7;
    static constexpr int kTask = 5;

    KorvoSyncTest();
    ~KorvoSyncTest() override;

    // A fresh instance, engine and client (the constructor makes the first).
    void SetUpClient();
    void TearDownClient();
    void Connect();
    // A fresh instance and client, the fault armed, an upload of one file
    // started.
    void FreshStartWith(const std::string& fault, const std::string& file);
    // A kind-3 request of full paths (tab-separated) to target.
    SSyncData FullPaths(const std::vector<std::string>& paths,
                        const std::string& target = "/mysite/site") const;
    // Waits until the transaction's close was answered (finished code 1).
    bool WaitClosed(std::chrono::seconds limit = std::chrono::seconds(30)) const;
    // The logged requests of one message id, oldest first.
    std::vector<Json::Value> Requests(int messageId) const;
    std::vector<Json::Value> Puts() const;
    // The "reason_code" of every close the server saw.
    std::vector<int> CloseReasons() const;
    bool Fault(const std::string& json) const;
    // Writes count files "f<i>.txt" in a new folder below the local one.
    std::string MakeFolder(const std::string& name, int count) const;
    // An upload of "a.txt" ("abc") started, its body not read by the server
    // for the given seconds.
    void StartStalledUpload(int seconds);
    // Such a folder published once (the recorder cleared afterwards): the
    // request that publishes it again.
    SSyncData PublishedFolder(const std::string& name, int count);
    // What the tree of the site should hold for the local folder below
    // remote (relative, "site/L/"): each file's MD5 and each folder.
    Json::Value ExpectedTree(const std::string& local, const std::string& remote) const;

    gf::test::RigConfig m_rig;
    gf::test::TempFolder m_local{"korvo-sync"};
    std::unique_ptr<KorvoService> m_service;
    std::unique_ptr<FtpWorkerEngine> m_engine;
    std::unique_ptr<Harrowline> m_client;
    KorvoRecorder m_recorder;
};

std::string Md5Hex(const std::string& bytes);

}

#endif
