/*
 * Keeps the application's settings, recent projects and Korvo accounts in a settings database and
 * answers messages about them, mostly in JSON. InitSettings has to run first: it opens the
 * database and fetches the two table pointers, and until then readers answer defaults and writers
 * store nothing. Settings and recent projects go to the database on each call, while accounts are
 * served from a copy in memory, servers_, that is written through to its table. The handlers share
 * that state under one lock that is not recursive, so they collect their result while holding it
 * and send or log after letting it go.
 */
#include "Controllers/PreferencesController.h"

#include <algorithm>
#include <vector>

#include "Controllers/MySettingsHelper.h"
#include "Dispatcher/DispatcherManager.h"
#include "Dispatcher/MessageTypes.h"
#include "FtpWorkerDefs.h"
#include "JsonHelper.h"

namespace {

// The stored values are found by these texts, so after a rename the value kept under the old text
// is no longer read and the default comes back.
const char* const kLogLevel = "LOG_LEVEL";
const char* const kLastSaveLocation = "LAST_SAVE_LOCATION";
const char* const kRememberKorvo = "REMEMBER_LAST_KORVO_CREDENTIALS";
const char* const kShowSaveAlert = "SHOW_PUBLISH_SAVE_ALERT";
const char* const kLastKorvoUser = "LAST_KORVO_VALID_USER";
const char* const kLastExportLocation = "LAST_EXPORT_LOCATION";

// Added to the account name both when it is stored and when it is looked up: "demo" is kept as
// "demo (GF)". The two sides have to agree, and replies carry the name without it.
const char* const kKorvoSuffix = " (GF)";
const int kMaxRecentProjects = 10;

// The request as an object to add members to; anything else counts as {}.
Json::Value requestObject(const Json::Value& request) {
  // JsonCpp refuses to add a named member to an array, a text or a number, hence the fallback. An
  // object keeps its members, so the reply hands back what the caller sent along with the answer.
  return request.isObject() ? request : Json::Value(Json::objectValue);
}

// The name is only for display and may be repaired, but the path has to name the file exactly and
// goes out unchanged. Callers therefore check isSendablePath before using the entry.
Json::Value projectJson(const RecentProject& project) {
  Json::Value entry(Json::objectValue);
  entry["id"] = project.IDProject;
  entry["filename"] = JsonHelper::ToValidUtf8(project.ProjectName);
  entry["path"] = project.ProjectPath;
  return entry;
}

// A stored path that is not UTF-8 (from an older build or another tool)
// cannot travel as text: read as ISO-8859-1 it names another file. The
// entry stays stored for whoever can use it.
bool isSendablePath(const RecentProject& project) {
  return JsonHelper::IsValidUtf8(project.ProjectPath);
}

// The project goes last in the list, once, and the list keeps the newest
// ten, also when another running copy of the program saves projects too;
// whether the project was written.
bool SaveRecent(RecentProjects& table, const std::string& name, const std::string& path) {
  RecentProject project;
  project.Set(name, path);
  // A result of -1 is the sign of failure; any other counts as stored.
  return table.SaveNewest(project, kMaxRecentProjects) != -1;
}

}  // namespace

// Only the message table is filled here. The store opens later, in InitSettings, because its paths
// have to be asked from the file system receiver.
PreferencesController::PreferencesController(DispatcherManager* router)
    : MessageReceiver(router) {
  RegisterHandler(eMsgPrefsInitSettings, &PreferencesController::InitSettings);
  RegisterHandler(eMsgPrefsSetLogLevel, &PreferencesController::SetLogLevelSetting);
  RegisterHandler(eMsgPrefsGetLogLevel, &PreferencesController::GetLogLevelSetting);
  RegisterHandler(eMsgPrefsSaveRecentProject, &PreferencesController::SaveRecentProject);
  RegisterHandler(eMsgPrefsGetRecentProjects, &PreferencesController::GetRecentProjects);
  RegisterHandler(eMsgPrefsDeleteRecentProject, &PreferencesController::DeleteRecentProject);
  RegisterHandler(eMsgPrefsGetRecentProjectInfo, &PreferencesController::GetRecentProjectInfo);
  RegisterHandler(eMsgPrefsSetKorvoServerInfo, &PreferencesController::SetKorvoServerInfo);
  RegisterHandler(eMsgPrefsGetKorvoServerInfo, &PreferencesController::GetKorvoServerInfo);
  RegisterHandler(eMsgPrefsSetKorvoLastUserInfo, &PreferencesController::SetKorvoLastUserInfo);
  RegisterHandler(eMsgPrefsGetKorvoLastUserInfo, &PreferencesController::GetKorvoLastUserInfo);
  RegisterHandler(eMsgPrefsSetRememberKorvo, &PreferencesController::SetRememberKorvoLastUserInfo);
  RegisterHandler(eMsgPrefsGetRememberKorvo, &PreferencesController::GetRememberKorvoLastUserInfo);
  RegisterHandler(eMsgPrefsSetShowSaveAlert, &PreferencesController::SetShowSaveMessageAlert);
  RegisterHandler(eMsgPrefsGetShowSaveAlert, &PreferencesController::GetShowSaveMessageAlert);
  RegisterHandler(eMsgPrefsSetLastSaveLocation, &PreferencesController::SetLastSaveLocation);
  RegisterHandler(eMsgPrefsGetLastSaveLocation, &PreferencesController::GetLastSaveLocation);
  RegisterHandler(eMsgPrefsSetLastExportLocation, &PreferencesController::SetLastExportLocation);
  RegisterHandler(eMsgPrefsGetLastExportLocation, &PreferencesController::GetLastExportLocation);
}

// Accounts are written as they change; this last write keeps a working copy
// whose earlier write failed.
PreferencesController::~PreferencesController() {
  std::lock_guard<std::mutex> guard(lock_);
  // This has to come before the table pointer is cleared and the helper is destroyed, since the
  // write goes through both.
  if (serverTable_ != nullptr && unsaved_) serverTable_->SetServerList(servers_);
  ClearRouter();
  // The table pointers are borrowed from the helper, which this class owns, so they are dropped
  // before it goes.
  serverTable_ = nullptr;
  recentTable_ = nullptr;
  helper_.reset();
  servers_.clear();
}

// Asked from the helper on each use instead of being kept. Null means InitSettings has not run or
// the helper has no settings to give, and callers then use their default or report a failed write.
// The pointer is good only while lock_ is held, because InitSettings may replace the helper.
ExtraSettings* PreferencesController::ProgramSettings() {
  ExtraSettings* settings = nullptr;
  if (helper_ == nullptr || !helper_->GetInfo(settings)) return nullptr;
  return settings;
}

// The fallback serves twice: it is the answer when there is no store, and it is handed to the
// store as the default for the setting.
int PreferencesController::IntSetting(const char* name, int fallback) {
  ExtraSettings* settings = ProgramSettings();
  return settings != nullptr ? settings->GetProgramSettingAsInt(name, fallback) : fallback;
}

// Without a store the answer is empty, so the caller cannot tell that case from a setting that
// holds an empty text.
std::string PreferencesController::TextSetting(const char* name) {
  ExtraSettings* settings = ProgramSettings();
  return settings != nullptr ? settings->GetProgramSettingAsString(name, std::string())
                             : std::string();
}

// The outcome leaves the locked block in a flag so that the log line is written unlocked. A
// message that came back to this class during logging would otherwise wait for a lock its own
// thread holds.
void PreferencesController::StoreSetting(const char* name, const std::string& value,
                                         EDataType type) {
  bool stored = false;
  {
    std::lock_guard<std::mutex> guard(lock_);
    ExtraSettings* settings = ProgramSettings();
    stored = settings != nullptr && settings->SetProgramSetting(name, value, type);
  }
  if (!stored) LogNotStored(std::string("The setting ") + name);
}

void PreferencesController::LogNotStored(const std::string& what) const {
  LogError(what + " could not be stored in the settings database");
}

// Writes the pending text at most once. It stays in unreported_ as long as there is no router or
// no logger attached, and a later message tries again.
void PreferencesController::ReportUnopenedStore() {
  std::string report;
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (unreported_.empty() || Router() == nullptr || !Router()->IsAttached(eControllerLogger))
      return;
    // The swap empties unreported_ under the lock, so two threads arriving together cannot both
    // log the text.
    report.swap(unreported_);
  }
  LogError(report);
}

// The pending report is tried before the message is handled. InitSettings sets the text while it
// is being handled, so its own failure is reported with a later message at the earliest.
void PreferencesController::TreatMessage(int messageId, std::string& text) {
  ReportUnopenedStore();
  MessageReceiver::TreatMessage(messageId, text);
}

// A required text member stored as it came.
std::string PreferencesController::StoreText(const std::string& request, const char* member,
                                             const char* setting, const char* handler) {
  const Json::Value value = JsonHelper::ReadStringToJson(request);
  if (!JsonHelper::HasString(value, member)) {
    LogError(std::string("Missing \"") + member + "\" param on " + handler);
    return {};
  }
  StoreSetting(setting, JsonHelper::GetString(value, member), DT_STRING);
  // "{}" means the request was well formed, not that the value reached the database; a failed
  // write shows only in the log. The empty reply above is kept for a missing member.
  return "{}";
}

// A required boolean member stored as 1 or 0. An integer counts too (not 0
// is true): the auto-save sheet's checkbox sends 0 or 1.
std::string PreferencesController::StoreFlag(const std::string& request, const char* member,
                                             const char* setting, const char* handler) {
  const Json::Value value = JsonHelper::ReadStringToJson(request);
  if (!JsonHelper::HasBool(value, member) && !JsonHelper::HasInt(value, member)) {
    LogError(std::string("Missing \"") + member + "\" param on " + handler);
    return {};
  }
  // The boolean reading goes first and only an integer is compared with 0, so true, 1 and -1 all
  // store "1", while false and 0 store "0".
  const bool on = JsonHelper::HasBool(value, member) ? JsonHelper::GetBool(value, member)
                                                      : JsonHelper::GetInt(value, member) != 0;
  // Stored with the integer type because the readers fetch it through IntSetting and compare it
  // with 0.
  StoreSetting(setting, on ? "1" : "0", DT_INTEGER);
  return "{}";
}

// The paths are asked for and the database is opened before the lock is taken, as nothing may be
// sent while it is held. Other threads go on using the old state until the new helper is complete.
// The reply is "{}" even when the store did not open.
std::string PreferencesController::InitSettings(const std::string&) {
  const auto pathOf = [this](int pathId) {
    return JsonHelper::GetString(
        JsonHelper::ReadStringToJson(Send(eInterfaceFileSystem, eMsgFileSystemPathTo,
                                          JsonHelper::WriteMember("path_id", pathId))),
        "path");
  };
  const std::string database = pathOf(ePathSharedSettingsDb);
  const std::string seed = pathOf(ePathBundleSettingsDb);

  auto helper = std::make_unique<MySettingsHelper>();
  const bool opened = helper->Init("Glintforge", "1.0", database, seed);
  const std::string why = helper->GetLastError();

  std::lock_guard<std::mutex> guard(lock_);
  // A successful opening also clears a text left by an earlier failure that no logger has heard
  // yet.
  unreported_ = opened ? std::string()
                       : "The settings database " + database +
                             " could not be opened, settings are not kept in this session" +
                             (why.empty() ? std::string() : ". " + why);
  // On a repeated call these still point into the old helper, which the move below destroys, so
  // they are cleared first and fetched again from the new one.
  serverTable_ = nullptr;
  recentTable_ = nullptr;
  servers_.clear();
  helper_ = std::move(helper);
  // A store that did not open leaves the tables absent: handlers answer
  // the defaults and write nothing.
  if (!helper_->GetInfo(serverTable_)) serverTable_ = nullptr;
  if (!helper_->GetInfo(recentTable_)) recentTable_ = nullptr;
  // Without a table the list stays empty. Accounts set later are then held in memory and can still
  // be read back during the session.
  if (serverTable_ != nullptr) servers_ = serverTable_->GetServerList(false);
  return "{}";
}

// A request without a level stores 0; it is not refused the way the flag and text handlers refuse
// a missing member.
std::string PreferencesController::SetLogLevelSetting(const std::string& request) {
  const int level = JsonHelper::GetInt(JsonHelper::ReadStringToJson(request), "level", 0);
  StoreSetting(kLogLevel, IntToStr(level), DT_INTEGER);
  return "{}";
}

// 19205 is the answer when there is no store, and the default for a level that was never stored.
std::string PreferencesController::GetLogLevelSetting(const std::string&) {
  std::lock_guard<std::mutex> guard(lock_);
  return JsonHelper::WriteMember("level", IntSetting(kLogLevel, 19205));
}

std::string PreferencesController::SaveRecentProject(const std::string& request) {
  const Json::Value value = JsonHelper::ReadStringToJson(request);
  const std::string path = JsonHelper::GetString(value, "path");
  const std::string name = JsonHelper::GetString(value, "filename");
  bool stored = false;
  {
    std::lock_guard<std::mutex> guard(lock_);
    stored = recentTable_ != nullptr && SaveRecent(*recentTable_, name, path);
  }
  // The path was handed to the table with the bytes that came; it is repaired only for the log
  // line.
  if (!stored) LogNotStored("The recent project " + JsonHelper::ToValidUtf8(path));
  return "{}";
}

// Newest first; an entry whose path cannot travel is left out with one
// error line, neither listed nor taken for gone.
std::string PreferencesController::GetRecentProjects(const std::string&) {
  Json::Value list(Json::arrayValue);
  std::vector<std::string> leftOut;
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (recentTable_ != nullptr) {
      // The list belongs to the table, so it is walked under the lock. The newest entry is last in
      // it, hence the backward walk: projects saved as A, B, C are answered as C, B, A.
      const auto& projects = recentTable_->GetRecentProjects();
      for (auto it = projects.rbegin(); it != projects.rend(); ++it) {
        if (isSendablePath(*it))
          list.append(projectJson(*it));
        else
          leftOut.push_back(it->ProjectPath);
      }
    }
  }
  // The paths were collected above so that these lines can be logged after the lock is released.
  for (const std::string& path : leftOut)
    LogError("GetRecentProjects: left out " + JsonHelper::ToShownPath(path) +
             " (shown as ISO-8859-1): its path is not UTF-8");
  return JsonHelper::WriteMember("recent_projects", list);
}

// The reply is the same whether or not an entry was removed, so an unknown id is no error for the
// caller.
std::string PreferencesController::DeleteRecentProject(const std::string& request) {
  const int id = JsonHelper::GetInt(JsonHelper::ReadStringToJson(request), "id");
  std::lock_guard<std::mutex> guard(lock_);
  if (recentTable_ != nullptr) recentTable_->DeleteRecentProject(id);
  return "{}";
}

// An entry whose path cannot travel comes without "path" (an unknown id
// has an empty one), so that no one takes another file for it.
std::string PreferencesController::GetRecentProjectInfo(const std::string& request) {
  Json::Value reply = requestObject(JsonHelper::ReadStringToJson(request));
  const int id = JsonHelper::GetInt(reply, "id");
  RecentProject project;
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (recentTable_ != nullptr) project = recentTable_->GetRecentProjectById(id);
  }
  reply["filename"] = JsonHelper::ToValidUtf8(project.ProjectName);
  // The reply starts as a copy of the request, so a "path" the caller sent would come back as if
  // it were the stored one. That is why the member is removed and not just left unset.
  if (isSendablePath(project))
    reply["path"] = project.ProjectPath;
  else
    reply.removeMember("path");
  return JsonHelper::WriteJsonToString(reply);
}

std::string PreferencesController::SetKorvoServerInfo(const std::string& request) {
  const Json::Value value = JsonHelper::ReadStringToJson(request);
  // All four members are checked before anything changes, so an incomplete request cannot leave a
  // half-filled account. Their values may be empty texts.
  for (const char* member : {"server_name", "user_name", "password", "slugs"}) {
    if (!JsonHelper::HasString(value, member)) {
      LogError("Missing \"server_name\" or \"user_name\" or other param on SetKorvoServerInfo");
      return {};
    }
  }
  const std::string name = JsonHelper::GetString(value, "server_name") + kKorvoSuffix;
  const std::string user = JsonHelper::GetString(value, "user_name");
  const std::string password = JsonHelper::GetString(value, "password");
  const std::string slugs = JsonHelper::GetString(value, "slugs");

  bool stored = false;
  {
    std::lock_guard<std::mutex> guard(lock_);
    // Another instance may have stored this account since: its record is
    // the one to change. A copy holding an unstored change stays as it is.
    if (serverTable_ != nullptr && !unsaved_ && serverTable_->RefreshServers())
      servers_ = serverTable_->GetServerList(false);
    // The search has to follow the refresh, because replacing servers_ would leave an earlier
    // iterator dangling.
    auto found = std::find_if(servers_.begin(), servers_.end(),
                              [&](const ServerInfo& server) { return server.ServerName == name; });
    if (found != servers_.end()) {
      // The record is changed in place, so it keeps its key and its position. The password is
      // compared through GetServerPass, the same reader that GetKorvoServerInfo answers with.
      if (found->ServerUser != user) found->ServerUser = user;
      if (found->GetServerPass() != password) found->ServerPass = password;
      if (found->comment != slugs) found->comment = slugs;
    } else {
      // A new account goes to the front of the list. The insert can invalidate the iterator found,
      // which is not used after it.
      ServerInfo account;
      account.ServerName = name;
      account.ServerUser = user;
      account.ServerPass = password;
      account.comment = slugs;
      account.Protocol = PR_KORVO;
      servers_.insert(servers_.begin(), account);
    }
    // Written through at once, then read back so a new record has its key;
    // a failed write keeps the working copy for the next try.
    if (serverTable_ != nullptr) {
      stored = serverTable_->SetServerList(servers_);
      if (stored) servers_ = serverTable_->GetServerList(false);
    }
    // Without a table stored is still false, so the copy counts as unsaved too. The mark keeps the
    // next call from refreshing over the change and makes the destructor try once more if there is
    // a table.
    unsaved_ = !stored;
  }
  if (!stored) LogNotStored("The Korvo account " + JsonHelper::GetString(value, "server_name"));
  return "{}";
}

// Answers from the copy in memory and does not reread the table. An account changed by another
// running copy shows up here only after SetKorvoServerInfo has refreshed the list or InitSettings
// has run again.
std::string PreferencesController::GetKorvoServerInfo(const std::string& request) {
  Json::Value reply = requestObject(JsonHelper::ReadStringToJson(request));
  if (!JsonHelper::HasString(reply, "server_name")) {
    LogError("Missing \"server_name\" param on GetKorvoServerInfo");
    return {};
  }
  const std::string name = JsonHelper::GetString(reply, "server_name") + kKorvoSuffix;
  ServerInfo account;  // the answer when nothing matches: id -1
  bool found = false;
  {
    std::lock_guard<std::mutex> guard(lock_);
    const auto match = std::find_if(servers_.begin(), servers_.end(),
                                    [&](const ServerInfo& server) { return server.ServerName == name; });
    if (match != servers_.end()) {
      // Copied out so that the reply can be built after the lock is released, when the list may
      // already have changed.
      account = *match;
      found = true;
    }
  }
  // An unknown account is a normal answer with empty texts and id -1; only a request without
  // "server_name" gets an empty reply.
  reply["user_name"] = found ? account.ServerUser : std::string();
  reply["password"] = found ? account.GetServerPass() : std::string();
  reply["slugs"] = found ? account.comment : std::string();
  reply["server_id"] = found ? account.IDServer : -1;
  return JsonHelper::WriteJsonToString(reply);
}

// The name is stored as it came, without the suffix of the account list, so the stored value can
// go straight into a GetKorvoServerInfo request.
std::string PreferencesController::SetKorvoLastUserInfo(const std::string& request) {
  return StoreText(request, "server_name", kLastKorvoUser, "SetKorvoLastUserInfo");
}

std::string PreferencesController::GetKorvoLastUserInfo(const std::string&) {
  std::lock_guard<std::mutex> guard(lock_);
  return JsonHelper::WriteMember("server_name", JsonHelper::ToValidUtf8(TextSetting(kLastKorvoUser)));
}

std::string PreferencesController::SetRememberKorvoLastUserInfo(const std::string& request) {
  return StoreFlag(request, "remember_korvo", kRememberKorvo, "SetRememberKorvoLastUserInfo");
}

std::string PreferencesController::GetRememberKorvoLastUserInfo(const std::string&) {
  std::lock_guard<std::mutex> guard(lock_);
  // The default of 1 means the answer is true until someone has stored 0.
  return JsonHelper::WriteMember("remember_korvo", IntSetting(kRememberKorvo, 1) != 0);
}

std::string PreferencesController::SetShowSaveMessageAlert(const std::string& request) {
  return StoreFlag(request, "show_save_alert", kShowSaveAlert, "SetShowSaveMessageAlert");
}

std::string PreferencesController::GetShowSaveMessageAlert(const std::string&) {
  std::lock_guard<std::mutex> guard(lock_);
  // On by default as well, so the alert counts as wanted until it is turned off.
  return JsonHelper::WriteMember("show_save_alert", IntSetting(kShowSaveAlert, 1) != 0);
}

// The save dialogs send the folder as plain text, not JSON.
std::string PreferencesController::SetLastSaveLocation(const std::string& request) {
  // The whole request is the value, so there is no member to miss, and an empty request replaces
  // the stored folder with an empty text.
  StoreSetting(kLastSaveLocation, request, DT_STRING);
  return "{}";
}

std::string PreferencesController::GetLastSaveLocation(const std::string&) {
  Json::Value reply(Json::objectValue);
  {
    std::lock_guard<std::mutex> guard(lock_);
    reply["last_save_path"] = JsonHelper::ToValidUtf8(TextSetting(kLastSaveLocation));
  }
  reply["folder_exists"] = true;
  return JsonHelper::WriteJsonToString(reply);
}

// The folder the export chooser opens in next time.
std::string PreferencesController::SetLastExportLocation(const std::string& request) {
  // This folder comes as a JSON member, unlike the save folder, so a request of plain text is
  // logged and refused.
  return StoreText(request, "path", kLastExportLocation, "SetLastExportLocation");
}

// The answer is an empty text while no folder has been stored or when there is no store.
std::string PreferencesController::GetLastExportLocation(const std::string&) {
  std::lock_guard<std::mutex> guard(lock_);
  return JsonHelper::WriteMember("last_export_path",
                                 JsonHelper::ToValidUtf8(TextSetting(kLastExportLocation)));
}
