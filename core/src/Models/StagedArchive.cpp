/*
 * Unpacks one archive through the file system receiver into a new staging folder and hands that
 * folder to the caller. Each refusal fills in why before it returns nothing.
 */
#include "Models/StagedArchive.h"

#include "Dispatcher/DispatcherManager.h"
#include "Dispatcher/MessageTypes.h"
#include "Models/WorkingPaths.h"
#include "Utils/FileReplies.h"
#include "Utils/SafeFileIO.h"
#include "JsonHelper.h"

namespace StagedArchive {

std::optional<gf::StagingFolder> Unpack(DispatcherManager* router, const std::string& archive,
                                        const std::string& prefix, std::string& why) {
  auto folder = gf::StagingFolder::Create(WorkingPaths::PathOf(router, ePathDecompressFolder), prefix);
  // A null router is refused here with the same reason, since RouteMessage is called through it
  // below.
  if (!folder || router == nullptr) {
    why = "no folder to unpack it into could be made";
    return std::nullopt;
  }
  Json::Value unzip(Json::objectValue);
  unzip["zipfile"] = archive;
  unzip["path"] = folder->Path();
  // Carries the request in and the answer out.
  std::string reply = JsonHelper::WriteJsonToString(unzip);
  router->RouteMessage(eInterfaceFileSystem, eMsgFileSystemUnZipToFolder, reply);
  if (!FileReplies::Succeeded(reply)) {
    // Looked at only after a failure, to choose the wording: a folder or a missing path gets the
    // second text.
    why = gf::isRegularFile(archive)
              ? "it is not a zip archive, one of its entries could not be unpacked safely, "
                "or it declares more than the disk has room for"
              : "there is no such file";
    return std::nullopt;
  }
  return folder;
}

}  // namespace StagedArchive
