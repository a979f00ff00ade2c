#include "Dispatcher/DispatcherManager.h"

#include <mutex>

#include <boost/format.hpp>

#include "Dispatcher/LogRedaction.h"
#include "Dispatcher/MessageReceiver.h"
#include "Dispatcher/MessageTypes.h"
#include "Utils/JsonHelper.h"

namespace {

const char* const kNotAttached =
    "DispatcherManager has not the controller/interface with code %1% attached";
const char* const kDispatching =
    "DispatcherManager dispatching message eTypeMessage %1% to Controller %2% with message %3%";
const char* const kDispatched =
    "DispatcherManager dispatched message eTypeMessage %1% to Controller %2% with response %3%";

}  // namespace

bool DispatcherManager::AttachReceiver(int receiverId, MessageReceiver* receiver) {
  if (receiver == nullptr) return false;
  std::unique_lock<std::shared_mutex> guard(lock_);
  return receivers_.emplace(receiverId, receiver).second;
}

bool DispatcherManager::DeAttachReceiver(int receiverId) {
  std::unique_lock<std::shared_mutex> guard(lock_);
  return receivers_.erase(receiverId) != 0;
}

MessageReceiver* DispatcherManager::Find(int receiverId) const {
  std::shared_lock<std::shared_mutex> guard(lock_);
  const auto found = receivers_.find(receiverId);
  return found == receivers_.end() ? nullptr : found->second;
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
