/*
 * Gives upload tests a server instance, an engine and a client, with helpers that prepare local
 * files, build requests, arm faults and read the server's log. A test usually calls Connect,
 * starts a sync with a request from FullPaths, waits in WaitClosed and compares the log or the
 * tree with what it expects. The recorder outlives a change of client, so it is cleared in
 * SetUpClient and again after connecting, which keeps old callbacks from satisfying later waits.
 */
#include "KorvoSyncFixture.h"

#include <dirent.h>
#include <sys/stat.h>

#include <thread>

#include <openssl/evp.h>

#include "JsonHelper.h"

namespace korvotest
{

std::string Md5Hex(const std::string& bytes)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr);
    static const char kHex[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < length; ++i)
    {
        // The high half of the byte comes first, so 0x0A gives "0a"; the 16 bytes of an MD5 become
        // 32 lower-case digits.
        hex += kHex[digest[i] >> 4];
        hex += kHex[digest[i] & 0xF];
    }
    return hex;
}

KorvoSyncTest::KorvoSyncTest() : m_rig(gf::test::RigConfig::load())
{
    SetUpClient();
}

KorvoSyncTest::~KorvoSyncTest()
{
    TearDownClient();
}

void KorvoSyncTest::SetUpClient()
{
    m_service.reset(new KorvoService(
        m_rig, JsonHelper::ReadStringToJson(
                   R"({"users":[{"email":"s@x.org","password":"p w:@","accounts":[7]}],)"
                   R"("accounts":[{"id":7,"slug":"mysite"}]})")));
    m_engine.reset(new FtpWorkerEngine(1));
    m_client.reset(new Harrowline);
    m_recorder.Clear();
    m_recorder.Attach(*m_client);
    // The engine is lent: the fixture still owns it and has to take it back with ClearFtpWorker
    // before destroying it.
    m_client->SetFtpWorker(m_engine.get(), wxS("GF"));
}

void KorvoSyncTest::TearDownClient()
{
    // After a SetUpClient that threw, there may be no client here.
    if (!m_client)
        return;
    // Whatever is still in flight is cancelled before the engine goes.
    m_client->AbortFurtherProcessing();
    m_client->ClearFtpWorker();
    // The client no longer uses the engine but still exists, so callbacks from workers that are
    // finishing do not meet a destroyed object.
    m_engine.reset();
    m_client.reset();
}

void KorvoSyncTest::Connect()
{
    ASSERT_GE(m_client->Connect(wxString::FromUTF8(m_service->Base()), wxS("s@x.org"), wxS("p w:@"),
                               wxS("basic"), 1),
              0);
    // ASSERT leaves this function only, so callers need ASSERT_NO_FATAL_FAILURE to stop as well.
    ASSERT_TRUE(m_recorder.WaitFor(KorvoRecorder::CONNECT, 0, std::chrono::seconds(20)))
        << m_recorder.Dump();
    m_recorder.Clear();
}

void KorvoSyncTest::FreshStartWith(const std::string& fault, const std::string& file)
{
    TearDownClient();
    SetUpClient();
    ASSERT_NO_FATAL_FAILURE(Connect());
    // Armed after the connection is up, so that the upload meets the fault and the connect does
    // not.
    ASSERT_TRUE(Fault(fault));
    SSyncData request = FullPaths({file});
    ASSERT_GE(m_client->StartSync(&request), 0);
}

SSyncData KorvoSyncTest::FullPaths(const std::vector<std::string>& paths,
                                   const std::string& target) const
{
    SSyncData request;
    request.sourceKind = 3;
    request.fullPaths = true;
    std::string names;
    for (const std::string& path : paths)
        names += (names.empty() ? "" : "\t") + path;
    request.names = wxString::FromUTF8(names);
    request.targetPath = wxString::FromUTF8(target);
    request.taskId = kTask;
    return request;
}

bool KorvoSyncTest::WaitClosed(std::chrono::seconds limit) const
{
    // A close recorded earlier also counts, so clear the recorder between two uploads, as
    // PublishedFolder does.
    return m_recorder.WaitFor(KorvoRecorder::FINISHED, HRL_RC_CLOSED, limit);
}

std::vector<Json::Value> KorvoSyncTest::Requests(int messageId) const
{
    return m_service->Requests(messageId);
}

std::vector<Json::Value> KorvoSyncTest::Puts() const
{
    std::vector<Json::Value> found;
    for (const Json::Value& entry : m_service->Log())
    {
        // These are whole log entries, whereas Requests returns just their message part.
        if (entry["method"].asString() == "PUT")
            found.push_back(entry);
    }
    return found;
}

std::vector<int> KorvoSyncTest::CloseReasons() const
{
    std::vector<int> reasons;
    // A close without a reason code shows up as 0.
    for (const Json::Value& close : Requests(400000))
        reasons.push_back(close["reason_code"].asInt());
    return reasons;
}

bool KorvoSyncTest::Fault(const std::string& json) const
{
    return m_service->Fault(JsonHelper::ReadStringToJson(json));
}

std::string KorvoSyncTest::MakeFolder(const std::string& name, int count) const
{
    m_local.makeFolder(name);
    for (int i = 0; i < count; ++i)
    {
        std::string body;
        for (int line = 0; line <= i; ++line)
            body += "file " + std::to_string(i) + " line " + std::to_string(line) + "\n";
        m_local.write(name + "/f" + std::to_string(i) + ".txt", body);
    }
    return m_local / name;
}

void KorvoSyncTest::StartStalledUpload(int seconds)
{
    m_local.write("a.txt", "abc");
    // The fault has to be in place before the upload starts.
    ASSERT_TRUE(Fault(R"({"message_id":300200,"kind":"stall_body","after_bytes":0,"seconds":)"
                      + std::to_string(seconds) + "}"));
    SSyncData request = FullPaths({m_local / "a.txt"});
    ASSERT_GE(m_client->StartSync(&request), 0);
}

SSyncData KorvoSyncTest::PublishedFolder(const std::string& name, int count)
{
    SSyncData request = FullPaths({MakeFolder(name, count)});
    // EXPECT, because ASSERT cannot be used in a function that returns a value. After a failure
    // the request is still returned.
    EXPECT_GE(m_client->StartSync(&request), 0);
    EXPECT_TRUE(WaitClosed()) << m_recorder.Dump();
    m_recorder.Clear();
    return request;
}

Json::Value KorvoSyncTest::ExpectedTree(const std::string& local, const std::string& remote) const
{
    Json::Value tree(Json::objectValue);
    // remote must end in a slash. For a folder holding a.txt and sub/b.txt, "site/L/" gives the
    // keys "site/L/", "site/L/a.txt", "site/L/sub/" and "site/L/sub/b.txt".
    tree[remote] = "";
    DIR* dir = opendir(local.c_str());
    if (dir == nullptr)
        return tree;
    while (dirent* entry = readdir(dir))
    {
        const std::string name = entry->d_name;
        // Leaves out "." and "..", without which the recursion would not end, and hidden files
        // with them.
        if (name.empty() || name[0] == '.')
            continue;
        const std::string path = local + "/" + name;
        struct stat info;
        if (stat(path.c_str(), &info) != 0)
            continue;
        if (S_ISDIR(info.st_mode))
        {
            const Json::Value inner = ExpectedTree(path, remote + name + "/");
            for (const std::string& key : inner.getMemberNames())
                tree[key] = inner[key];
        }
        else
        {
            tree[remote + name] = Md5Hex(gf::test::ReadFileBytes(path));
        }
    }
    closedir(dir);
    return tree;
}

}
