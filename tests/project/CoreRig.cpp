/*
 * Wires real receivers and stubs to one dispatcher so that tests can read back everything sent
 * between them. A message routed by a test reaches a spy, which records it and then lets a hook,
 * the wrapped receiver or the reply table produce the answer in the same text. The records of the
 * spies land in one log behind the rig's mutex, and the query methods work on copies of it.
 * Receivers are attached after the router exists and detached before they are destroyed.
 */
#include "CoreRig.h"

#include <fstream>
#include <sstream>

#include <boost/filesystem.hpp>

#include "Dispatcher/MessageTypes.h"
#include "Interfaces/FileSystem.h"
#include "JsonHelper.h"

namespace gf::test {

Spy::Spy(DispatcherManager* router, int id, std::function<void(const Sent&)> record,
         MessageReceiver* inner)
    : MessageReceiver(router), id_(id), record_(std::move(record)), inner_(inner) {}

void Spy::TreatMessage(int messageId, std::string& text) {
  // Recorded before anything handles it, so the log keeps the request rather than the reply, and
  // messages sent while handling it come after their cause.
  record_(Sent{id_, messageId, text});
  std::function<std::string(const std::string&)> hook;
  {
    // The hook is copied out and run after the lock is released. A handler that routes a message
    // back to this spy would otherwise lock the same non-recursive mutex twice.
    std::lock_guard<std::mutex> guard(lock_);
    const auto found = hooks_.find(messageId);
    if (found != hooks_.end()) hook = found->second;
  }
  if (hook) {
    text = hook(text);
    return;
  }
  if (inner_ != nullptr) {
    inner_->TreatMessage(messageId, text);
    return;
  }
  std::lock_guard<std::mutex> guard(lock_);
  const auto reply = replies_.find(messageId);
  text = reply != replies_.end() ? reply->second : std::string();
}

void Spy::OnMessage(int messageId, std::function<std::string(const std::string&)> handler) {
  std::lock_guard<std::mutex> guard(lock_);
  hooks_[messageId] = std::move(handler);
}

// The dispatch lines of the logger would drown what the tests look for.
bool Spy::WantsMessage(int messageId) const {
  return !(id_ == eControllerLogger && messageId == eMsgLoggerDebug);
}

void Spy::SetReply(int messageId, const std::string& reply) {
  std::lock_guard<std::mutex> guard(lock_);
  replies_[messageId] = reply;
}

CoreRig::CoreRig() {
  Stub(eControllerLogger);
  Attach<FileSystem>(eInterfaceFileSystem, toolkit);
  const auto pathOf = [this](int id) {
    const std::string reply =
        Route(eInterfaceFileSystem, eMsgFileSystemPathTo, JsonHelper::WriteMember("path_id", id));
    return Parse(reply)["path"].asString();
  };
  // Asking for the paths is itself logged, so the log is cleared last and a test starts with an
  // empty one.
  working_ = pathOf(ePathWorkingFolder);
  resources_ = pathOf(ePathBundleResources);
  ClearLog();
}

CoreRig::~CoreRig() {
  // The router forgets the spies first. Then the receivers go, newest first, and last the spies,
  // which hold only plain pointers to them.
  for (const auto& spy : spies_) router.DeAttachReceiver(spy.first);
  while (!owned_.empty()) owned_.pop_back();
  spies_.clear();
}

void CoreRig::AttachSpied(int id, MessageReceiver* inner) {
  auto spy = std::make_unique<Spy>(
      &router, id,
      [this](const Sent& sent) {
        std::lock_guard<std::mutex> guard(lock_);
        log_.push_back(sent);
      },
      inner);
  router.AttachReceiver(id, spy.get());
  // A second attachment at the same id destroys the former spy here, so detach that id first and
  // keep no reference to the old spy.
  spies_[id] = std::move(spy);
}

Spy& CoreRig::Stub(int id) {
  AttachSpied(id, nullptr);
  return *spies_.at(id);
}

std::string CoreRig::Route(int receiver, int message, std::string text) {
  router.RouteMessage(receiver, message, text);
  return text;
}

std::string CoreRig::Route(int receiver, int message, const Json::Value& request) {
  return Route(receiver, message, JsonHelper::WriteJsonToString(request));
}

std::vector<Sent> CoreRig::Log() const {
  std::lock_guard<std::mutex> guard(lock_);
  return log_;
}

std::vector<std::string> CoreRig::Trail() const {
  std::vector<std::string> trail;
  for (const Sent& sent : Log())
    if (sent.receiver != eControllerLogger)
      trail.push_back(std::to_string(sent.receiver) + "/" + std::to_string(sent.message));
  return trail;
}

std::vector<Sent> CoreRig::SentTo(int message) const {
  std::vector<Sent> found;
  for (const Sent& sent : Log())
    if (sent.message == message) found.push_back(sent);
  return found;
}

std::vector<std::string> CoreRig::Logged(int level) const {
  std::vector<std::string> lines;
  for (const Sent& sent : SentTo(level))
    lines.push_back(JsonHelper::GetString(JsonHelper::ReadStringToJson(sent.text), "message"));
  return lines;
}

void CoreRig::ClearLog() {
  std::lock_guard<std::mutex> guard(lock_);
  log_.clear();
}

// ClearLog does not touch the toolkit's journal, so earlier calls are still found; take the last
// entry for the latest state.
std::vector<Json::Value> CoreRig::Calls(const std::string& call) const {
  std::vector<Json::Value> found;
  for (const std::string& line : toolkit.Journal()) {
    Json::Value entry = Parse(line);
    if (entry["call"] == call) found.push_back(entry);
  }
  return found;
}

std::string CoreRig::ReadFile(const std::string& path) { return TempHome::Read(path); }

void CoreRig::WriteFile(const std::string& path, const std::string& content) {
  boost::filesystem::create_directories(boost::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

bool CoreRig::Exists(const std::string& path) { return boost::filesystem::exists(path); }

Json::Value Parse(const std::string& text) { return JsonHelper::ReadStringToJson(text); }

std::string Compact(const Json::Value& value) { return JsonHelper::WriteJsonToString(value); }

}  // namespace gf::test
