#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "Dispatcher/MessageTypes.h"
#include "FsTestSupport.h"
#include "Session.h"
#include "JsonHelper.h"

namespace gf::test {

// Bytes that deflate cannot shrink, as a photo's would be.
inline std::string randomBytes(size_t size, unsigned seed) {
  std::mt19937 generator(seed);
  std::string bytes(size, '\0');
  for (auto& byte : bytes) byte = static_cast<char>(generator() & 0xFF);
  return bytes;
}

inline bool contains(const std::vector<std::string>& list, const std::string& item) {
  for (const auto& entry : list)
    if (entry == item) return true;
  return false;
}

// The trail with only the listed receiver/message ids, in order.
inline std::vector<std::string> only(const std::vector<std::string>& trail,
                                     const std::vector<std::string>& ids) {
  std::vector<std::string> kept;
  for (const auto& id : trail)
    if (contains(ids, id)) kept.push_back(id);
  return kept;
}

inline std::string id(int receiver, int message) {
  return std::to_string(receiver) + "/" + std::to_string(message);
}

// Files left behind by an interrupted atomic write beside target.
inline std::vector<std::string> temporariesBeside(const std::string& folder) {
  std::vector<std::string> found;
  if (!exists(folder)) return found;
  for (const auto& name : namesBelow(folder))
    if (name.find(".tmp-") != std::string::npos) found.push_back(name);
  return found;
}

// A scratch folder (its name holds a blank and a non-ASCII letter) with a
// HOME inside and gf-dispatch running on it.
class SaveOpenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    makeFolder(home);
    writeFile(image, randomBytes(4096, 1));
    session = std::make_unique<Session>(home);
  }
  void TearDown() override {
    if (!session || !session->Running()) return;
    EXPECT_EQ(session->Finish(), 0) << session->Stderr();
    EXPECT_FALSE(hasSanitizerReport(session->Stderr())) << session->Stderr();
  }

  // Save As through the scripted save panel.
  void SaveAs(const std::string& path) {
    session->Answer({Session::Button(0, path)});
    session->Route(eControllerApp, eMsgAppSaveAsProject);
  }
  // Open through the scripted open panel.
  void OpenWithPanel(const std::string& path) {
    session->Answer({Session::Button(0, path)});
    session->Route(eControllerApp, eMsgAppOpenProject);
  }
  std::string PendingAction() { return session->Route(eControllerApp, eMsgAppGetCurrentAction); }
  Json::Value RecentProjects() {
    return JsonHelper::ReadStringToJson(
        session->Route(eControllerPreferences, eMsgPrefsGetRecentProjects))["recent_projects"];
  }
  std::string LastTitle() const {
    const auto titles = session->Journal("SetWindowTitle");
    return titles.empty() ? std::string() : titles.back()["title"].asString();
  }
  std::vector<std::string> AlertMessages() const {
    std::vector<std::string> messages;
    for (const auto& dialog : session->Journal("ShowDialog"))
      if (dialog["kind"] == "alert") messages.push_back(dialog["message"].asString());
    return messages;
  }
  size_t RefusedQuits() const {
    size_t refused = 0;
    for (const auto& answer : session->Journal("AnswerPendingQuit"))
      if (!answer["terminate"].asBool()) ++refused;
    return refused;
  }

  TempDir dir;
  std::string home = dir / "home";
  std::string image = dir / "My Logo.png";
  std::unique_ptr<Session> session;
};

}  // namespace gf::test
