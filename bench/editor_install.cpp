// Constructing the editor web view receiver (14000), which removes the
// working copy of the editor folder and copies the shipped one in, against
// `rm -rf` plus `cp -r` of the same folder on the same disk, in one run.
// Pairs of runs taking turns to go first; prints the medians and the pairs'
// median ratio (target: at most 1.5).

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <boost/filesystem.hpp>
#include <wx/init.h>

#include "Dispatcher/DispatcherManager.h"
#include "Dispatcher/MessageTypes.h"
#include "Interfaces/FileSystem.h"
#include "Interfaces/WebBrowser.h"
#include "Platform/scripted/ScriptedToolkit.h"
#include "bench_rows.h"
#include "peer_process.h"

namespace {

namespace fs = boost::filesystem;
using gf::bench::Clock;

const int kRuns = gf::bench::Runs(21);

}  // namespace

int main() {
  wxInitializer wx;
  const gf::bench::ScratchHome home("gf-bench-editor");  // removed on every way out

  gf::platform::ScriptedToolkit toolkit;
  DispatcherManager router;
  FileSystem files(toolkit, &router);
  router.AttachReceiver(eInterfaceFileSystem, &files);
  const std::string source = FileSystem::PathForId(ePathBundleResources) + "/editor";
  const std::string target = FileSystem::PathForId(ePathWorkingFolder) + "/editor";
  if (!fs::is_directory(source)) {
    std::fprintf(stderr, "no editor folder at %s (build gf_stage_resources)\n", source.c_str());
    return 1;
  }

  std::vector<double> ours;
  std::vector<double> peer;
  { WebBrowser warm(toolkit, &router); }
  const auto byBrowser = [&] {
    const auto start = Clock::now();
    { WebBrowser browser(toolkit, &router); }
    ours.push_back(gf::bench::seconds(Clock::now() - start));
    return true;
  };
  const auto byPeer = [&] {
    const auto start = Clock::now();
    const bool ok = gf::bench::runPeer({"/bin/rm", "-rf", target}) &&
                    gf::bench::runPeer({"/bin/cp", "-r", source, target});
    peer.push_back(gf::bench::seconds(Clock::now() - start));
    if (!ok) std::fprintf(stderr, "the peer failed\n");
    return ok;
  };
  if (!gf::bench::takeTurns(kRuns, {byBrowser, byPeer})) return 1;
  const double ratio = gf::bench::pairedRatio(ours, peer);
  std::printf("14000 construction (remove + copy of editor/): %.4f s; rm -rf + cp -r: %.4f s;"
              " ratio %.2f (target 1.5) %s, medians of %d pairs taking turns\n",
              gf::bench::median(ours), gf::bench::median(peer), ratio, gf::bench::Verdict(ratio, 1.5), kRuns);
  gf::bench::Row("editor install (14000)", "rm -rf + cp -r", ratio, 1.5);
  router.DeAttachReceiver(eInterfaceFileSystem);
  return 0;
}
