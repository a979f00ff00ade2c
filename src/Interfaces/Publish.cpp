#include "Interfaces/Publish.h"

#include "Delegates/PublishDelegate.h"
#include "JsonHelper.h"

namespace {

// A member's text when it is one.
bool textMember(const Json::Value& request, const char* key, std::string& text) {
  const Json::Value member = JsonHelper::GetMember(request, key);
  if (!member.isString()) return false;
  text = member.asString();
  return true;
}

// The folder address of a published layout ("…/layouts/L/") names no page,
// and a plain web server has no index page there: the user is given the
// page itself, "…/layouts/L/L.html". Any other address stays as it is.
std::string pageAddress(const std::string& url) {
  const std::string folders = "/layouts/";
  if (url.size() < 2 || url.back() != '/') return url;
  const size_t start = url.rfind('/', url.size() - 2);
  if (start == std::string::npos || start + 1 < folders.size() ||
      url.compare(start + 1 - folders.size(), folders.size(), folders) != 0)
    return url;
  const std::string layout = url.substr(start + 1, url.size() - start - 2);
  return layout.empty() ? url : url + layout + ".html";
}

}  // namespace

Publish::Publish(PublishDelegate* delegate, DispatcherManager* router)
    : IPublish(router), delegate_(delegate) {}

// Either member may come alone; a member that is not a text is absent.
std::string Publish::RefreshUploadUI(const std::string& request) {
  const Json::Value value = JsonHelper::ReadStringToJson(request);
  std::string progress;
  std::string notification;
  const bool hasProgress = textMember(value, "progress", progress);
  const bool hasLine = textMember(value, "notification", notification);
  if (!hasProgress && !hasLine) return {};
  // A publish sends thousands of these from the worker: it goes on without
  // waiting for the window, which takes a burst in one turn of its loop.
  PublishDelegate* delegate = delegate_;
  delegate_->PostOnMain([delegate, hasProgress, hasLine, progress = std::move(progress),
                         notification = std::move(notification)] {
    if (hasProgress) delegate->setMessageProgress(progress);
    if (hasLine) delegate->setNotification(notification);
  });
  return {};
}

std::string Publish::SuccessUploadUI(const std::string& request) {
  std::string url;
  textMember(JsonHelper::ReadStringToJson(request), "url", url);
  const std::string page = pageAddress(url);
  delegate_->OnMain([&] {
    delegate_->setSuccessURL(page);
    delegate_->finishedProgress(true);
  });
  return {};
}

// The error text came just before, in a 23102.
std::string Publish::ErrorUploadUI(const std::string&) {
  delegate_->OnMain([&] { delegate_->finishedProgress(false); });
  return {};
}

std::string Publish::FinishedProgressUI(const std::string&) { return {}; }

void Publish::startUpload() {
  delegate_->OnMain([&] { delegate_->startUpload(); });
}

void Publish::showKorvoSettingsDialog() {
  delegate_->OnMain([&] { delegate_->showKorvoSettingsDialog(); });
}
