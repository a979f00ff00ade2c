#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "Interfaces/IKorvoLogIn.h"
#include "Interfaces/IPublish.h"
#include "TestTime.h"

namespace gf::test {

// What the platform operations were asked, in order, from any thread.
class Events {
 public:
  void Add(const std::string& event) {
    {
      std::lock_guard<std::mutex> guard(lock_);
      events_.push_back(event);
    }
    added_.notify_all();
  }
  // The index of the first event from index from on that starts with head,
  // waited for (the limit stretches with the machine's load); -1 if none came.
  int WaitFor(const std::string& head, std::chrono::milliseconds limit, size_t from = 0) const {
    int found = -1;
    std::unique_lock<std::mutex> guard(lock_);
    added_.wait_for(guard, scaled(limit), [&] {
      for (size_t i = from; i < events_.size() && found < 0; ++i)
        if (events_[i].compare(0, head.size(), head) == 0) found = static_cast<int>(i);
      return found >= 0;
    });
    return found;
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
  mutable std::condition_variable added_;
  std::vector<std::string> events_;
};

// The publish window as a test sees it: each operation noted with its text.
class TestPublish final : public IPublish {
 public:
  TestPublish(Events* events, DispatcherManager* router) : IPublish(router), events_(events) {}
  ~TestPublish() = default;

  std::string RefreshUploadUI(const std::string& request) override {
    events_->Add("refresh " + request);
    if (onRefresh) onRefresh(request);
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

  // Runs inside 23102 on the reporting thread, as a hand-over to a busy
  // main thread would; set before the reports come.
  std::function<void(const std::string&)> onRefresh;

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
