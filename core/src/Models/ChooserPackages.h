#pragma once

#include <optional>
#include <string>
#include <vector>

#include <json/value.h>

class DispatcherManager;

// What the layout and the wireframe chooser share about their packages: zip
// archives with one extension, shipped in the resources, installed in the
// data folder and unpacked into the working folder, each with a
// "descriptor.json" at its root. All file work goes through the file system
// receiver (13000).
class ChooserPackages {
 public:
  struct Kind {
    std::string folder;       // "/layouts": below resources, data and working folder
    std::string extension;    // ".vnt", compared byte for byte
    std::string addHandler;   // "AddLayout": names the handler in error lines
    // Descriptor members that name a file or folder inside the package.
    std::vector<std::string> pathMembers;
  };

  // A package that passed every check and is unpacked whole.
  struct Package {
    std::string fileName;      // the package file's name
    std::string unpackFolder;  // no trailing "/"
    Json::Value descriptor;    // always an object

    // The member's text; "" when absent or not a text.
    std::string Text(const std::string& member) const;
    // The unpack folder, "/" and the member's text.
    std::string PathOf(const std::string& member) const;
  };

  ChooserPackages(DispatcherManager* router, Kind kind);

  // Copies the shipped packages over the installed ones and returns every
  // installed file (not only packages) in the order the folder lists them.
  std::vector<std::string> InstallShipped() const;
  // The data folder's package folder; "" when the data folder is unknown.
  std::string InstalledFolder() const;

  // The add request the chooser sends itself for an installed file.
  static std::string AddRequest(const std::string& path);

  // The whole of an add request ({"path", "needs_copy"}) up to the model:
  // nothing when the request lacks a member (logged), the file is not a
  // package of this kind (silent) or the package is refused (logged): an
  // unsafe name, an archive that cannot be unpacked whole, a descriptor
  // naming a path outside it. No refused package is installed; one that
  // cannot be unpacked whole leaves an earlier unpack of its name as it was.
  std::optional<Package> Add(const std::string& request) const;

  // The folder of a path id (13102) when names may be joined to it:
  // absolute and not the root; else "".
  std::string FolderOf(int pathId) const;
  // The last component of a path (13108).
  std::string LastComponent(const std::string& path) const;

  // null, false, 0, "", [] and {} are false; anything else is true.
  static bool LenientFlag(const Json::Value& value);
  // A name that may become a folder of its own: not "", "." or "..", no
  // "/", NUL or other control character.
  static bool IsPlainName(const std::string& name);

 private:
  std::string Route(int receiverId, int messageId, const std::string& text) const;
  void LogError(const std::string& message) const;
  Json::Value ReadDescriptor(const std::string& unpackFolder) const;
  bool HasUnsafeMember(const Package& package) const;
  void Install(const std::string& packageFile, const std::string& fileName) const;

  DispatcherManager* router_;
  Kind kind_;
};
