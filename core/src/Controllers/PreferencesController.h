#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "Dispatcher/MessageReceiver.h"
#include "ExtraSettings.h"
#include "RecentProjects.h"
#include "ServersInfo.h"

class MySettingsHelper;

// Receiver 20000: the application's door to the settings store. Program
// settings, recent projects and the stored Korvo accounts; everything is
// written to the database at once. Reached from the main thread and from
// transfer worker threads (20107, 20109), so one lock covers the helper, the
// tables and the server list, and nothing is dispatched while it is held.
class PreferencesController final : public MessageReceiver {
 public:
  using ServerList = decltype(std::declval<ServersInfo&>().GetServerList(false));

  explicit PreferencesController(DispatcherManager* router);
  ~PreferencesController();

  // Reports a store that did not open before the first message the logger
  // can hear (it starts after this controller).
  void TreatMessage(int messageId, std::string& text) override;

  std::string InitSettings(const std::string& request);                  // 20100
  std::string SetLogLevelSetting(const std::string& request);            // 20101
  std::string GetLogLevelSetting(const std::string& request);            // 20102
  std::string SaveRecentProject(const std::string& request);             // 20103
  std::string GetRecentProjects(const std::string& request);             // 20104
  std::string DeleteRecentProject(const std::string& request);           // 20105
  std::string GetRecentProjectInfo(const std::string& request);          // 20106
  std::string SetKorvoServerInfo(const std::string& request);            // 20107
  std::string GetKorvoServerInfo(const std::string& request);            // 20108
  std::string SetKorvoLastUserInfo(const std::string& request);          // 20109
  std::string GetKorvoLastUserInfo(const std::string& request);          // 20110
  std::string SetRememberKorvoLastUserInfo(const std::string& request);  // 20111
  std::string GetRememberKorvoLastUserInfo(const std::string& request);  // 20112
  std::string SetShowSaveMessageAlert(const std::string& request);       // 20113
  std::string GetShowSaveMessageAlert(const std::string& request);       // 20114
  std::string SetLastSaveLocation(const std::string& request);           // 20116
  std::string GetLastSaveLocation(const std::string& request);           // 20117
  std::string SetLastExportLocation(const std::string& request);         // 20118
  std::string GetLastExportLocation(const std::string& request);         // 20119

 private:
  // Callers hold lock_.
  ExtraSettings* ProgramSettings();
  int IntSetting(const char* name, int fallback);
  std::string TextSetting(const char* name);
  // These take the lock themselves and log (unlocked) what was not stored.
  void StoreSetting(const char* name, const std::string& value, EDataType type);
  void LogNotStored(const std::string& what) const;
  void ReportUnopenedStore();
  // Takes the lock itself; logs (unlocked) when the member is missing.
  std::string StoreFlag(const std::string& request, const char* member, const char* setting,
                        const char* handler);
  std::string StoreText(const std::string& request, const char* member, const char* setting,
                        const char* handler);

  std::mutex lock_;
  std::unique_ptr<MySettingsHelper> helper_;
  ServerList servers_;
  ServersInfo* serverTable_ = nullptr;
  RecentProjects* recentTable_ = nullptr;
  // servers_ holds a change the table does not.
  bool unsaved_ = false;
  // Why the store did not open, until the logger has heard it.
  std::string unreported_;
};
