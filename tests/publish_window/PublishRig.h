#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <json/value.h>

#include "Dispatcher/DispatcherManager.h"
#include "Dispatcher/MessageReceiver.h"
#include "Platform/scripted/ScriptedToolkit.h"

namespace gf::test {

// Stands in for a receiver: keeps "<message id> <text>" of every request
// of the listed ids in a log shared with other stand-ins, from any thread,
// and runs an optional hook before answering "".
class Inbox final : public MessageReceiver {
 public:
  struct Log {
    mutable std::mutex lock;
    std::vector<std::string> lines;
    std::vector<std::string> Lines() const;
    // The texts of one message id, in order.
    std::vector<std::string> Of(int messageId) const;
  };
  Inbox(DispatcherManager* router, Log& log, std::vector<int> ids);
  void TreatMessage(int messageId, std::string& text) override;
  std::function<void(int messageId, const std::string& text)> hook;

 private:
  std::string Record(const std::string& text);
  Log& log_;
  static thread_local int current_;
};

// The journal's lines as JSON, those of one call only when given.
std::vector<Json::Value> journalCalls(const platform::ScriptedToolkit& toolkit,
                                      const std::string& call = "");
// "window.control=value" of each SetControlValue since line `from`.
std::vector<std::string> controlChanges(const platform::ScriptedToolkit& toolkit, size_t from = 0);
// Adds the script and drains the main queue.
void play(platform::ScriptedToolkit& toolkit, const std::string& script);
// Runs work on a thread of its own while the main thread serves the queue,
// as the application does for a transfer worker; false when it did not end
// within the limit.
bool fromWorker(platform::ScriptedToolkit& toolkit, const std::function<void()>& work,
                std::chrono::milliseconds limit = std::chrono::seconds(10));

}  // namespace gf::test
