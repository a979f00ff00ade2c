// The network controller and its task-queue client against the Korvo test
// server: a publish from start to the site address, failures and retries,
// cancels in both phases. The publish window is a recording test subclass.
#include <atomic>
#include <chrono>
#include <future>
#include <set>
#include <stdexcept>

#include <boost/filesystem.hpp>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Controllers/NetworkController.h"
#include "CoreRig.h"
#include "Dispatcher/MessageTypes.h"
#include "JsonHelper.h"
#include "KorvoService.h"
#include "RigConfig.h"
#include "TempFolder.h"
#include "TestReceivers.h"
#include "TestTime.h"

namespace gf::test {
namespace {

namespace fs = boost::filesystem;

using std::chrono::seconds;

const char* const kPassword = "Pw-7q!k s3cret";
const char* const kStart =
    "refresh {\"notification\":\"Retrieving account information...\",\"progress\":\"Upload\"}\n";
const char* const kUploading =
    "refresh {\"notification\":\"Uploading to Korvo...\",\"progress\":\"Communicating with Korvo.\"}\n";

bool startsWith(const std::string& text, const std::string& head) { return text.compare(0, head.size(), head) == 0; }

struct NetworkServersTest : ::testing::Test {
  NetworkServersTest() : rigConfig(RigConfig::load()) {
    resources.makeFolder("korvo");
    NewService(Json::Value(Json::objectValue));
    for (int id : {eControllerProject, eControllerPreferences, eInterfaceKorvoLogIn, eInterfaceAlerts})
      rig.Stub(id);
    rig.StubAt(eControllerProject).SetReply(eMsgProjectGetData, R"({"layout_name":"Menu"})");
    rig.StubAt(eControllerPreferences)
        .SetReply(eMsgPrefsGetKorvoServerInfo,
                  std::string(R"({"server_name":"s@x.org","server_id":3,"user_name":"s@x.org","password":")") +
                      kPassword + R"(","slugs":""})");
    // The resources folder holds the address of this test's instance.
    const std::string working = rig.Working();
    rig.StubAt(eInterfaceFileSystem).OnMessage(eMsgFileSystemPathTo, [this, working](const std::string& text) {
      const int id = JsonHelper::GetInt(JsonHelper::ReadStringToJson(text), "path_id");
      return JsonHelper::WriteMember("path", id == ePathBundleResources ? resources.path() : working);
    });
    publish = &rig.Attach<TestPublish>(eInterfacePublish, &events);
    network = &rig.Attach<NetworkController>(eControllerNetwork);
  }
  ~NetworkServersTest() override { network->Stop(); }

  void NewService(const Json::Value& extraAccount) {
    Json::Value config = JsonHelper::ReadStringToJson(
        std::string(R"({"users":[{"email":"s@x.org","password":")") + kPassword +
        R"(","accounts":[7,8]}],"accounts":[{"id":7,"slug":"mysite"},{"id":8,"slug":"other"}]})");
    for (const std::string& key : extraAccount.getMemberNames()) config["accounts"][0][key] = extraAccount[key];
    service = std::make_unique<korvotest::KorvoService>(rigConfig, config);
    WriteFileBytes(resources.file("korvo/api-base"), service->Base() + "\n");
  }
  // W/upload/layouts/Menu with the page and, beyond it, files extra files.
  std::string Stage(int extra) const {
    // Each test has a home of its own, so the folder is new: nothing is
    // cleared, and nothing is written outside that home.
    if (rig.Working().rfind(rig.home.Root() + "/", 0) != 0)
      throw std::runtime_error("the working folder " + rig.Working() + " is outside the test's home");
    const std::string root = rig.Working() + "/upload/layouts/Menu";
    fs::create_directories(root + "/css");
    WriteFileBytes(root + "/Menu.html", "<html>menu</html>\n");
    for (int i = 0; i < extra; ++i)
      WriteFileBytes(root + "/css/f" + std::to_string(i) + ".css", std::string(3000 + i, 'a' + i % 26));
    return rig.Working() + "/upload/layouts";
  }
  void Publish(const std::string& staged, const std::string& slug = "mysite") {
    Json::Value request(Json::objectValue);
    request["userEmail"] = "s@x.org";
    request["path"] = staged;
    request["slug_id"] = slug;
    EXPECT_EQ(rig.Route(eControllerNetwork, eMsgNetworkUploadToKorvo, request), "{}");
  }
  // Waits for a window event that starts with head; its index, or -1.
  int WaitEvent(const std::string& head, seconds limit = seconds(30), size_t from = 0) const {
    return events.WaitFor(head, limit, from);
  }
  std::string SiteUrl() const {
    const std::string base = service->Base();
    return base.substr(0, base.size() - std::string("api/korvo/").size()) + "sites/mysite/";
  }
  std::string Dump() const {
    std::string all;
    for (const std::string& e : events.All()) all += e + "\n";
    return all;
  }
  std::vector<int> CloseReasons() const {
    std::vector<int> reasons;
    for (const Json::Value& close : service->Requests(400000)) reasons.push_back(close["reason_code"].asInt());
    return reasons;
  }
  size_t Count(const std::string& head) const {
    size_t n = 0;
    for (const std::string& e : events.All()) n += startsWith(e, head) ? 1 : 0;
    return n;
  }

  RigConfig rigConfig;
  std::unique_ptr<korvotest::KorvoService> service;
  TempFolder resources{"gf-publish-resources"};
  CoreRig rig;
  Events events;
  TestPublish* publish = nullptr;
  NetworkController* network = nullptr;
};

TEST_F(NetworkServersTest, APublishAnnouncesEachFileOnceAndEndsWithThePageAddress) {
  Publish(Stage(6));
  ASSERT_GE(WaitEvent("success"), 0) << Dump();
  const auto all = events.All();
  EXPECT_EQ(all.front(), kStart);
  EXPECT_EQ(Count(kUploading), 1u) << Dump();
  EXPECT_EQ(all.back(), "success {\"url\":\"" + SiteUrl() + "layouts/Menu/\"}\n");
  std::set<std::string> announced;
  for (const std::string& e : all) {
    if (!startsWith(e, "refresh {\"notification\":\"") || e.find("progress") != std::string::npos) continue;
    EXPECT_TRUE(announced.insert(e).second) << "announced twice: " << e;
  }
  EXPECT_FALSE(announced.empty()) << Dump();
  EXPECT_EQ(Count("error"), 0u);
  // The account query of a publish neither stores the account nor refreshes the panel.
  EXPECT_TRUE(rig.SentTo(eMsgPrefsSetKorvoServerInfo).empty());
  EXPECT_TRUE(rig.SentTo(eMsgKorvoLogInRefreshAccount).empty());
  const Json::Value tree = service->Tree(7);
  EXPECT_TRUE(tree.isMember("site/layouts/Menu/Menu.html")) << JsonHelper::WriteJsonToString(tree);
  EXPECT_TRUE(tree.isMember("site/layouts/Menu/css/f5.css"));
}

TEST_F(NetworkServersTest, AFailedUploadShowsTheTasksTextAndARetrySucceeds) {
  ASSERT_TRUE(service->Fault(JsonHelper::ReadStringToJson(R"({"message_id":200000,"kind":"errors","count":1})")));
  const std::string staged = Stage(2);
  Publish(staged);
  const int failed = WaitEvent("error");
  ASSERT_GE(failed, 1) << Dump();
  const Json::Value shown = JsonHelper::ReadStringToJson(events.All()[failed - 1].substr(8));
  EXPECT_EQ(shown["progress"], "Error while connecting to Korvo") << Dump();
  EXPECT_FALSE(shown["notification"].asString().empty()) << Dump();
  EXPECT_EQ(Count("success"), 0u);

  events.Clear();
  Publish(staged);
  EXPECT_GE(WaitEvent("success"), 0) << Dump();
  EXPECT_EQ(Count("error"), 0u) << Dump();
}

// The stalled file's transfer is under way when the cancel comes: the
// transaction is closed with reason 3 and nothing more reaches the window.
TEST_F(NetworkServersTest, CancelDuringAStalledUploadClosesTheTransactionQuietly) {
  ASSERT_TRUE(service->Fault(JsonHelper::ReadStringToJson(
      R"({"message_id":300200,"name":"Menu.html","kind":"stall_body","after_bytes":0,"seconds":20})")));
  const std::string staged = Stage(0);
  Publish(staged);
  ASSERT_GE(WaitEvent("refresh {\"notification\":\"Menu.html\"}"), 0) << Dump();
  ASSERT_TRUE(waitUntil([this] { return !service->Stalls().empty(); }, seconds(20))) << Dump();
  const auto before = std::chrono::steady_clock::now();
  EXPECT_EQ(rig.Route(eControllerNetwork, eMsgNetworkCancelTransfer), "");
  EXPECT_LT(std::chrono::steady_clock::now() - before, scaled(seconds(2))) << "the cancel waited";
  EXPECT_TRUE(waitUntil([this] { return !CloseReasons().empty(); }, seconds(15)));
  EXPECT_EQ(CloseReasons(), std::vector<int>{3});

  service->ClearFaults();
  const size_t heard = events.All().size();
  Publish(staged);
  EXPECT_GE(WaitEvent("success", seconds(30), heard), 0) << Dump();
  // The second transaction was the one that ended well.
  EXPECT_THAT(CloseReasons(), ::testing::ElementsAre(3, ::testing::Ne(3)));
  // Nothing reaches the window after the stop: whatever the cancelled
  // publish could still have said is in the events now.
  network->Stop();
  EXPECT_EQ(Count("error"), 0u) << Dump();
  EXPECT_EQ(Count("success"), 1u) << Dump();
}

// A worker stands in the window's report (a hand-over the main thread has
// not taken yet) when the cancel comes: the cancel does not wait for it.
TEST_F(NetworkServersTest, CancelNeverWaitsForAWorkerInsideAReport) {
  std::promise<void> inside;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<bool> held{false};
  publish->onRefresh = [&](const std::string& request) {
    if (request.find("\"notification\":\"f1.css\"") == std::string::npos || held.exchange(true)) return;
    inside.set_value();
    released.wait();
  };
  Publish(Stage(4));
  ASSERT_EQ(inside.get_future().wait_for(seconds(30)), std::future_status::ready) << Dump();
  const auto before = std::chrono::steady_clock::now();
  EXPECT_EQ(rig.Route(eControllerNetwork, eMsgNetworkCancelTransfer), "");
  EXPECT_LT(std::chrono::steady_clock::now() - before, scaled(seconds(2))) << "the cancel waited for the worker";
  release.set_value();
  // The stop waits for the reports that run and joins the workers: nothing
  // can reach the window after it.
  network->Stop();
  EXPECT_EQ(Count("success"), 0u) << Dump();
  EXPECT_EQ(Count("error"), 0u) << Dump();
}

TEST_F(NetworkServersTest, CancelWhileTheAccountIsReadStartsNoUpload) {
  ASSERT_TRUE(service->Fault(JsonHelper::ReadStringToJson(R"({"message_id":100000,"kind":"stall","seconds":2})")));
  const std::string staged = Stage(1);
  Publish(staged);
  // The account query is at the server, which holds its answer.
  ASSERT_TRUE(waitUntil([this] { return !service->Stalls().empty(); }, seconds(20))) << Dump();
  rig.Route(eControllerNetwork, eMsgNetworkCancelTransfer);
  ASSERT_TRUE(waitUntil([this] { return !service->Requests(100000).empty(); }, seconds(20)));

  Publish(staged);
  EXPECT_GE(WaitEvent("success"), 0) << Dump();
  // Nothing reaches the window after the stop: whatever the cancelled
  // publish could still have done is in the events and the requests now.
  network->Stop();
  // One start each, and the only upload is the second publish's.
  EXPECT_EQ(Count(kStart), 2u) << Dump();
  EXPECT_EQ(Count(kUploading), 1u) << Dump();
  EXPECT_EQ(Count("success"), 1u) << Dump();
  EXPECT_EQ(Count("error"), 0u) << Dump();
  EXPECT_EQ(service->Requests(200000).size(), 1u);
}

// The account reply names no address for the site: the upload is done,
// but no page address can be given.
TEST_F(NetworkServersTest, ASiteWithoutAnAddressEndsWithAFailureThatSaysSo) {
  NewService(JsonHelper::ReadStringToJson(R"({"site_url":""})"));
  Publish(Stage(0));
  ASSERT_GE(WaitEvent("error"), 0) << Dump();
  EXPECT_EQ(Count("success"), 0u);
  EXPECT_EQ(service->Tree(7)["site/layouts/Menu/Menu.html"].asString().size(), 32u);
  EXPECT_NE(Dump().find("The files were uploaded, but the address of the site \\\"mysite\\\" is not known."),
            std::string::npos)
      << Dump();
}

// The chosen site is suspended: the publish fails, sends nothing, and says
// so with the site's name.
TEST_F(NetworkServersTest, ASuspendedSiteEndsWithAFailureThatNamesIt) {
  NewService(JsonHelper::ReadStringToJson(R"({"status":"suspended"})"));
  Publish(Stage(0));
  ASSERT_GE(WaitEvent("error"), 0) << Dump();
  EXPECT_EQ(Count("success"), 0u);
  EXPECT_NE(Dump().find("The Korvo site \\\"mysite\\\" is suspended"), std::string::npos) << Dump();
  EXPECT_EQ(Dump().find("no valid account id"), std::string::npos) << Dump();
  EXPECT_TRUE(service->Requests(200000).empty());
}

// Each publish, and a retry after a failure that came once files were
// announced, names every file it sends in the window again: what an
// earlier publish announced does not silence the next.
TEST_F(NetworkServersTest, EveryPublishAndEveryRetryAnnounceEveryFile) {
  const std::string staged = Stage(3);
  const std::string root = staged + "/Menu/";
  const std::vector<std::string> files = {"Menu.html", "css/f0.css", "css/f1.css", "css/f2.css"};
  const std::multiset<std::string> every = {"\"Menu.html\"", "\"f0.css\"", "\"f1.css\"", "\"f2.css\""};
  int edits = 0;
  // New content in every file: the service wants each of them again.
  auto editAll = [&]() {
    ++edits;
    for (const std::string& file : files) WriteFileBytes(root + file, file + " edit " + std::to_string(edits) + "\n");
  };
  auto announced = [this]() {
    std::multiset<std::string> names;
    const std::string head = "refresh {\"notification\":";
    for (const std::string& e : events.All()) {
      if (!startsWith(e, head) || e.find("progress") != std::string::npos) continue;
      const std::string name = e.substr(head.size(), e.rfind('}') - head.size());
      if (name.find(".html") != std::string::npos || name.find(".css") != std::string::npos) names.insert(name);
    }
    return names;
  };
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE("publish " + std::to_string(round + 1));
    editAll();
    events.Clear();
    Publish(staged);
    ASSERT_GE(WaitEvent("success"), 0) << Dump();
    EXPECT_EQ(announced(), every) << Dump();
  }
  // The transaction fails at its close, once every file was announced.
  ASSERT_TRUE(service->Fault(JsonHelper::ReadStringToJson(R"({"message_id":400000,"kind":"errors","count":1})")));
  editAll();
  events.Clear();
  Publish(staged);
  ASSERT_GE(WaitEvent("error"), 0) << Dump();
  EXPECT_EQ(announced(), every) << Dump();
  editAll();
  events.Clear();
  Publish(staged);
  ASSERT_GE(WaitEvent("success"), 0) << Dump();
  EXPECT_EQ(announced(), every) << Dump();
}

}  // namespace
}  // namespace gf::test
