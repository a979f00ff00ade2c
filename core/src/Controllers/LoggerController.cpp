#include "Controllers/LoggerController.h"

#include <ctime>
#include <string>

#include <wx/string.h>

#include "Dispatcher/MessageTypes.h"
#include "TraceSystem.h"
#include "JsonHelper.h"

namespace {

bool isLevel(int value) { return value >= eLogLevelOff && value <= eLogLevelDebug; }

// A log message: the lowest level at which it is written and its word.
struct LogKind {
  int threshold;
  const char* word;
};

// Null for ids that are not log messages.
const LogKind* kindOf(int messageId) {
  static const LogKind kinds[] = {{eLogLevelDebug, "GF Log Debug: "},
                                  {eLogLevelInfo, "GF Log Info: "},
                                  {eLogLevelWarn, "GF Log Warn: "},
                                  {eLogLevelError, "GF Log Error: "},
                                  {eLogLevelFatal, "GF Log Fatal Error: "}};
  if (messageId < eMsgLoggerDebug || messageId > eMsgLoggerFatalError) return nullptr;
  return &kinds[messageId - eMsgLoggerDebug];
}

int thresholdOf(int messageId) {
  const LogKind* kind = kindOf(messageId);
  return kind == nullptr ? 0 : kind->threshold;
}

std::string pathIdRequest(int pathId) { return JsonHelper::WriteMember("path_id", pathId); }

// asctime_r, because asctime's buffer is shared by every thread. Formed
// once a second per thread: a dispatch writes two entries.
const std::string& localTimeText() {
  thread_local bool anyFormed = false;
  thread_local std::time_t formedAt = 0;
  thread_local std::string formed;
  const std::time_t now = std::time(nullptr);
  if (anyFormed && now == formedAt) return formed;
  std::tm local{};
  char text[64] = {};
  if (::localtime_r(&now, &local) == nullptr || ::asctime_r(&local, text) == nullptr) {
    formed = "\n";
  } else {
    formed = text;
  }
  anyFormed = true;
  formedAt = now;
  return formed;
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

void LoggerController::WriteMessageToLog(const std::string& entry) { WriteEntry("", entry); }

void LoggerController::WriteEntry(const char* word, const std::string& message) {
  // The file is UTF-8: the message's own bytes go in (text that is not
  // UTF-8 is read as ISO-8859-1), never a format. Handed over in pieces,
  // not joined: a dispatch entry may be megabytes long.
  TraceSystem* trace = TraceSystem::GetInstance();
  if (JsonHelper::IsValidUtf8(message)) {
    trace->LogText(TS_MESSAGE, {localTimeText(), word, message, "\n\n"});
  } else {
    trace->LogText(TS_MESSAGE, {localTimeText(), word, JsonHelper::ToValidUtf8(message), "\n\n"});
  }
}

void LoggerController::TreatLogMessage(int messageId, const std::string& message) {
  const LogKind* kind = kindOf(messageId);
  if (kind == nullptr) {
    MessageReceiver::TreatLogMessage(messageId, message);
    return;
  }
  if (WantsMessage(messageId)) WriteEntry(kind->word, message);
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

std::string LoggerController::LogAtLevel(const std::string& request, int messageId) {
  if (!WantsMessage(messageId)) return request;
  WriteEntry(kindOf(messageId)->word,
             JsonHelper::GetString(JsonHelper::ReadStringToJson(request), "message"));
  return request;
}

std::string LoggerController::LogDebugMessages(const std::string& request) {
  return LogAtLevel(request, eMsgLoggerDebug);
}

std::string LoggerController::LogInfoMessages(const std::string& request) {
  return LogAtLevel(request, eMsgLoggerInfo);
}

std::string LoggerController::LogWarnMessages(const std::string& request) {
  return LogAtLevel(request, eMsgLoggerWarn);
}

std::string LoggerController::LogErrorMessages(const std::string& request) {
  return LogAtLevel(request, eMsgLoggerError);
}

std::string LoggerController::LogFatalErrorMessages(const std::string& request) {
  return LogAtLevel(request, eMsgLoggerFatalError);
}
