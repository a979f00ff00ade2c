#include "Dispatcher/DispatcherManager.h"

#include <mutex>

#include <boost/format.hpp>

#include "LogRedaction.h"
#include "Dispatcher/MessageReceiver.h"
#include "Dispatcher/MessageTypes.h"
#include "JsonHelper.h"

namespace {

const char* const kNotAttached =
    "DispatcherManager has not the controller/interface with code %1% attached";

// A dispatch log line: head + message id + " to Controller " + receiver id +
// tail + text.
struct DispatchLine {
  const char* head;
  const char* tail;
};

const DispatchLine kDispatching = {"DispatcherManager dispatching message eTypeMessage ",
                                   " with message "};
const DispatchLine kDispatched = {"DispatcherManager dispatched message eTypeMessage ",
                                  " with response "};

void logDispatch(MessageReceiver& logger, const DispatchLine& line, int messageId,
                 int receiverId, const std::string& text) {
  // The text may hold passwords and bytes that are not UTF-8: neither may
  // reach the log file as they are.
  std::string message;
  message.reserve(text.size() + 128);
  message.append(line.head)
      .append(std::to_string(messageId))
      .append(" to Controller ")
      .append(std::to_string(receiverId))
      .append(line.tail);
  if (!JsonHelper::IsValidUtf8(text))
    message.append(MaskPasswords(JsonHelper::ToValidUtf8(text)));
  else if (MayHoldPassword(text))
    message.append(MaskPasswords(text));
  else
    message.append(text);
  // Straight to the logger, not through RouteMessage: its own messages are
  // never logged.
  logger.TreatLogMessage(eMsgLoggerDebug, message);
}

}  // namespace

int DispatcherManager::SlotOf(int receiverId) {
  if (receiverId < kFirstId || receiverId % kIdStep != 0) return -1;
  const int slot = (receiverId - kFirstId) / kIdStep;
  return slot < kSlots ? slot : -1;
}

bool DispatcherManager::AttachReceiver(int receiverId, MessageReceiver* receiver) {
  if (receiver == nullptr) return false;
  const int slot = SlotOf(receiverId);
  if (slot >= 0) {
    MessageReceiver* empty = nullptr;
    return slots_[slot].compare_exchange_strong(empty, receiver);
  }
  std::unique_lock<std::shared_mutex> guard(lock_);
  return others_.emplace(receiverId, receiver).second;
}

bool DispatcherManager::DeAttachReceiver(int receiverId) {
  const int slot = SlotOf(receiverId);
  if (slot >= 0) return slots_[slot].exchange(nullptr) != nullptr;
  std::unique_lock<std::shared_mutex> guard(lock_);
  return others_.erase(receiverId) != 0;
}

MessageReceiver* DispatcherManager::Find(int receiverId) const {
  const int slot = SlotOf(receiverId);
  if (slot >= 0) return slots_[slot].load(std::memory_order_acquire);
  std::shared_lock<std::shared_mutex> guard(lock_);
  const auto found = others_.find(receiverId);
  return found == others_.end() ? nullptr : found->second;
}

void DispatcherManager::RouteMessage(int receiverId, int messageId, std::string& text) {
  if (receiverId == eControllerLogger) {
    // Messages to the logger itself are never logged.
    if (MessageReceiver* logger = Find(eControllerLogger)) logger->TreatMessage(messageId, text);
    return;
  }

  // Each receiver is looked up once; the logger again after the handler,
  // which may have detached it or changed its level.
  MessageReceiver* const target = Find(receiverId);
  if (MessageReceiver* const logger = Find(eControllerLogger)) {
    if (target == nullptr) {
      std::string entry = JsonHelper::WriteMember(
          "message", boost::str(boost::format(kNotAttached) % receiverId));
      RouteMessage(eControllerLogger, eMsgLoggerError, entry);
      return;
    }
    if (logger->WantsMessage(eMsgLoggerDebug))
      logDispatch(*logger, kDispatching, messageId, receiverId, text);
  }
  if (target == nullptr) return;
  target->TreatMessage(messageId, text);
  MessageReceiver* const logger = Find(eControllerLogger);
  if (logger != nullptr && logger->WantsMessage(eMsgLoggerDebug))
    logDispatch(*logger, kDispatched, messageId, receiverId, text);
}
