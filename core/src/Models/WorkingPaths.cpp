/*
 * Gets folders by path id from the file system over the dispatcher and tells whether they can
 * carry file work; the template helpers only append fixed names, so the folder must have passed
 * the usability test before.
 */
#include "Models/WorkingPaths.h"

#include "Dispatcher/DispatcherManager.h"
#include "Dispatcher/MessageTypes.h"
#include "Utils/ConfinedPath.h"
#include "Utils/SafeFileIO.h"
#include "JsonHelper.h"

namespace WorkingPaths {

std::string PathOf(DispatcherManager* router, int pathId) {
  if (router == nullptr) return {};
  std::string text = JsonHelper::WriteMember("path_id", pathId);
  // The reply comes back in the string that carried the request.
  router->RouteMessage(eInterfaceFileSystem, eMsgFileSystemPathTo, text);
  const Json::Value path = JsonHelper::GetMember(JsonHelper::ReadStringToJson(text), "path");
  return path.isString() ? path.asString() : std::string();
}

bool IsUsableFolder(const std::string& folder) {
  return !folder.empty() && folder.front() == '/' && !gf::isRootFolder(folder);
}

std::string EditedTemplate(const std::string& working) { return working + "/editor/users/templates"; }

bool HasEditedPage(const std::string& working) {
  return gf::isRegularFile(EditedTemplate(working) + "/index.html");
}

}  // namespace WorkingPaths
