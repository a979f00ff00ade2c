#pragma once

#include <atomic>
#include <string>

#include "Dispatcher/MessageReceiver.h"

// Receiver 19000: the application log. Starts the trace log on "gflog.txt"
// of the data folder, keeps the current level and writes one entry per log
// request the level lets through, from any thread.
class LoggerController final : public MessageReceiver {
 public:
  explicit LoggerController(DispatcherManager* router);
  ~LoggerController();

  // One entry: the local time in asctime form, the text, a blank line.
  static void WriteMessageToLog(const std::string& entry);

  // The level decides before anything is built.
  bool WantsMessage(int messageId) const override;
  // 19102 to 19106 given as the message alone: the entry their handlers
  // write, without the JSON round trip.
  void TreatLogMessage(int messageId, const std::string& message) override;

  std::string SetLogLevel(const std::string& request);            // 19100
  std::string GetLogLevel(const std::string& request);            // 19101
  std::string LogDebugMessages(const std::string& request);       // 19102
  std::string LogInfoMessages(const std::string& request);        // 19103
  std::string LogWarnMessages(const std::string& request);        // 19104
  std::string LogErrorMessages(const std::string& request);       // 19105
  std::string LogFatalErrorMessages(const std::string& request);  // 19106

 private:
  std::string LogAtLevel(const std::string& request, int messageId);
  // Writes the entry of word + message.
  static void WriteEntry(const char* word, const std::string& message);
  void CreateDataFolders() const;

  // Read on every thread that logs, written on the main thread.
  std::atomic<int> level_;
};
