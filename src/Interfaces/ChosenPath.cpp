/*
 * Helpers for file and folder choosers: they refuse paths that JSON cannot carry, pick the folder
 * to start in, and read folders out of JSON replies.
 */
#include "Interfaces/ChosenPath.h"

#include "JsonHelper.h"
#include "Platform/AppPaths.h"

bool RefuseNonUtf8Path(gf::platform::Toolkit& toolkit, const std::string& path) {
  if (JsonHelper::IsValidUtf8(path)) return false;
  gf::platform::DialogRequest alert;
  alert.kind = gf::platform::DialogRequest::Kind::Alert;
  alert.sheet = true;
  alert.message = "This file name cannot be used";
  // The alert shows a repaired copy of the name, since the raw bytes are not valid text.
  alert.informative = "\"" + JsonHelper::ToValidUtf8(path) +
                      "\" is not written in UTF-8. Rename it, or choose another file or folder.";
  alert.buttons = {"OK"};
  toolkit.ShowDialog(alert, nullptr);
  return true;
}

std::string StartFolder(gf::platform::Toolkit& toolkit, const std::vector<std::string>& candidates) {
  for (const std::string& folder : candidates)
    if (!folder.empty() && gf::platform::isDirectory(folder)) return folder;
  return toolkit.DocumentsFolder();
}

std::string ProjectFolder(const std::string& savedReply) {
  const Json::Value reply = JsonHelper::ReadStringToJson(savedReply);
  if (!JsonHelper::GetBool(reply, "saved")) return {};
  const std::string path = JsonHelper::GetString(reply, "path");
  // "/home/a/site" gives "/home/a", "/site" gives "/" rather than an empty text, and a path
  // without a slash gives "".
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string StoredFolder(const std::string& reply, const char* member) {
  return JsonHelper::GetString(JsonHelper::ReadStringToJson(reply), member);
}
