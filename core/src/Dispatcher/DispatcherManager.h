#pragma once

#include <array>
#include <atomic>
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
  bool IsAttached(int receiverId) const { return Find(receiverId) != nullptr; }

  // Runs the handler on the caller's thread; text holds the reply, or stays
  // as it was when nothing handled the message.
  void RouteMessage(int receiverId, int messageId, std::string& text);

 private:
  MessageReceiver* Find(int receiverId) const;

  static int SlotOf(int receiverId);

  // Written at start-up and termination only, while worker threads may still
  // dispatch: the application's ids (10000 to 31000 in steps of 1000) live in
  // atomic slots read without a lock, any other id in a locked map. No lock
  // is held while a handler runs.
  static constexpr int kFirstId = 10000;
  static constexpr int kIdStep = 1000;
  static constexpr int kSlots = 22;
  std::array<std::atomic<MessageReceiver*>, kSlots> slots_{};
  mutable std::shared_mutex lock_;
  std::map<int, MessageReceiver*> others_;
};
