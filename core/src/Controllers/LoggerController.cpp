#include "Controllers/LoggerController.h"

#include <ctime>

#include <wx/string.h>

#include "Dispatcher/MessageTypes.h"
#include "TraceSystem.h"
#include "JsonHelper.h"

namespace {

bool isLevel(int value) { return value >= eLogLevelOff && value <= eLogLevelDebug; }

// The lowest level at which a log message is written; 0 for other ids.
int thresholdOf(int messageId) {
  switch (messageId) {
    case eMsgLoggerDebug: return eLogLevelDebug;
    case eMsgLoggerInfo: return eLogLevelInfo;
    case eMsgLoggerWarn: return eLogLevelWarn;
    case eMsgLoggerError: return eLogLevelError;
    case eMsgLoggerFatalError: return eLogLevelFatal;
    default: return 0;
  }
}

std::string pathIdRequest(int pathId) { return JsonHelper::WriteMember("path_id", pathId); }

// asctime_r, because asctime's buffer is shared by every thread.
std::string localTimeText() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  char text[64] = {};
  if (::localtime_r(&now, &local) == nullptr || ::asctime_r(&local, text) == nullptr) return "\n";
  return text;
}

}  // namespace

LoggerController::LoggerController(DispatcherManager* router)
    : MessageReceiver(router), level_(eLogLevelDebug) {
  const int stored = JsonHelper::GetInt(
      JsonHelper::ReadStringToJson(Send(eControllerPreferences, eMsgPrefsGetLogLevel, "")),
      "level", eLogLevelDebug);
  // Only the preferences window stores levels, and only valid ones; anything
  // else in the file means debug, the default.
  level_ = isLevel(stored) ? stored : eLogLevelDebug;

  CreateDataFolders();
  const std::string logFile = JsonHelper::GetString(
      JsonHelper::ReadStringToJson(
          Send(eInterfaceFileSystem, eMsgFileSystemPathTo, pathIdRequest(ePathLogFile))),
      "path");

  TraceSystem* trace = TraceSystem::GetInstance();
  trace->Init(false, nullptr, wxString::FromUTF8("GF"), wxString::FromUTF8(logFile), true, true,
              false, false);
  trace->SetVerboseMode(true);

  RegisterHandler(eMsgLoggerSetLogLevel, &LoggerController::SetLogLevel);
  RegisterHandler(eMsgLoggerGetLogLevel, &LoggerController::GetLogLevel);
  RegisterHandler(eMsgLoggerDebug, &LoggerController::LogDebugMessages);
  RegisterHandler(eMsgLoggerInfo, &LoggerController::LogInfoMessages);
  RegisterHandler(eMsgLoggerWarn, &LoggerController::LogWarnMessages);
  RegisterHandler(eMsgLoggerError, &LoggerController::LogErrorMessages);
  RegisterHandler(eMsgLoggerFatalError, &LoggerController::LogFatalErrorMessages);
}

LoggerController::~LoggerController() { TraceSystem::ReleaseInstance(); }

// The data folder; the two other ids have no folder and create nothing.
void LoggerController::CreateDataFolders() const {
  for (const int pathId : {int(ePathAppSupportFolder), 13210, 13209}) {
    const std::string reply =
        Send(eInterfaceFileSystem, eMsgFileSystemPathTo, pathIdRequest(pathId));
    Send(eInterfaceFileSystem, eMsgFileSystemCreateDirectory, reply);
  }
}

void LoggerController::WriteMessageToLog(const std::string& entry) {
  // The file is UTF-8: the message's own bytes go in (text that is not
  // UTF-8 is read as ISO-8859-1), never a format.
  const std::string text = JsonHelper::ToValidUtf8(localTimeText() + entry + "\n\n");
  TraceSystem::GetInstance()->LogText(TS_MESSAGE, wxString::FromUTF8(text.data(), text.size()));
}

bool LoggerController::WantsMessage(int messageId) const {
  return level_.load(std::memory_order_relaxed) >= thresholdOf(messageId);
}

std::string LoggerController::SetLogLevel(const std::string& request) {
  const Json::Value value = JsonHelper::ReadStringToJson(request);
  if (!JsonHelper::HasInt(value, "level")) {
    LogError("Missing \"level\" param on SetLogLevel");
    return {};
  }
  const int level = JsonHelper::GetInt(value, "level");
  if (isLevel(level)) level_ = level;
  return {};
}

std::string LoggerController::GetLogLevel(const std::string&) {
  return JsonHelper::WriteMember("level", level_.load());
}

std::string LoggerController::LogAtLevel(const std::string& request, int messageId,
                                         const char* word) {
  if (!WantsMessage(messageId)) return request;
  const std::string message =
      JsonHelper::GetString(JsonHelper::ReadStringToJson(request), "message");
  WriteMessageToLog(word + message);
  return request;
}

std::string LoggerController::LogDebugMessages(const std::string& request) {
  return LogAtLevel(request, eMsgLoggerDebug, "GF Log Debug: ");
}

std::string LoggerController::LogInfoMessages(const std::string& request) {
  return LogAtLevel(request, eMsgLoggerInfo, "GF Log Info: ");
}

std::string LoggerController::LogWarnMessages(const std::string& request) {
  return LogAtLevel(request, eMsgLoggerWarn, "GF Log Warn: ");
}

std::string LoggerController::LogErrorMessages(const std::string& request) {
  return LogAtLevel(request, eMsgLoggerError, "GF Log Error: ");
}

std::string LoggerController::LogFatalErrorMessages(const std::string& request) {
  return LogAtLevel(request, eMsgLoggerFatalError, "GF Log Fatal Error: ");
}
