#pragma once

#include <string>
#include <vector>

#include "TempFolder.h"

namespace gf::test {

// An installed tree of its own for one test: bin/gf-dispatch (a copy or a
// hard link of the build's: the program finds its resources and CA from its
// own path, and /proc/self/exe would see through a symbolic link),
// bin/cacert.pem naming the rig's CA, and share/glintforge linking every
// entry of the build tree's resources but korvo/, whose api-base the test
// writes: the address of its own Korvo test server instance.
class StagedTree {
 public:
  explicit StagedTree(const std::string& apiBase);

  const std::string& Root() const { return folder_.path(); }
  std::string Program() const { return Root() + "/bin/gf-dispatch"; }
  std::string ApiBaseFile() const { return Root() + "/share/glintforge/korvo/api-base"; }
  // Replaces the api-base file's content as it is (no line end added).
  void WriteApiBase(const std::string& content) const;
  // Removes the api-base file.
  void RemoveApiBase() const;

 private:
  TempFolder folder_;
};

}  // namespace gf::test
