#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <json/value.h>

#include "Dispatcher/DispatcherManager.h"
#include "Dispatcher/MessageReceiver.h"
#include "Platform/scripted/ScriptedToolkit.h"
#include "TempHome.h"

namespace gf::test {

// One message as a receiver got it.
struct Sent {
  int receiver;
  int message;
  std::string text;
};

// Stands at a receiver id and writes down every message it gets, in one
// log shared by all spies. With an inner receiver it passes the message on;
// without one it answers from its table ("" for anything not listed).
class Spy final : public MessageReceiver {
 public:
  Spy(DispatcherManager* router, int id, std::function<void(const Sent&)> record,
      MessageReceiver* inner);
  ~Spy() = default;

  void TreatMessage(int messageId, std::string& text) override;
  bool WantsMessage(int messageId) const override;

  void SetReply(int messageId, const std::string& reply);
  // Runs instead of the table, or of the inner receiver, for that message
  // (it may send messages).
  void OnMessage(int messageId, std::function<std::string(const std::string&)> handler);

 private:
  const int id_;
  std::function<void(const Sent&)> record_;
  MessageReceiver* inner_;
  mutable std::mutex lock_;
  std::map<int, std::string> replies_;
  std::map<int, std::function<std::string(const std::string&)>> hooks_;
};

// A dispatcher on a fresh HOME with the real file system at 13000 and a
// recording logger at 19000. Real receivers are attached behind spies, so
// the order of everything sent can be read back from one log.
class CoreRig {
 public:
  CoreRig();
  ~CoreRig();
  CoreRig(const CoreRig&) = delete;
  CoreRig& operator=(const CoreRig&) = delete;

  // A receiver of type T made with (toolkit?, router) and attached at id.
  template <class T, class... Args>
  T& Attach(int id, Args&&... args) {
    auto receiver = std::make_shared<T>(std::forward<Args>(args)..., &router);
    AttachSpied(id, receiver.get());
    owned_.push_back(receiver);
    return *receiver;
  }
  // A recording stub at id (replies "" unless told otherwise).
  Spy& Stub(int id);
  Spy& StubAt(int id) { return *spies_.at(id); }

  std::string Route(int receiver, int message, std::string text = std::string());
  std::string Route(int receiver, int message, const char* text) {
    return Route(receiver, message, std::string(text));
  }
  std::string Route(int receiver, int message, const Json::Value& request);

  std::vector<Sent> Log() const;
  // The messages sent since the log was last cleared, without those to the
  // logger; each as "receiver/message".
  std::vector<std::string> Trail() const;
  std::vector<Sent> SentTo(int message) const;
  // The "message" texts logged at that level (19105 for errors).
  std::vector<std::string> Logged(int level = 19105) const;
  void ClearLog();

  // The toolkit's journal entries of one call ("LoadPage", ...).
  std::vector<Json::Value> Calls(const std::string& call) const;

  // W and B, as the file system names them.
  const std::string& Working() const { return working_; }
  const std::string& Resources() const { return resources_; }

  static std::string ReadFile(const std::string& path);
  static void WriteFile(const std::string& path, const std::string& content);
  static bool Exists(const std::string& path);

  TempHome home;
  gf::platform::ScriptedToolkit toolkit;
  DispatcherManager router;

 private:
  void AttachSpied(int id, MessageReceiver* inner);

  mutable std::mutex lock_;
  std::vector<Sent> log_;
  std::map<int, std::unique_ptr<Spy>> spies_;
  std::vector<std::shared_ptr<void>> owned_;
  std::string working_;
  std::string resources_;
};

Json::Value Parse(const std::string& text);
std::string Compact(const Json::Value& value);

}  // namespace gf::test
