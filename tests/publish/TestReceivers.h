#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "Interfaces/IKorvoLogIn.h"
#include "Interfaces/IPublish.h"

namespace gf::test {

// What the platform operations were asked, in order, from any thread.
class Events {
 public:
  void Add(const std::string& event) {
    std::lock_guard<std::mutex> guard(lock_);
    events_.push_back(event);
  }
  std::vector<std::string> All() const {
    std::lock_guard<std::mutex> guard(lock_);
    return events_;
  }
  void Clear() {
    std::lock_guard<std::mutex> guard(lock_);
    events_.clear();
  }

 private:
  mutable std::mutex lock_;
  std::vector<std::string> events_;
};

// The publish window as a test sees it: each operation noted with its text.
class TestPublish final : public IPublish {
 public:
  TestPublish(Events* events, DispatcherManager* router) : IPublish(router), events_(events) {}
  ~TestPublish() = default;

  std::string RefreshUploadUI(const std::string& request) override {
    events_->Add("refresh " + request);
    return request;
  }
  std::string SuccessUploadUI(const std::string& request) override {
    events_->Add("success " + request);
    return {};
  }
  std::string ErrorUploadUI(const std::string&) override {
    events_->Add("error");
    return {};
  }
  std::string FinishedProgressUI(const std::string&) override { return {}; }
  void startUpload() override { events_->Add("startUpload"); }
  void showKorvoSettingsDialog() override { events_->Add("sheet"); }

 private:
  Events* events_;
};

class TestKorvoLogIn final : public IKorvoLogIn {
 public:
  TestKorvoLogIn(Events* events, DispatcherManager* router) : IKorvoLogIn(router), events_(events) {}

  void ReloadData(const std::string& email) override { events_->Add("reload " + email); }
  void AddSlug(const std::string& slug, const std::string& site) override {
    events_->Add("slug " + slug + " " + site);
  }
  void UpdateSlugSelected() override { events_->Add("select"); }

 private:
  Events* events_;
};

}  // namespace gf::test
