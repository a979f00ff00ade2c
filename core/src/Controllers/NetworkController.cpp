/*
 * Logs a user in to the Korvo service, uploads to it and passes the outcome on to preferences, log
 * and windows. Login and upload requests are checked here, given the service address by ApiBase
 * and handed to the tasker as a ServerInfo record. Account details come back through
 * ApplyKorvoAccountInfo, which stores them under the user name. UploadToKorvo later reads them
 * from preferences by that same name, so an upload needs an earlier stored login. Upload progress,
 * failure and success each go to the log and to the publish window.
 */
#include "Controllers/NetworkController.h"

#include "Dispatcher/MessageTypes.h"
#include "FtpWorkerDefs.h"
#include "JsonHelper.h"
#include "LogRedaction.h"
#include "ServerInfo.h"
#include "Utils/EncodeHelper.h"
#include "Utils/MyCommTasker.h"
#include "Utils/SafeFileIO.h"
#include "Utils/StringUtils.h"

namespace {

const char* const kApiScheme = "https://";
const char* const kApiPath = "/api/korvo/";

// One address: the scheme, a host, the API path, nothing that is blank or
// a control character.
bool isApiBase(const std::string& text) {
  const std::string scheme = kApiScheme;
  if (text.compare(0, scheme.size(), scheme) != 0 || !StringUtils::endsWith(text, kApiPath)) return false;
  if (text.size() <= scheme.size() + std::string(kApiPath).size()) return false;
  // Read as unsigned, so bytes from 0x80 up are not taken for negative values and refused as
  // control characters.
  for (const unsigned char c : text) {
    if (c <= 0x20 || c == 0x7f) return false;
  }
  return true;
}

// "host[:port]" of an API address that isApiBase accepted.
std::string hostOf(const std::string& base) {
  // With "host:8443" after the scheme, start is 8 and the next slash is at 17, which gives 9
  // characters. The slash is always found, because an accepted address ends with the API path.
  const size_t start = std::string(kApiScheme).size();
  return base.substr(start, base.find('/', start) - start);
}

// The file's one line without its line end.
std::string firstLine(const std::string& content) {
  // Without a line feed, find gives npos and substr takes the whole content. A carriage return
  // left from a CRLF ending goes next, since isApiBase would refuse it as a control character.
  std::string line = content.substr(0, content.find('\n'));
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

}  // namespace

const char* const NetworkController::kLoginFailedMessage =
    "Please check that you've entered the correct information and try logging in again, or go to "
    "the Quillfern website to manage your account details.";
const char* const NetworkController::kUploadFailedProgress = "Error while connecting to Korvo";
const char* const NetworkController::kApiBaseFile = "korvo/api-base";

NetworkController::NetworkController(DispatcherManager* router) : MessageReceiver(router) {
  RegisterHandler(eMsgNetworkKorvoStartGetAccountInfo, &NetworkController::KorvoStartGetAccountInfo);
  RegisterHandler(eMsgNetworkApplyKorvoAccountInfo, &NetworkController::ApplyKorvoAccountInfo);
  RegisterHandler(eMsgNetworkErrorKorvoAccountInfo, &NetworkController::ErrorKorvoAccountInfo);
  RegisterHandler(eMsgNetworkUploadToKorvo, &NetworkController::UploadToKorvo);
  RegisterHandler(eMsgNetworkCancelTransfer, &NetworkController::CancelTransfer);
  tasker_ = std::make_unique<MyCommTasker>(this, false);
}

// The tasker was given a pointer to this controller, so it is destroyed first, while the other
// members still exist.
NetworkController::~NetworkController() { tasker_.reset(); }

void NetworkController::Stop() { tasker_->Stop(); }

// Returns the service address, read once from the resources folder and then kept. The file
// parameter receives the path only when the file has to be looked up; a kept address leaves it
// untouched, so callers use it only after a failure. Failures are not kept: the next call reads
// the file again.
std::optional<std::string> NetworkController::ApiBase(std::string& file) {
  {
    // Held only around the kept value, not during the messages and the file read below. Two first
    // calls may therefore both read the file, and the later one stores its result.
    std::lock_guard<std::mutex> guard(baseLock_);
    if (apiBase_) return apiBase_;
  }
  const std::string resources = JsonHelper::GetString(
      JsonHelper::ReadObject(Send(eInterfaceFileSystem, eMsgFileSystemPathTo,
                                  JsonHelper::WriteMember("path_id", ePathBundleResources))),
      "path");
  file = resources + "/" + kApiBaseFile;
  const std::optional<std::string> content = resources.empty() ? std::nullopt : gf::readRegularFile(file);
  const std::string base = content ? firstLine(*content) : std::string();
  if (!isApiBase(base)) {
    LogError("The Korvo service address in \"" + JsonHelper::ToValidUtf8(file) +
             "\" is missing or not one line that starts with \"https://\" and ends with "
             "\"/api/korvo/\"");
    return std::nullopt;
  }
  std::lock_guard<std::mutex> guard(baseLock_);
  apiBase_ = base;
  return apiBase_;
}

// Wraps the text in the "message" member that ErrorUpload reads. The text can hold a file path or
// request text, so it is made valid UTF-8 before it goes into JSON.
void NetworkController::FailUpload(const std::string& message) {
  ErrorUpload(JsonHelper::WriteMember("message", JsonHelper::ToValidUtf8(message)));
}

// An incomplete request gets an empty reply; otherwise the reply is "{}", even when no address is
// found and the user has already been alerted. The reply therefore does not tell whether the login
// worked.
std::string NetworkController::KorvoStartGetAccountInfo(const std::string& request) {
  const Json::Value value = JsonHelper::ReadStringToJson(request);
  const std::string email = JsonHelper::GetString(value, "userEmail");
  const std::string password = JsonHelper::GetString(value, "userPassword");
  if (email.empty() || password.empty()) {
    LogError("Missing param on KorvoStartGetAccountInfo");
    return {};
  }
  std::string file;
  const std::optional<std::string> base = ApiBase(file);
  if (!base) {
    ErrorKorvoAccountInfo("");
    return "{}";
  }
  ServerInfo record;
  record.ServerName = email;
  record.ServerUser = email;
  record.ServerPass = password;
  record.Protocol = PR_KORVO;
  record.Url = *base;
  tasker_->GetKorvoAccounts(&record);
  return "{}";
}

std::string NetworkController::ApplyKorvoAccountInfo(const std::string& request) {
  using JsonHelper::GetMember;
  const Json::Value value = JsonHelper::ReadStringToJson(request);
  const Json::Value response = GetMember(value, "response");
  // Everything is checked before anything is stored, so an incomplete answer leaves the stored
  // account as it was.
  if (!JsonHelper::HasMember(value, "user_name") || !JsonHelper::HasMember(value, "password") ||
      !JsonHelper::HasMember(GetMember(response, "user_account"), "email_address") ||
      !GetMember(response, "korvo_accounts").isArray()) {
    LogError("Missing param on ApplyKorvoAccountInfo");
    return {};
  }
  const std::string user = JsonHelper::GetString(value, "user_name");
  Json::Value stored(Json::objectValue);
  stored["server_name"] = user;
  stored["user_name"] = user;
  stored["password"] = JsonHelper::GetString(value, "password");
  // The response is stored as JSON text inside a string member, not as a nested object, so a
  // reader has to parse it a second time.
  stored["slugs"] = JsonHelper::WriteMember("response", response);
  Send(eControllerPreferences, eMsgPrefsSetKorvoServerInfo, JsonHelper::WriteJsonToString(stored));
  Send(eControllerPreferences, eMsgPrefsSetKorvoLastUserInfo,
       JsonHelper::WriteMember("server_name", user));
  // Sent last, so the account is already in preferences when the login window refreshes.
  Send(eInterfaceKorvoLogIn, eMsgKorvoLogInRefreshAccount, request);
  return "{}";
}

std::string NetworkController::ErrorKorvoAccountInfo(const std::string&) {
  ShowAlert(kLoginFailedMessage);
  return {};
}

void NetworkController::KorvoServiceUnreached(const std::string& reason) {
  std::string file;
  const std::optional<std::string> base = ApiBase(file);
  // Without a usable address the alert simply leaves out the host.
  const std::string at = base ? " at " + hostOf(*base) : std::string();
  ShowAlert("The Korvo service" + at + " could not be reached: " + reason +
            ". Check your connection to the Internet and try logging in again.");
}

std::string NetworkController::UploadToKorvo(const std::string& request) {
  const Json::Value value = JsonHelper::ReadStringToJson(request);
  if (!JsonHelper::HasString(value, "userEmail") || !JsonHelper::HasString(value, "path") ||
      !JsonHelper::HasString(value, "slug_id")) {
    LogError("Missing param on UploadToKorvo");
    return {};
  }
  const std::string email = JsonHelper::GetString(value, "userEmail");
  std::string file;
  const std::optional<std::string> base = ApiBase(file);
  if (!base) {
    FailUpload("Publishing is not set up: the file \"" + JsonHelper::ToValidUtf8(file) +
               "\" does not name a Korvo service address.");
    return "{}";
  }
  const Json::Value stored = JsonHelper::ReadObject(
      Send(eControllerPreferences, eMsgPrefsGetKorvoServerInfo, JsonHelper::WriteMember("server_name", email)));
  ServerInfo record;
  // -1 stands in when the stored account has no "server_id".
  record.IDServer = JsonHelper::GetInt(stored, "server_id", -1);
  record.ServerName = JsonHelper::GetString(stored, "server_name");
  record.ServerUser = JsonHelper::GetString(stored, "user_name");
  record.ServerPass = JsonHelper::GetString(stored, "password");
  record.Protocol = PR_KORVO;
  record.Url = *base;
  // Without a stored account the service would be asked to create one.
  if (record.ServerUser.empty() || record.ServerPass.empty()) {
    FailUpload("No Korvo account is stored for " + email + ".");
    return "{}";
  }
  tasker_->Upload(&record, JsonHelper::GetString(value, "path"),
                  JsonHelper::GetString(value, "slug_id"));
  return "{}";
}

std::string NetworkController::CancelTransfer(const std::string&) {
  tasker_->CancelUpload();
  return {};
}

std::string NetworkController::RefreshUploadWithMessage(const std::string& request) {
  const Json::Value value = JsonHelper::ReadStringToJson(request);
  Json::Value log(Json::objectValue);
  // A notification takes precedence over progress for the log entry, while the publish window gets
  // the whole request unchanged.
  if (JsonHelper::HasMember(value, "notification")) {
    log["message"] = JsonHelper::GetMember(value, "notification");
  } else if (JsonHelper::HasMember(value, "progress")) {
    log["message"] = JsonHelper::GetMember(value, "progress");
  }
  Send(eControllerLogger, eMsgLoggerInfo, MaskPasswords(JsonHelper::WriteJsonToString(log)));
  Send(eInterfacePublish, eMsgPublishRefreshUploadUI, request);
  return {};
}

// Expects the text in "message" and shows it as the notification, with a fixed progress text
// beside it. The reply to the refresh is the request of the error message that follows, so the two
// must stay in this order.
std::string NetworkController::ErrorUpload(const std::string& request) {
  Send(eControllerLogger, eMsgLoggerError, MaskPasswords(request));
  Json::Value progress(Json::objectValue);
  progress["notification"] = JsonHelper::GetMember(JsonHelper::ReadStringToJson(request), "message");
  progress["progress"] = kUploadFailedProgress;
  const std::string left =
      Send(eInterfacePublish, eMsgPublishRefreshUploadUI, JsonHelper::WriteJsonToString(progress));
  Send(eInterfacePublish, eMsgPublishErrorUploadUI, left);
  return {};
}

std::string NetworkController::SuccessUpload(const std::string& request) {
  const Json::Value value = JsonHelper::ReadStringToJson(request);
  if (!JsonHelper::HasString(value, "url")) {
    LogError("Missing param \"url\" on SuccessUpload");
    return {};
  }
  Send(eControllerLogger, eMsgLoggerInfo, MaskPasswords(request));
  const Json::Value project = JsonHelper::ReadObject(Send(eControllerProject, eMsgProjectGetData, ""));
  const std::string layout = JsonHelper::GetString(project, "layout_name");
  // Blanks and other bytes of the layout name must not break the address.
  const std::string page =
      JsonHelper::GetString(value, "url") + "layouts/" + EncodeHelper::encodeUrlChars(layout) + "/";
  Send(eInterfacePublish, eMsgPublishSuccessUploadUI, JsonHelper::WriteMember("url", page));
  return {};
}
