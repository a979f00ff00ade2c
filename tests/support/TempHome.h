#pragma once

#include <string>

#include "ScopedEnv.h"
#include "TempFolder.h"

namespace gf::test {

// A fresh HOME with XDG folders inside it, set for this process and put
// back (removed) afterwards.
class TempHome {
 public:
  TempHome() : folder_("gf-home") {
    Set("HOME", Root());
    Set("XDG_CACHE_HOME", Root() + "/cache");
    Set("XDG_DATA_HOME", Root() + "/data");
  }

  void Set(const std::string& name, const std::string& value) { env_.Set(name, value); }

  std::string Root() const { return folder_.path(); }
  std::string DataFolder() const { return Root() + "/data/Quillfern Software/Glintforge"; }
  std::string LogFile() const { return DataFolder() + "/gflog.txt"; }

  static std::string Read(const std::string& path) { return ReadFileBytes(path); }

 private:
  TempFolder folder_;
  ScopedEnv env_;
};

}  // namespace gf::test
