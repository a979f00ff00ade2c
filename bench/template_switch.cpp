// Message 11118 switching the edited template from horizontal to vertical,
// through the dispatcher with the real file system, against the same work
// done by coreutils in the same run: `rm -rf` of the edited template, then
// `cp -r` of the template and its themes and `cp` of the two settings
// files. Pairs of runs taking turns to go first; prints the medians and the
// pairs' median ratio (target: at most 1.5).

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <boost/filesystem.hpp>
#include <wx/init.h>

#include "Controllers/AppController.h"
#include "Dispatcher/DispatcherManager.h"
#include "Dispatcher/MessageTypes.h"
#include "Interfaces/FileSystem.h"
#include "Platform/scripted/ScriptedToolkit.h"
#include "bench_rows.h"
#include "peer_process.h"

namespace {

namespace fs = boost::filesystem;
using gf::bench::Clock;

const int kRuns = gf::bench::Runs(21);

void applyTemplate(DispatcherManager& router, const char* params) {
  std::string text = std::string("{\"params\":\"") + params + "\"}";
  router.RouteMessage(eControllerApp, eMsgAppApplyTemplate, text);
}

}  // namespace

int main() {
  wxInitializer wx;
  const gf::bench::ScratchHome home("gf-bench-template");  // removed on every way out

  gf::platform::ScriptedToolkit toolkit;
  DispatcherManager router;
  FileSystem files(toolkit, &router);
  AppController app(&router);
  router.AttachReceiver(eInterfaceFileSystem, &files);
  router.AttachReceiver(eControllerApp, &app);
  const std::string b = FileSystem::PathForId(ePathBundleResources) + "/editor";
  const std::string t = FileSystem::PathForId(ePathWorkingFolder) + "/editor/users/templates";
  if (!fs::is_directory(b + "/templates/vertical")) {
    std::fprintf(stderr, "no templates at %s (build gf_stage_resources)\n", b.c_str());
    return 1;
  }

  std::vector<double> ours;
  std::vector<double> peer;
  const auto bySwitch = [&] {
    applyTemplate(router, "horizontal_menu");
    const auto start = Clock::now();
    applyTemplate(router, "vertical_menu");
    ours.push_back(gf::bench::seconds(Clock::now() - start));
    if (fs::exists(t + "/stylesheets/template.css")) return true;
    std::fprintf(stderr, "11118 installed nothing\n");
    return false;
  };
  const auto byPeer = [&] {
    applyTemplate(router, "horizontal_menu");
    const auto start = Clock::now();
    const bool ok =
        gf::bench::runPeer({"/bin/rm", "-rf", t}) &&
        gf::bench::runPeer({"/bin/cp", "-r", b + "/templates/vertical", t}) &&
        gf::bench::runPeer({"/bin/cp", "-r", b + "/themes/vertical", t + "/themes"}) &&
        gf::bench::runPeer({"/bin/cp", b + "/javascript/settings.json",
                            b + "/javascript/defaultSettings.json", t});
    peer.push_back(gf::bench::seconds(Clock::now() - start));
    if (!ok) std::fprintf(stderr, "the peer failed\n");
    return ok;
  };
  if (!gf::bench::takeTurns(kRuns, {bySwitch, byPeer})) return 1;
  const double ratio = gf::bench::pairedRatio(ours, peer);
  std::printf("11118 horizontal -> vertical: %.4f s; rm -rf + cp -r + cp: %.4f s; ratio %.2f"
              " (target 1.5) %s, medians of %d pairs taking turns\n",
              gf::bench::median(ours), gf::bench::median(peer), ratio, gf::bench::Verdict(ratio, 1.5), kRuns);
  gf::bench::Row("template switch (11118)", "rm -rf + cp -r + cp", ratio, 1.5);
  router.DeAttachReceiver(eControllerApp);
  router.DeAttachReceiver(eInterfaceFileSystem);
  return 0;
}
