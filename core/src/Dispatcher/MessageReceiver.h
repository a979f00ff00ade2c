#pragma once

#include <functional>
#include <map>
#include <string>

class DispatcherManager;

// Base of every controller and interface receiver: a table from message id
// to handler. A handler takes the request text and returns the reply text.
class MessageReceiver {
 public:
  using Handler = std::function<std::string(const std::string&)>;

  explicit MessageReceiver(DispatcherManager* router);
  MessageReceiver(const MessageReceiver&) = delete;
  MessageReceiver& operator=(const MessageReceiver&) = delete;

  // Runs the handler of messageId and replaces text by its reply; an unknown
  // id (other than 19102) is reported to the logger and leaves text as it
  // was. Nothing thrown by a handler gets past this call.
  virtual void TreatMessage(int messageId, std::string& text);

  // Whether a message would have any effect here; the router asks the
  // logger before it builds a log line. Everything by default.
  virtual bool WantsMessage(int messageId) const;

  // A log request given as its message alone: by default written as
  // {"message": message} and treated as messageId. The logger takes it as
  // it is, which spares the router's own entries a JSON round trip.
  virtual void TreatLogMessage(int messageId, const std::string& message);

  bool HasHandler(int messageId) const { return handlers_.count(messageId) != 0; }

 protected:
  // Not virtual on purpose: owners delete receivers through their own type.
  ~MessageReceiver() = default;

  // Binds messageId to a member operation of the derived class; a virtual
  // operation is resolved at call time, so a platform override runs.
  template <class Derived>
  void RegisterHandler(int messageId, std::string (Derived::*operation)(const std::string&)) {
    Derived* self = static_cast<Derived*>(this);
    handlers_[messageId] = [self, operation](const std::string& text) {
      return (self->*operation)(text);
    };
  }

  // Sends a message through the router and returns the reply text.
  std::string Send(int receiverId, int messageId, std::string text) const;
  // {"message": text} to the logger at error level (19105) or info (19103).
  void LogError(const std::string& message) const;
  void LogInfo(const std::string& message) const;
  // {"message": message, "okButton": okButton} to the alerts receiver
  // (17100): an alert with one button over the main window.
  void ShowAlert(const std::string& message, const char* okButton = "OK") const;

  DispatcherManager* Router() const { return router_; }
  void ClearRouter() { router_ = nullptr; }

 private:
  std::map<int, Handler> handlers_;
  DispatcherManager* router_;
};
