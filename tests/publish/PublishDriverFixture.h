#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <json/value.h>

#include "DriverHome.h"
#include "DriverProcess.h"
#include "KorvoService.h"
#include "RigConfig.h"
#include "StagedTree.h"

namespace gf::test {

// gf-dispatch of a staged tree whose api-base names a fresh Korvo test
// server instance: the user kEmail (password kPassword) with the sites
// "mysite" (7) and "other" (8), and the suspended "frozen" (9).
class PublishDriverTest : public ::testing::Test {
 protected:
  static constexpr const char* kEmail = "s@x.org";
  static constexpr const char* kPassword = "Pw-7q!k s3cret";
  static constexpr int kSite = 7;

  PublishDriverTest();

  std::unique_ptr<DriverProcess> Start();
  // One request line; the reply text ("" when the answer was not a reply).
  std::string Send(DriverProcess& driver, int receiver, int message, const std::string& text = "");
  std::string Send(DriverProcess& driver, int receiver, int message, const Json::Value& request);
  bool Script(DriverProcess& driver, const Json::Value& script);
  // 12100 with these credentials.
  void LogIn(DriverProcess& driver, const std::string& password = kPassword);
  // Asks 20108 until the account is stored (bounded): its record.
  Json::Value WaitStored(DriverProcess& driver, std::chrono::seconds limit = std::chrono::seconds(20));
  // The layout "Menu", a login and the publish request (12103) until the
  // success window shows; a fatal failure when it does not.
  void PublishMenuUntilSuccess(DriverProcess& driver, const Json::Value& request);
  // Waits (bounded) until the journal has count entries of call (that
  // match, when a member/value filter is given).
  bool WaitJournal(const std::string& call, size_t count,
                   std::chrono::seconds limit = std::chrono::seconds(30),
                   const std::string& member = "", const std::string& value = "") const;
  std::vector<Json::Value> Journal(const std::string& call) const { return home.Journal(call); }
  // The journal's texts set on a window's control, in order.
  std::vector<std::string> ControlValues(const std::string& window, const std::string& control) const;

  // Files below folder with their MD5 ("rel/path" -> hex).
  static std::map<std::string, std::string> LocalTree(const std::string& folder);
  // The site's tree below prefix, as {"rel/path": md5} without folders.
  std::map<std::string, std::string> SiteTree(const std::string& prefix, int account = kSite) const;
  // Waits (bounded) until the site holds every file of expected below prefix.
  bool WaitSiteTree(const std::string& prefix, const std::map<std::string, std::string>& expected,
                    std::chrono::seconds limit = std::chrono::seconds(60)) const;
  // The logged service requests of one message id.
  std::vector<Json::Value> Requests(int messageId) const { return service->Requests(messageId); }
  size_t PutCount() const;
  bool Fault(const std::string& json) const;
  // The site address of a site (by default "mysite") on this instance.
  std::string SiteUrl(const std::string& slug = "mysite") const;
  // The transfer window's notification lines name every file of expected
  // (by its file name) exactly once.
  void ExpectEachFileOnce(const std::map<std::string, std::string>& expected) const;
  // The password in no form in the log: plain, JSON-escaped or percent-encoded.
  void ExpectNoPasswordIn(const std::string& text) const;
  // A staged folder W/upload/layouts/L with a page and a few files.
  std::string StageFolder(const std::string& layout) const;
  // A saved project "<layout>.gf" of the applied template with two images,
  // the account's e-mail address and the site slug (none when empty), and
  // the editor page scripted as the application's page answers.
  void SavedProject(DriverProcess& driver, const std::string& layout, const std::string& slug);
  // User events in one script.
  bool Events(DriverProcess& driver, const Json::Value& events);

  RigConfig rig;
  std::unique_ptr<korvotest::KorvoService> service;
  DriverHome home;
  std::unique_ptr<StagedTree> tree;
};

}  // namespace gf::test
