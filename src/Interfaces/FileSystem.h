#pragma once

#include <string>

#include "Interfaces/IFileSystem.h"

namespace gf::platform {
class Toolkit;
}

// The platform side of receiver 13000: the launcher and the folders that
// path ids name (XDG folders, resources beside the executable).
class FileSystem final : public IFileSystem {
 public:
  FileSystem(gf::platform::Toolkit& toolkit, DispatcherManager* router);

  std::string OpenFile(const std::string& request) override;
  std::string OpenURL(const std::string& request) override;
  std::string PathTo(const std::string& request) override;

  // The absolute path of a path id; "" for an id without one.
  static std::string PathForId(int pathId);

 private:
  // An alert with the launcher's reason, on the main thread.
  void ShowLaunchFailure(const std::string& message, const std::string& reason);

  gf::platform::Toolkit& toolkit_;
};
