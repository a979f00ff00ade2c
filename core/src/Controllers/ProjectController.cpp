/*
 * Holds the open project as two models, the current one and the one that counts as saved, with the
 * path of its file, which is empty while it has none. Setting data touches only the current model;
 * new, open and save make the two equal, and revert copies the saved one back. Whether there are
 * changes is asked of the page first and read from the models only if it gives no usable answer. A
 * save packs the editor's snapshot folder into the target through the file system receiver, and
 * the models and path change only after that worked. One lock covers all three and is released
 * before messages are sent.
 */
#include "Controllers/ProjectController.h"

#include "Dispatcher/MessageTypes.h"
#include "Interfaces/IWebBrowser.h"
#include "Models/ProjectFileName.h"
#include "Models/WorkingPaths.h"
#include "Utils/ConfinedPath.h"
#include "Utils/FileReplies.h"
#include "JsonHelper.h"
#include "Utils/SafeFileIO.h"
#include "Utils/StagingFolder.h"

namespace {

// The members of the project data and where they live in the model.
struct Field {
  const char* name;
  std::string ProjectModel::*member;
};

// Reading and setting both walk this table, so one new row makes a member available to both. Which
// fields count as changed is decided separately, in ProjectModel.
const Field kFields[] = {
    {"layout_name", &ProjectModel::layout_name}, {"html", &ProjectModel::html},
    {"user_email", &ProjectModel::user_email},   {"slug_id", &ProjectModel::slug_id},
    {"wireframe", &ProjectModel::wireframe},
};

// The text form of a project member: a string as it is, null as "", a
// boolean as "true"/"false". Numbers, arrays and objects have none and
// leave their field alone.
std::optional<std::string> fieldText(const Json::Value& value) {
  if (value.isString()) return value.asString();
  if (value.isNull()) return std::string();
  if (value.isBool()) return std::string(value.asBool() ? "true" : "false");
  return std::nullopt;
}

// How the page's "response" reads as a truth value.
bool truthOf(const Json::Value& value) {
  switch (value.type()) {
    case Json::nullValue: return false;
    case Json::intValue: return value.asInt64() != 0;
    case Json::uintValue: return value.asUInt64() != 0;
    case Json::realValue: return value.asDouble() != 0.0;
    // Only the empty text is false, so "0" and "false" both read as true.
    case Json::stringValue: return !value.asString().empty();
    case Json::booleanValue: return value.asBool();
    case Json::arrayValue:
    case Json::objectValue: return !value.empty();
  }
  // The switch names every JsonCpp value type; this line only gives the function a result on every
  // path.
  return false;
}

// Why a project file cannot be written at target, or nothing. The save
// removes the snapshot folder afterwards, so the file must not lie in it.
std::optional<std::string> unusableSaveTarget(const std::string& target,
                                              const std::string& snapshot) {
  // The empty test has to come first, since front() on an empty string is undefined.
  if (target.empty() || target.front() != '/') return "the path is not absolute";
  // System calls end a path at the first NUL, so the file written would have a shorter name than
  // the one asked for.
  if (target.find('\0') != std::string::npos) return "the path holds a NUL character";
  // The leading slash checked above means rfind always finds one: "/home/a.gf" gives "a.gf" and
  // "/home/" gives an empty name, which is refused.
  const std::string name = target.substr(target.rfind('/') + 1);
  if (name.empty() || name == "." || name == "..") return "the path does not end in a file name";
  if (gf::isInsideFolder(target, snapshot)) return "the path lies inside the save snapshot";
  return std::nullopt;
}

}  // namespace

ProjectController::ProjectController(DispatcherManager* router) : MessageReceiver(router) {
  RegisterHandler(eMsgProjectGetData, &ProjectController::GetProjectData);
  RegisterHandler(eMsgProjectSetData, &ProjectController::SetProjectData);
  RegisterHandler(eMsgProjectSaveData, &ProjectController::SaveProjectData);
  RegisterHandler(eMsgProjectIsThereChanges, &ProjectController::IsThereChangesData);
  RegisterHandler(eMsgProjectIsAlreadySaved, &ProjectController::IsAlreadySavedData);
  RegisterHandler(eMsgProjectRevertData, &ProjectController::RevertProjectData);
  RegisterHandler(eMsgProjectNewData, &ProjectController::NewProjectData);
  RegisterHandler(eMsgProjectNewFromLayoutData, &ProjectController::NewProjectFromLayoutData);
  RegisterHandler(eMsgProjectOpenData, &ProjectController::OpenProjectData);
  RegisterHandler(eMsgProjectExportData, &ProjectController::ExportProjectData);
}

// Only the outgoing text is repaired to UTF-8; the model keeps its own bytes.
Json::Value ProjectController::ProjectJson(const ProjectModel& model) {
  Json::Value data(Json::objectValue);
  for (const Field& field : kFields) data[field.name] = JsonHelper::ToValidUtf8(model.*field.member);
  return data;
}

// Takes lock_ itself, so handlers call it only after their own locked block has ended; calling it
// inside one would deadlock. The model is copied so that the JSON is built unlocked.
std::string ProjectController::ProjectData() const {
  ProjectModel model;
  {
    std::lock_guard<std::mutex> guard(lock_);
    model = currentModel_;
  }
  return JsonHelper::WriteJsonToString(ProjectJson(model));
}

std::string ProjectController::GetProjectData(const std::string&) { return ProjectData(); }

std::string ProjectController::SetProjectData(const std::string& request) {
  const Json::Value value = JsonHelper::ReadStringToJson(request);
  {
    std::lock_guard<std::mutex> guard(lock_);
    for (const Field& field : kFields) {
      // A member that is absent keeps its value, so a request may carry just the fields that
      // change. The reply still holds all of them.
      if (!JsonHelper::HasMember(value, field.name)) continue;
      const auto text = fieldText(JsonHelper::GetMember(value, field.name));
      // For example {"html": null} empties the field, while {"html": 5} has no text form and
      // leaves it as it was.
      if (text) currentModel_.*field.member = *text;
    }
  }
  return ProjectData();
}

std::optional<Json::Value> ProjectController::AskPageForChanges() const {
  Json::Value call(Json::objectValue);
  call["method"] = eScriptHasChanges;
  Json::Value params(Json::objectValue);
  params["type"] = "";
  // The parameters travel as a JSON text inside the JSON call, so they are written out separately
  // first.
  call["params"] = JsonHelper::WriteJsonToString(params);
  const std::string request = JsonHelper::WriteJsonToString(call);
  const std::string reply = Send(eInterfaceWebBrowser, eMsgWebBrowserSendMessage, request);
  // An unchanged text means no web view took the call.
  if (reply == request) return std::nullopt;
  Json::Value answer = JsonHelper::ReadStringToJson(reply);
  // An answer that is not an object counts as a page that failed.
  if (!answer.isObject() || IWebBrowser::IsFailAnswer(reply)) return std::nullopt;
  // A missing "response" reads as null and therefore as no changes. The other members of the
  // page's answer are passed on with it.
  answer["changes"] = truthOf(answer["response"]);
  return answer;
}

// Both ways end in a boolean "changes", the type NewProjectController tests for before it has the
// user asked about saving.
std::string ProjectController::IsThereChangesData(const std::string&) {
  if (const auto answer = AskPageForChanges()) return JsonHelper::WriteJsonToString(*answer);
  bool changes = false;
  {
    std::lock_guard<std::mutex> guard(lock_);
    changes = savedModel_.DiffersInSavedFields(currentModel_);
  }
  return JsonHelper::WriteMember("changes", changes);
}

std::string ProjectController::IsAlreadySavedData(const std::string&) {
  Json::Value reply(Json::objectValue);
  {
    std::lock_guard<std::mutex> guard(lock_);
    reply["path"] = JsonHelper::ToValidUtf8(projectPath_);
    // Having a path is all that counts here: an opened file is saved even with later edits, a
    // project made from a layout is not.
    reply["saved"] = !projectPath_.empty();
  }
  return JsonHelper::WriteJsonToString(reply);
}

std::string ProjectController::RevertProjectData(const std::string&) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    // The path is left alone, so the reverted project still belongs to its file.
    currentModel_ = savedModel_;
  }
  return ProjectData();
}

std::string ProjectController::NewProjectData(const std::string&) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    currentModel_ = ProjectModel();
    currentModel_.html.clear();
    // Copied last, so a new project starts with equal models and shows no changes.
    savedModel_ = currentModel_;
    projectPath_.clear();
  }
  return ProjectData();
}

// Shared by opening a file and starting from a layout. The file itself is not read here: just its
// name is used, for the layout name, and the html stays empty. On a missing path it returns false
// before any state has changed.
bool ProjectController::ResetForFile(const std::string& request, const char* missingText,
                                     bool keepPath) {
  const Json::Value path = JsonHelper::GetMember(JsonHelper::ReadStringToJson(request), "path");
  if (!path.isString()) {
    LogError(missingText);
    return false;
  }
  const std::string fileName =
      JsonHelper::GetString(JsonHelper::ReadStringToJson(Send(
                                eInterfaceFileSystem, eMsgFileSystemGetLastPathComponent,
                                JsonHelper::WriteMember("path", path))),
                            "path");
  // Locked only now, because the file name above had to be asked from another receiver.
  std::lock_guard<std::mutex> guard(lock_);
  currentModel_ = ProjectModel();
  currentModel_.layout_name = ProjectFileName::LayoutNameOfOpened(fileName);
  currentModel_.html.clear();
  currentModel_.user_email.clear();
  currentModel_.slug_id.clear();
  projectPath_ = keepPath ? path.asString() : std::string();
  savedModel_ = currentModel_;
  return true;
}

std::string ProjectController::OpenProjectData(const std::string& request) {
  if (!ResetForFile(request, "Missing \"path\" param on OpenProjectData", true)) return {};
  return ProjectData();
}

// Opened like a project file, but it never counts as saved.
std::string ProjectController::NewProjectFromLayoutData(const std::string& request) {
  if (!ResetForFile(request, "Missing \"path\" param on NewProjectFromLayoutData", false))
    return {};
  return ProjectData();
}

// The project file is made from a copy of the snapshot in a folder of this
// save's own, written under a temporary name beside the target and renamed
// onto it once complete: a failure leaves an earlier file as it was.
std::string ProjectController::WriteProjectFile(const std::string& target) const {
  // Returns an empty text on success and otherwise the reason for the log. The target and the
  // snapshot are checked before anything is created or copied.
  const std::string working = WorkingPaths::PathOf(Router(), ePathWorkingFolder);
  if (!WorkingPaths::IsUsableFolder(working)) return "the working folder is unknown";
  const std::string snapshot = working + "/preview";
  if (const auto why = unusableSaveTarget(target, snapshot)) return *why;
  if (!gf::isRegularFile(snapshot + "/indexbackup.html"))
    return "the editor left no save snapshot in " + snapshot;

  const auto staging =
      gf::StagingFolder::Create(WorkingPaths::PathOf(Router(), ePathCompressFolder), "save-");
  if (!staging) return "no folder for the archive's content could be made";
  Json::Value copy(Json::objectValue);
  copy["source"] = snapshot;
  copy["target"] = staging->Path();
  if (!FileReplies::Succeeded(
          Send(eInterfaceFileSystem, eMsgFileSystemCopyDir, JsonHelper::WriteJsonToString(copy))))
    return "the snapshot could not be copied";
  Json::Value zip(Json::objectValue);
  zip["zipfile"] = target;
  zip["path"] = staging->Path();
  if (!FileReplies::Succeeded(
          Send(eInterfaceFileSystem, eMsgFileSystemZipFolder, JsonHelper::WriteJsonToString(zip))))
    return "the archive could not be written (is the folder there and writable, "
           "and is there room on the disk?)";

  // Reached only once the archive is written. The page is told and the snapshot removed no
  // earlier, so after a failed copy or archive the snapshot is still there for another try. The
  // answers to these two messages do not affect the result.
  Json::Value saved(Json::objectValue);
  saved["method"] = eScriptProjectSaved;
  saved["params"] = "";
  Send(eInterfaceWebBrowser, eMsgWebBrowserSendMessage, JsonHelper::WriteJsonToString(saved));
  Send(eInterfaceFileSystem, eMsgFileSystemRemoveDir, JsonHelper::WriteMember("path", snapshot));
  return {};
}

// A "layout_name" given with the path is the name the file gives the
// project: it becomes part of the saved state along with the file.
std::string ProjectController::SaveProjectData(const std::string& request) {
  const Json::Value params = JsonHelper::ReadStringToJson(request);
  const Json::Value path = JsonHelper::GetMember(params, "path");
  const Json::Value name = JsonHelper::GetMember(params, "layout_name");
  if (!path.isString()) {
    LogError("Missing \"path\" param on SaveProjectData");
    return {};
  }
  const std::string target = path.asString();
  // Runs without the lock because it sends messages; the state below is touched only if it reports
  // no failure.
  const std::string failure = WriteProjectFile(target);
  if (!failure.empty()) {
    LogError("SaveProjectData could not write " + JsonHelper::ToValidUtf8(target) + ": " + failure);
    return {};
  }
  {
    std::lock_guard<std::mutex> guard(lock_);
    projectPath_ = target;
    // The name has to be set before the model is copied, or the project would differ from its
    // saved state right after the save. Without a text here the current name stays.
    if (name.isString()) currentModel_.layout_name = name.asString();
    savedModel_ = currentModel_;
  }
  return ProjectData();
}
