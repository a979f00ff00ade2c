/*
 * Builds a small installed tree in a temporary folder from links to the build's files, with only
 * the api-base file written for the test.
 */
#include "StagedTree.h"

#include <unistd.h>

#include <stdexcept>

#include <boost/filesystem.hpp>

namespace gf::test {
namespace {

namespace fs = boost::filesystem;

void linkOrCopy(const std::string& from, const std::string& to) {
  // A hard link fails across file systems, for example; the copy made instead is given mode 755 so
  // that it can be run.
  if (::link(from.c_str(), to.c_str()) == 0) return;
  CopyFile(from, to);
  fs::permissions(to, fs::owner_all | fs::group_read | fs::group_exe | fs::others_read | fs::others_exe);
}

}  // namespace

StagedTree::StagedTree(const std::string& apiBase) : folder_("gf-staged") {
  folder_.makeFolder("bin");
  linkOrCopy(std::string(GF_BIN_DIR) + "/gf-dispatch", Program());
  fs::create_symlink(GF_RIG_CA_FILE, Root() + "/bin/cacert.pem");
  const fs::path share = Root() + "/share/glintforge";
  fs::create_directories(share / "korvo");
  for (const fs::directory_entry& entry : fs::directory_iterator(fs::path(GF_SHARE_DIR))) {
    const std::string name = entry.path().filename().string();
    // korvo is a real folder here: through a link, writing or removing api-base would change the
    // build tree's own file.
    if (name != "korvo") fs::create_symlink(entry.path(), share / name);
  }
  WriteApiBase(apiBase + "\n");
}

void StagedTree::WriteApiBase(const std::string& content) const {
  WriteFileBytes(ApiBaseFile(), content);
}

void StagedTree::RemoveApiBase() const { fs::remove(fs::path(ApiBaseFile())); }

}  // namespace gf::test
