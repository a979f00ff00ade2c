/*
 * Turns a package archive into an unpacked folder and a parsed descriptor from which a chooser
 * builds its model. Add does the main work: it derives a folder name from the file name, unpacks
 * aside, merges into the working folder, reads the descriptor, checks the paths it names and only
 * then installs the archive. Each step relies on the checks before it, and a refusal ends the call
 * without a package. The object keeps just the router and its kind, so what Add finds out lives in
 * the returned Package.
 */
#include "Models/ChooserPackages.h"

#include <utility>

#include "Dispatcher/DispatcherManager.h"
#include "Dispatcher/MessageTypes.h"
#include "Models/StagedArchive.h"
#include "Models/WorkingPaths.h"
#include "Utils/ConfinedPath.h"
#include "Utils/SafeFileIO.h"
#include "Utils/StringUtils.h"
#include "JsonHelper.h"

namespace {

// A descriptor holds a few short texts.
constexpr size_t kMaxDescriptorBytes = 1 << 20;

// The cast matters where char is signed: a UTF-8 byte such as 0xC3 would be negative there, fall
// below 0x20 and make names with accents count as unsafe.
bool isControlByte(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte == 0x7F;
}

// The object test comes first because find may only be called on an object or null. A member of
// another type, such as a number, gives "" just as an absent one does.
std::string textOf(const Json::Value& object, const std::string& member) {
  if (!object.isObject()) return {};
  const Json::Value* found = object.find(member.data(), member.data() + member.size());
  return found != nullptr && found->isString() ? found->asString() : std::string();
}

}  // namespace

std::string ChooserPackages::Package::Text(const std::string& member) const {
  return textOf(descriptor, member);
}

// With the folder "/w/wireframes/blue" and the text "css/a.css" this gives
// "/w/wireframes/blue/css/a.css". An absent member leaves the folder with a closing "/".
std::string ChooserPackages::Package::PathOf(const std::string& member) const {
  return unpackFolder + "/" + Text(member);
}

ChooserPackages::ChooserPackages(DispatcherManager* router, Kind kind)
    : router_(router), kind_(std::move(kind)) {}

// The router takes the request and leaves its answer in the same string, hence the copy. Without a
// router the request text itself comes back.
std::string ChooserPackages::Route(int receiverId, int messageId, const std::string& text) const {
  std::string reply = text;
  if (router_ != nullptr) router_->RouteMessage(receiverId, messageId, reply);
  return reply;
}

void ChooserPackages::LogError(const std::string& message) const {
  // The message can contain file names, whose bytes need not be UTF-8, while the JSON text has to
  // be.
  Route(eControllerLogger, eMsgLoggerError,
        JsonHelper::WriteMember("message", JsonHelper::ToValidUtf8(message)));
}

std::string ChooserPackages::FolderOf(int pathId) const {
  const std::string folder = WorkingPaths::PathOf(router_, pathId);
  return WorkingPaths::IsUsableFolder(folder) ? folder : std::string();
}

std::string ChooserPackages::LastComponent(const std::string& path) const {
  // The answer uses the same member name as the request; one that holds no text gives "".
  const std::string reply = Route(eInterfaceFileSystem, eMsgFileSystemGetLastPathComponent,
                                  JsonHelper::WriteMember("path", path));
  return textOf(JsonHelper::ReadStringToJson(reply), "path");
}

std::string ChooserPackages::InstalledFolder() const {
  const std::string data = FolderOf(ePathAppSupportFolder);
  // An unknown data folder must stay "", or the result would be a folder directly below the root,
  // such as "/wireframes".
  return data.empty() ? std::string() : data + kind_.folder;
}

std::vector<std::string> ChooserPackages::InstallShipped() const {
  const std::string resources = FolderOf(ePathBundleResources);
  const std::string installed = InstalledFolder();
  if (installed.empty()) return {};
  // Unknown resources only skip the copy; packages installed earlier are still listed. The copy
  // precedes the listing so that newly shipped packages appear in it.
  if (!resources.empty()) {
    Json::Value copy(Json::objectValue);
    copy["source"] = resources + kind_.folder;
    copy["target"] = installed;
    Route(eInterfaceFileSystem, eMsgFileSystemCopyDir, JsonHelper::WriteJsonToString(copy));
  }
  const Json::Value listing = JsonHelper::GetMember(
      JsonHelper::ReadStringToJson(Route(eInterfaceFileSystem, eMsgFileSystemGetDirListing,
                                         JsonHelper::WriteMember("path", installed))),
      "paths");
  std::vector<std::string> paths;
  if (!listing.isArray()) return paths;
  for (const auto& path : listing)
    if (path.isString()) paths.push_back(path.asString());
  return paths;
}

std::string ChooserPackages::AddRequest(const std::string& path) {
  Json::Value request(Json::objectValue);
  request["path"] = path;
  request["needs_copy"] = false;
  return JsonHelper::WriteJsonToString(request);
}

// Texts are judged by length alone, so "false" and "0" count as true.
bool ChooserPackages::LenientFlag(const Json::Value& value) {
  switch (value.type()) {
    case Json::nullValue: return false;
    case Json::booleanValue: return value.asBool();
    case Json::intValue: return value.asLargestInt() != 0;
    case Json::uintValue: return value.asLargestUInt() != 0;
    case Json::realValue: return value.asDouble() != 0.0;
    case Json::stringValue: return !value.asString().empty();
    case Json::arrayValue:
    case Json::objectValue: return value.size() != 0;
  }
  return false;
}

// Dots and spaces within a name are fine: "a..b" passes, while ".." and "a/b" do not.
bool ChooserPackages::IsPlainName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (const char c : name)
    if (c == '/' || isControlByte(c)) return false;
  return true;
}

// The descriptor is read here, not through the file system receiver: that
// one reads a file whole and sends it as JSON text, several copies of a file
// that a package may make as big as the disk allows.
Json::Value ChooserPackages::ReadDescriptor(const std::string& unpackFolder) const {
  const std::string path = unpackFolder + "/descriptor.json";
  // One byte over the limit is asked for, so that a file of exactly 1048576 bytes is accepted and
  // a longer one shows itself by size 1048577 without being read whole.
  const auto text = gf::readRegularFileHead(path, kMaxDescriptorBytes + 1);
  if (!text) return Json::Value(Json::objectValue);
  if (text->size() > kMaxDescriptorBytes) {
    LogError("The package's " + path + " is larger than 1 MiB; it was not read");
    return Json::Value(Json::objectValue);
  }
  // Read as far as it parses; a root that is not an object describes nothing.
  const Json::Value descriptor = JsonHelper::ReadStringToJson(JsonHelper::ToValidUtf8(*text));
  return descriptor.isObject() ? descriptor : Json::Value(Json::objectValue);
}

// Needs unpackFolder and descriptor to be set. Empty members are skipped because they name
// nothing; the others must pass both the test of the name and the test of the joined path, and the
// first failure decides.
bool ChooserPackages::HasUnsafeMember(const Package& package) const {
  for (const auto& member : kind_.pathMembers) {
    const std::string name = package.Text(member);
    if (name.empty()) continue;
    if (!gf::isSafeRelativeName(name) ||
        !gf::isInsideFolder(package.PathOf(member), package.unpackFolder))
      return true;
  }
  return false;
}

// Keeps the file name, so the next InstallShipped lists the package with the rest.
void ChooserPackages::Install(const std::string& packageFile, const std::string& fileName) const {
  const std::string installed = InstalledFolder();
  if (installed.empty()) return;
  Json::Value copy(Json::objectValue);
  copy["source"] = packageFile;
  copy["target"] = installed + "/" + fileName;
  Route(eInterfaceFileSystem, eMsgFileSystemCopyFile, JsonHelper::WriteJsonToString(copy));
}

std::optional<ChooserPackages::Package> ChooserPackages::Add(const std::string& request) const {
  const Json::Value value = JsonHelper::ReadStringToJson(request);
  const Json::Value path = JsonHelper::GetMember(value, "path");
  // needs_copy only has to be present; its value may be of any JSON type and goes through
  // LenientFlag.
  if (!path.isString() || !JsonHelper::HasMember(value, "needs_copy")) {
    LogError("Missing \"path\" or \"needs_copy\" param on " + kind_.addHandler);
    return std::nullopt;
  }
  const std::string packageFile = path.asString();
  const bool needsCopy = LenientFlag(JsonHelper::GetMember(value, "needs_copy"));

  Package package;
  package.fileName = LastComponent(packageFile);
  // Also guards the subtraction below: a name shorter than the extension would make the unsigned
  // length wrap. "blue.vnw" has 8 characters, less 4 leaves the stem "blue".
  if (!StringUtils::endsWith(package.fileName, kind_.extension)) return std::nullopt;
  const std::string stem =
      package.fileName.substr(0, package.fileName.size() - kind_.extension.size());
  // ".vnt" or "...vnt" would unpack over the package folder or the editor.
  if (!IsPlainName(stem)) {
    LogError("Refused package \"" + package.fileName + "\": unsafe file name");
    return std::nullopt;
  }

  const std::string working = FolderOf(ePathWorkingFolder);
  if (working.empty()) return std::nullopt;
  // Unpacked aside first: a package refused half-way would otherwise leave
  // a folder that lists as a layout without its files.
  std::string why;
  std::optional<gf::StagingFolder> unpacked =
      StagedArchive::Unpack(router_, packageFile, "package-", why);
  if (!unpacked) {
    LogError("Refused package \"" + package.fileName + "\": " + why);
    return std::nullopt;
  }
  // The parent for all packages of this kind is requested before the merge puts this one below it.
  // With the working folder "/w" and the stem "blue" the target is "/w/wireframes/blue".
  Route(eInterfaceFileSystem, eMsgFileSystemCreateDirectory,
        JsonHelper::WriteMember("path", working + kind_.folder));
  package.unpackFolder = working + kind_.folder + "/" + stem;
  if (!unpacked->MergeInto(package.unpackFolder)) {
    LogError("Refused package \"" + package.fileName + "\": its files could not be moved into " +
             package.unpackFolder);
    return std::nullopt;
  }

  package.descriptor = ReadDescriptor(package.unpackFolder);
  // Checked before the package is returned, because callers hand these paths on to be copied and
  // shown.
  if (HasUnsafeMember(package)) {
    LogError("Refused package \"" + package.fileName + "\": unsafe path in descriptor.json");
    return std::nullopt;
  }

  // Installed only once it is known to be sound, so a refused package does
  // not come back at every start.
  if (needsCopy) Install(packageFile, package.fileName);
  return package;
}
