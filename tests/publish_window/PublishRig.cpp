/*
 * Records what receivers are sent and what the scripted toolkit did, and runs test steps against
 * that toolkit. An Inbox notes the message id per thread, lets the base class dispatch, and Record
 * then joins id and text into a log shared under its mutex. The other helpers filter the toolkit's
 * journal or drain its main queue, so they belong on the thread that serves that queue.
 */
#include "PublishRig.h"

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "JsonHelper.h"
#include "TestTime.h"

namespace gf::test {

thread_local int Inbox::current_ = 0;

std::vector<std::string> Inbox::Log::Lines() const {
  std::lock_guard<std::mutex> guard(lock);
  return lines;
}

// The blank in the prefix keeps id 1210 from matching "12103 ...". Lines() takes the lock itself,
// so taking it here too would deadlock.
std::vector<std::string> Inbox::Log::Of(int messageId) const {
  const std::string prefix = std::to_string(messageId) + " ";
  std::vector<std::string> texts;
  for (const auto& line : Lines())
    if (line.rfind(prefix, 0) == 0) texts.push_back(line.substr(prefix.size()));
  return texts;
}

// The log is kept by reference and must outlive the Inbox.
Inbox::Inbox(DispatcherManager* router, Log& log, std::vector<int> ids)
    : MessageReceiver(router), log_(log) {
  for (const int id : ids) RegisterHandler(id, &Inbox::Record);
}

// Handlers receive only the text, so the id has to be set before dispatching.
void Inbox::TreatMessage(int messageId, std::string& text) {
  current_ = messageId;
  MessageReceiver::TreatMessage(messageId, text);
}

std::string Inbox::Record(const std::string& text) {
  {
    std::lock_guard<std::mutex> guard(log_.lock);
    log_.lines.push_back(std::to_string(current_) + " " + text);
  }
  // Called after the lock is released, so a hook may read the log or send further messages.
  if (hook) hook(current_, text);
  return {};
}

std::vector<Json::Value> journalCalls(const platform::ScriptedToolkit& toolkit,
                                      const std::string& call) {
  std::vector<Json::Value> calls;
  for (const auto& line : toolkit.Journal()) {
    Json::Value value = JsonHelper::ReadStringToJson(line);
    if (call.empty() || value["call"].asString() == call) calls.push_back(value);
  }
  return calls;
}

std::vector<std::string> controlChanges(const platform::ScriptedToolkit& toolkit, size_t from) {
  std::vector<std::string> changes;
  const auto journal = toolkit.Journal();
  for (size_t i = from; i < journal.size(); ++i) {
    const Json::Value value = JsonHelper::ReadStringToJson(journal[i]);
    if (value["call"].asString() != "SetControlValue") continue;
    changes.push_back(value["window"].asString() + "." + value["control"].asString() + "=" +
                      value["value"].asString());
  }
  return changes;
}

void play(platform::ScriptedToolkit& toolkit, const std::string& script) {
  // A failed assertion leaves only this function, not the calling test.
  ASSERT_EQ(toolkit.AddScript(JsonHelper::ReadStringToJson(script)), "") << script;
  toolkit.Drain();
}

bool fromWorker(platform::ScriptedToolkit& toolkit, const std::function<void()>& work,
                std::chrono::milliseconds limit) {
  std::atomic<bool> done{false};
  std::thread worker([&] {
    work();
    done = true;
  });
  const auto end = std::chrono::steady_clock::now() + gf::test::scaled(limit);
  while (!done && std::chrono::steady_clock::now() < end) {
    toolkit.Drain();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Read once, so that the shutdown and the returned result agree even if the worker ends in
  // between.
  const bool ended = done;
  // A worker still waiting gets false from the queue and ends.
  if (!ended) toolkit.ShutdownMainQueue();
  // The worker uses local variables by reference, so it must be joined before returning.
  worker.join();
  return ended;
}

}  // namespace gf::test
