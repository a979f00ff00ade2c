#pragma once

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "Dispatcher/DispatcherManager.h"
#include "Dispatcher/MessageReceiver.h"
#include "Dispatcher/MessageTypes.h"
#include "JsonHelper.h"

namespace gf::test {

// Stands in for receiver 19000: keeps every log request (message id and the
// "message" member) and answers like the logger, with the request text.
class RecordingLogger final : public MessageReceiver {
 public:
  explicit RecordingLogger(DispatcherManager* router) : MessageReceiver(router) {
    for (int id = eMsgLoggerDebug; id <= eMsgLoggerFatalError; ++id)
      RegisterHandler(id, &RecordingLogger::Record);
  }
  void TreatMessage(int messageId, std::string& text) override {
    current_ = messageId;
    MessageReceiver::TreatMessage(messageId, text);
  }
  bool WantsMessage(int messageId) const override {
    return wantsDebug || messageId != eMsgLoggerDebug;
  }
  std::vector<std::pair<int, std::string>> Lines() const {
    std::lock_guard<std::mutex> guard(lock_);
    return lines_;
  }
  std::vector<std::string> LinesOf(int messageId) const {
    std::vector<std::string> out;
    for (const auto& [id, text] : Lines())
      if (id == messageId) out.push_back(text);
    return out;
  }
  bool wantsDebug = true;

 private:
  std::string Record(const std::string& text) {
    std::lock_guard<std::mutex> guard(lock_);
    lines_.emplace_back(current_, JsonHelper::GetString(JsonHelper::ReadStringToJson(text), "message"));
    return text;
  }
  thread_local static int current_;
  mutable std::mutex lock_;
  std::vector<std::pair<int, std::string>> lines_;
};

// A receiver that records the requests of the listed message ids and
// answers each with a fixed reply (or the request when reply is empty).
class RecordingReceiver final : public MessageReceiver {
 public:
  RecordingReceiver(DispatcherManager* router, std::vector<int> ids) : MessageReceiver(router) {
    for (const int id : ids) RegisterHandler(id, &RecordingReceiver::Record);
  }
  void TreatMessage(int messageId, std::string& text) override {
    lastId = messageId;
    MessageReceiver::TreatMessage(messageId, text);
  }
  std::vector<std::pair<int, std::string>> requests;
  std::string reply;
  int lastId = 0;

 private:
  std::string Record(const std::string& text) {
    requests.emplace_back(lastId, text);
    return reply.empty() ? text : reply;
  }
};

}  // namespace gf::test
