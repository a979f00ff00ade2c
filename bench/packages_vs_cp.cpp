// The start-up install of the shipped layout and wireframe packages (25100
// and 29100: the shipped folders copied into the data folder, each package
// unpacked into the working folder and its descriptor read), 50 packages of
// 1 MB, against two peers in the same run:
//   - the same work by coreutils and Info-ZIP: `cp -r` of both package
//     folders, `mkdir -p` of the unpack folders' parent, then `unzip -o -q`
//     of each package into the same unpack folder;
//   - `cp -r` of the same files only: the package folders, and the unpacked
//     trees from a copy made beforehand (no decompression, four processes).
// Every side starts as a first start (nothing installed or unpacked), in
// rounds of all three whose order turns; each ratio is the median of the
// rounds' own. The install is judged against what a user would do by hand,
// the unzip peer (target: at most 1.5); the copy-only ratio is printed for
// the record.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <boost/filesystem.hpp>
#include <wx/init.h>

#include "Dispatcher/DispatcherManager.h"
#include "Dispatcher/MessageReceiver.h"
#include "Dispatcher/MessageTypes.h"
#include "Interfaces/FileSystem.h"
#include "Interfaces/LayoutChooser.h"
#include "Interfaces/WireframeChooser.h"
#include "JsonHelper.h"
#include "Platform/scripted/ScriptedToolkit.h"
#include "Utils/SafeFileIO.h"
#include "bench_rows.h"
#include "peer_process.h"

namespace {

namespace fs = boost::filesystem;
using gf::bench::Clock;

const int kRuns = gf::bench::Runs(7);
const int kPerKind = gf::bench::Quick() ? 5 : 25;                        // layouts, and as many wireframes
const size_t kImageBytes = gf::bench::Quick() ? (256u << 10) : (1u << 20);  // incompressible

// The real file system, except that the resources path id names the
// benchmark's own shipped folder (the build tree's has two packages of each
// kind, and other programs use it).
class ShippedAt : public MessageReceiver {
 public:
  ShippedAt(DispatcherManager* router, FileSystem& files, std::string folder)
      : MessageReceiver(router), files_(files), folder_(std::move(folder)) {}

  void TreatMessage(int messageId, std::string& text) override {
    if (messageId == eMsgFileSystemPathTo &&
        JsonHelper::GetInt(JsonHelper::ReadStringToJson(text), "path_id") == ePathBundleResources) {
      text = JsonHelper::WriteMember("path", folder_);
      return;
    }
    files_.TreatMessage(messageId, text);
  }
  bool WantsMessage(int messageId) const override { return files_.WantsMessage(messageId); }

 private:
  FileSystem& files_;
  std::string folder_;
};

void writeFile(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path.string(), std::ios::binary) << bytes;
}

std::string randomBytes(std::mt19937& random, size_t size) {
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random() & 0xff);
  return bytes;
}

// One package: its descriptor, a 1 MB preview and small files, zipped by
// Info-ZIP as the shipped ones are.
bool makePackage(const fs::path& work, const fs::path& package, bool layout, std::mt19937& random) {
  const fs::path folder = work / package.stem();
  const std::string name = package.stem().string();
  if (layout) {
    writeFile(folder / "descriptor.json",
              "{\"layout_name\":\"" + name + "\",\"layout_description\":\"A bench layout.\","
              "\"layout_image\":\"preview.png\",\"project\":\"" + name + ".gf\"}");
    writeFile(folder / (name + ".gf"), std::string(7000, 'p'));
  } else {
    writeFile(folder / "descriptor.json",
              "{\"wireframe_name\":\"" + name + "\",\"wireframe_description\":\"A bench wireframe.\","
              "\"wireframe_image\":\"preview.png\",\"wireframe_css\":\"" + name + ".css\","
              "\"wireframe_resources\":\"" + name + "_files\"}");
    writeFile(folder / (name + ".css"), ".gf-frame { margin: 0 auto; }\n");
    writeFile(folder / (name + "_files") / "mark.png", randomBytes(random, 1024));
  }
  writeFile(folder / "preview.png", randomBytes(random, kImageBytes));
  fs::create_directories(package.parent_path());
  const bool ok = gf::bench::runPeer({"/bin/sh", "-c", "cd '" + folder.string() + "' && /usr/bin/zip -q -r -X '" +
                                                           package.string() + "' ."});
  fs::remove_all(folder);
  return ok;
}

struct Kind {
  const char* folder;
  const char* extension;
};
const Kind kKinds[] = {{"layouts", ".vnt"}, {"wireframes", ".vnw"}};

// Nothing installed or unpacked: a first start. The folders come from the
// scratch HOME this program made; anything else is never removed.
void clearInstalled(const fs::path& home, const std::string& data, const std::string& working) {
  const std::string inside = home.string() + "/";
  if (data.rfind(inside, 0) != 0 || working.rfind(inside, 0) != 0) {
    std::fprintf(stderr, "packages_vs_cp: %s or %s is outside the scratch home %s\n", data.c_str(),
                 working.c_str(), home.c_str());
    std::exit(1);
  }
  for (const Kind& kind : kKinds) {
    fs::remove_all(fs::path(data) / kind.folder);
    fs::remove_all(fs::path(working) / kind.folder);
  }
}

void flushFileSystem(const fs::path& folder) {
  const gf::UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd) ::syncfs(fd.get());
}

double installThroughChoosers(gf::platform::ScriptedToolkit& toolkit, DispatcherManager& router) {
  LayoutChooser layouts(toolkit, &router);
  WireframeChooser wireframes(toolkit, &router);
  router.AttachReceiver(eInterfaceLayoutChooser, &layouts);
  router.AttachReceiver(eInterfaceWireframeChooser, &wireframes);
  const auto start = Clock::now();
  std::string text;
  router.RouteMessage(eInterfaceLayoutChooser, eMsgLayoutChooserInit, text);
  text.clear();
  router.RouteMessage(eInterfaceWireframeChooser, eMsgWireframeChooserInit, text);
  const double seconds = gf::bench::seconds(Clock::now() - start);
  router.DeAttachReceiver(eInterfaceWireframeChooser);
  router.DeAttachReceiver(eInterfaceLayoutChooser);
  return seconds;
}

bool installByPeers(const fs::path& shipped, const std::string& data, const std::string& working) {
  fs::create_directories(data);
  for (const Kind& kind : kKinds) {
    const fs::path installed = fs::path(data) / kind.folder;
    if (!gf::bench::runPeer({"/bin/cp", "-r", (shipped / kind.folder).string(), installed.string()}) ||
        !gf::bench::runPeer({"/bin/mkdir", "-p", (fs::path(working) / kind.folder).string()}))
      return false;
    for (int i = 0; i < kPerKind; ++i) {
      const std::string stem = std::string(kind.folder) + std::to_string(i);
      const fs::path unpack = fs::path(working) / kind.folder / stem;
      if (!gf::bench::runPeer({"/usr/bin/unzip", "-o", "-q", (installed / (stem + kind.extension)).string(), "-d",
                               unpack.string()}))
        return false;
    }
  }
  return true;
}

// The copy-only peer: the packages and their unpacked trees, as files.
bool copyByPeer(const fs::path& shipped, const fs::path& unpacked, const std::string& data,
                const std::string& working) {
  fs::create_directories(data);
  fs::create_directories(working);
  for (const Kind& kind : kKinds) {
    if (!gf::bench::runPeer({"/bin/cp", "-r", (shipped / kind.folder).string(), data + "/" + kind.folder}) ||
        !gf::bench::runPeer({"/bin/cp", "-r", (unpacked / kind.folder).string(), working + "/" + kind.folder}))
      return false;
  }
  return true;
}

// The seconds run takes, or -1 when it fails.
double secondsOf(const std::function<bool()>& run) {
  const auto start = Clock::now();
  const bool ok = run();
  const double seconds = gf::bench::seconds(Clock::now() - start);
  return ok ? seconds : -1;
}

// Every package unpacked with its descriptor.
bool allUnpacked(const std::string& working) {
  for (const Kind& kind : kKinds)
    for (int i = 0; i < kPerKind; ++i)
      if (!fs::exists(fs::path(working) / kind.folder / (std::string(kind.folder) + std::to_string(i)) /
                      "descriptor.json"))
        return false;
  return true;
}

}  // namespace

int main() {
  wxInitializer wx;
  const gf::bench::ScratchHome home("gf-bench-packages");  // removed on every way out

  const fs::path shipped = home.Root() / "shipped";
  std::mt19937 random(17);
  for (const Kind& kind : kKinds) {
    for (int i = 0; i < kPerKind; ++i) {
      const std::string stem = std::string(kind.folder) + std::to_string(i);
      if (!makePackage(home.Root() / "make", shipped / kind.folder / (stem + kind.extension),
                       kind.extension == std::string(".vnt"), random)) {
        std::fprintf(stderr, "zip failed: is Info-ZIP installed (scripts/install-deps test)?\n");
        return 1;
      }
    }
  }

  gf::platform::ScriptedToolkit toolkit;
  DispatcherManager router;
  FileSystem files(toolkit, &router);
  ShippedAt fileSystem(&router, files, shipped.string());
  router.AttachReceiver(eInterfaceFileSystem, &fileSystem);
  const std::string data = FileSystem::PathForId(ePathAppSupportFolder);
  const std::string working = FileSystem::PathForId(ePathWorkingFolder);

  // One side of a round from a first start: its seconds (the choosers' own
  // two messages, a peer's processes), or false when it failed or did not
  // unpack every package.
  const fs::path unpacked = home.Root() / "unpacked";
  const auto timed = [&](const std::function<double()>& side, std::vector<double>& times) {
    clearInstalled(home.Root(), data, working);
    // What the side before wrote (or an earlier benchmark did) is flushed
    // first, so that no side is timed while another's writes go to disk.
    flushFileSystem(home.Root());
    const double seconds = side();
    times.push_back(seconds);
    return seconds >= 0 && allUnpacked(working);
  };
  const auto byChoosers = [&] { return installThroughChoosers(toolkit, router); };
  const auto byCopy = [&] { return secondsOf([&] { return copyByPeer(shipped, unpacked, data, working); }); };
  const auto byUnzip = [&] { return secondsOf([&] { return installByPeers(shipped, data, working); }); };

  // The copy peer copies what 25100 and 29100 unpacked.
  std::vector<double> ours;
  if (!timed(byChoosers, ours)) {
    std::fprintf(stderr, "25100 and 29100 did not unpack every package\n");
    return 1;
  }
  fs::create_directories(unpacked);
  for (const Kind& kind : kKinds)
    gf::bench::runPeer({"/bin/cp", "-r", working + "/" + kind.folder, (unpacked / kind.folder).string()});
  ours.clear();

  // Rounds of the three sides, each starting from a first start; which
  // side goes first turns round by round, so that none always follows the
  // same one (and meets its writes still being flushed).
  std::vector<double> copies;
  std::vector<double> unzips;
  const auto side = [&](const char* name, const std::function<double()>& run, std::vector<double>& times) {
    return [&, name, run] {
      if (timed(run, times)) return true;
      std::fprintf(stderr, "%s did not unpack every package\n", name);
      return false;
    };
  };
  if (!gf::bench::takeTurns(kRuns, {side("25100 and 29100", byChoosers, ours), side("the copy peer", byCopy, copies),
                                    side("the unzip peer", byUnzip, unzips)}))
    return 1;
  router.DeAttachReceiver(eInterfaceFileSystem);

  for (int run = 0; run < kRuns; ++run)
    std::printf("  round %d: ours %.4f s, copy %.4f s, unzip %.4f s\n", run, ours[run], copies[run], unzips[run]);
  const double rc = gf::bench::pairedRatio(ours, copies);
  const double ru = gf::bench::pairedRatio(ours, unzips);
  std::printf("25100 + 29100, %d packages of %zu KB: %.4f s, median of %d rounds\n", 2 * kPerKind,
              kImageBytes >> 10, gf::bench::median(ours), kRuns);
  std::printf("  cp -r + mkdir -p + unzip -o -q: %.4f s; ratio %.2f (target 1.5) %s\n", gf::bench::median(unzips), ru,
              gf::bench::Verdict(ru, 1.5));
  std::printf("  cp -r of the same files:        %.4f s; ratio %.2f (for the record)\n", gf::bench::median(copies),
              rc);
  gf::bench::Row("packages install (25100 + 29100)", "cp -r + unzip -o -q", ru, 1.5);
  gf::bench::Record("packages install (25100 + 29100)", "cp -r of the same files", rc);
  return 0;
}
