/*
 * Turns a message id into a handler call and carries outgoing messages to the router, with request
 * and reply sharing one string. A handler runs on the sender's thread and may send further
 * messages before it returns, so dispatches nest.
 */
#include "Dispatcher/MessageReceiver.h"

#include <exception>

#include <boost/format.hpp>

#include "Dispatcher/DispatcherManager.h"
#include "Dispatcher/MessageTypes.h"
#include "JsonHelper.h"

MessageReceiver::MessageReceiver(DispatcherManager* router) : router_(router) {}

void MessageReceiver::TreatMessage(int messageId, std::string& text) {
  const auto found = handlers_.find(messageId);
  if (found == handlers_.end()) {
    // A receiver without a debug handler drops 19102 quietly; otherwise a debug line sent to it
    // would produce an error entry as well.
    if (messageId != eMsgLoggerDebug)
      LogError(boost::str(
          boost::format("MessageReceiver has not the the method with code %1% attached") %
          messageId));
    return;
  }
  // A handler's failure must not unwind into the sender (a page bridge, a
  // worker thread): the text stays as it was and the logger hears of it.
  std::string what;
  try {
    // Assigned only after the handler returns, so it can read the request by reference throughout.
    text = found->second(text);
    return;
  } catch (const std::exception& error) {
    // Copied because the exception object may be gone once this block ends.
    what = error.what();
  } catch (...) {
    what = "unknown exception";
  }
  LogError(boost::str(
               boost::format("MessageReceiver caught an error in the method with code %1%: ") %
               messageId) +
           JsonHelper::ToValidUtf8(what));
}

bool MessageReceiver::WantsMessage(int) const { return true; }

void MessageReceiver::TreatLogMessage(int messageId, const std::string& message) {
  std::string request = JsonHelper::WriteMember("message", message);
  TreatMessage(messageId, request);
}

std::string MessageReceiver::Send(int receiverId, int messageId, std::string text) const {
  // With no router or no such receiver, the caller gets its own request back as the reply.
  if (router_ != nullptr) router_->RouteMessage(receiverId, messageId, text);
  return text;
}

void MessageReceiver::LogError(const std::string& message) const {
  Send(eControllerLogger, eMsgLoggerError, JsonHelper::WriteMember("message", message));
}

void MessageReceiver::LogInfo(const std::string& message) const {
  Send(eControllerLogger, eMsgLoggerInfo, JsonHelper::WriteMember("message", message));
}

void MessageReceiver::ShowAlert(const std::string& message, const char* okButton) const {
  Json::Value alert(Json::objectValue);
  alert["message"] = JsonHelper::ToValidUtf8(message);
  alert["okButton"] = okButton;
  Send(eInterfaceAlerts, eMsgAlertsDisplayEditorAlertDialog, JsonHelper::WriteJsonToString(alert));
}
