#pragma once

#include <map>
#include <shared_mutex>
#include <string>

class MessageReceiver;

// The one synchronous message router: a sender names a receiver and a message
// and hands over a JSON text, which the handler's reply replaces. While the
// logger (19000) is attached every dispatch is logged before and after.
class DispatcherManager {
 public:
  DispatcherManager() = default;
  ~DispatcherManager() = default;
  DispatcherManager(const DispatcherManager&) = delete;
  DispatcherManager& operator=(const DispatcherManager&) = delete;

  // False when the id is taken (the earlier receiver stays).
  bool AttachReceiver(int receiverId, MessageReceiver* receiver);
  // False when nothing was attached under the id.
  bool DeAttachReceiver(int receiverId);

  // Runs the handler on the caller's thread; text holds the reply, or stays
  // as it was when nothing handled the message.
  void RouteMessage(int receiverId, int messageId, std::string& text);

 private:
  MessageReceiver* Find(int receiverId) const;
  void LogDispatch(MessageReceiver& logger, const char* format, int messageId, int receiverId,
                   const std::string& text) const;

  // Written at start-up and termination only; the lock is never held while
  // a handler runs.
  mutable std::shared_mutex lock_;
  std::map<int, MessageReceiver*> receivers_;
};
