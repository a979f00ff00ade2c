#include <sys/resource.h>

#include <algorithm>

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include "CoreRig.h"
#include "Models/ProjectArchive.h"
#include "RawZip.h"

namespace gf::test {
namespace {

namespace fs = boost::filesystem;

std::vector<std::string> namesBelow(const std::string& root) {
  std::vector<std::string> names;
  for (fs::recursive_directory_iterator it(root), end; it != end; ++it)
    names.push_back(it->path().string().substr(root.size()));
  std::sort(names.begin(), names.end());
  return names;
}

// The orientation file comes from the archive: a big one (NUL bytes, six
// each once escaped in JSON) is not read whole to find one word. It names
// no orientation, so every theme of the application is taken.
TEST(ProjectArchiveTest, ABigOrientationFileIsNotReadWhole) {
  CoreRig rig;
  const std::string archive = rig.home.Root() + "/big marker.gf";
  const std::string page = "<html>page</html>";
  const std::string marker(32 << 20, '\0');
  writeRawZip(archive, {{"index.html", page, true, page.size(), crcOf(page)},
                        {"stylesheets/template.css", marker, true, marker.size(), crcOf(marker)}});

  rusage before {};
  ::getrusage(RUSAGE_SELF, &before);
  std::string why;
  const auto unpacked = ProjectArchive(&rig.router).Unpack(archive, why);
  rusage after {};
  ::getrusage(RUSAGE_SELF, &after);
  ASSERT_TRUE(unpacked) << why;
  EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 32 * 1024) << "peak KiB grew by that much";
  EXPECT_EQ(namesBelow(unpacked->Path() + "/themes"),
            namesBelow(rig.Resources() + "/editor/themes"));
}

}  // namespace
}  // namespace gf::test
