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
const char* const kDispatching =
    "DispatcherManager dispatching message eTypeMessage %1% to Controller %2% with message %3%";
const char* const kDispatched =
    "DispatcherManager dispatched message eTypeMessage %1% to Controller %2% with response %3%";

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

void DispatcherManager::LogDispatch(MessageReceiver& logger, const char* format, int messageId,
                                    int receiverId, const std::string& text) const {
  // The text may hold passwords and bytes that are not UTF-8: neither may
  // reach the log file as they are.
  const std::string message = boost::str(boost::format(format) % messageId % receiverId %
                                         MaskPasswords(JsonHelper::ToValidUtf8(text)));
  std::string entry = JsonHelper::WriteMember("message", message);
  logger.TreatMessage(eMsgLoggerDebug, entry);
}

void DispatcherManager::RouteMessage(int receiverId, int messageId, std::string& text) {
  if (receiverId == eControllerLogger) {
    // Messages to the logger itself are never logged.
    if (MessageReceiver* logger = Find(eControllerLogger)) logger->TreatMessage(messageId, text);
    return;
  }

  MessageReceiver* logger = Find(eControllerLogger);
  if (logger != nullptr) {
    if (Find(receiverId) == nullptr) {
      std::string entry = JsonHelper::WriteMember(
          "message", boost::str(boost::format(kNotAttached) % receiverId));
      RouteMessage(eControllerLogger, eMsgLoggerError, entry);
      return;
    }
    if (logger->WantsMessage(eMsgLoggerDebug))
      LogDispatch(*logger, kDispatching, messageId, receiverId, text);
  }

  if (MessageReceiver* target = Find(receiverId)) target->TreatMessage(messageId, text);

  logger = Find(eControllerLogger);
  if (logger != nullptr && logger->WantsMessage(eMsgLoggerDebug))
    LogDispatch(*logger, kDispatched, messageId, receiverId, text);
}
