// Message 10109 (the full export) from a preview folder of 2,000 files and
// 100 MB into an empty folder, through the dispatcher with the real file
// system, against the same work by coreutils in the same run: `cp -r` of
// the preview folder, then `rm -rf` of the export's removal list, in pairs
// of runs taking turns to go first. Prints the medians and the pairs'
// median ratio (target: at most 1.5).

#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <boost/filesystem.hpp>
#include <wx/init.h>

#include "Controllers/ProjectController.h"
#include "Dispatcher/DispatcherManager.h"
#include "Dispatcher/MessageReceiver.h"
#include "Dispatcher/MessageTypes.h"
#include "Interfaces/FileSystem.h"
#include "Platform/scripted/ScriptedToolkit.h"
#include "bench_rows.h"
#include "peer_process.h"

namespace {

namespace fs = boost::filesystem;
using gf::bench::Clock;

const int kRuns = gf::bench::Runs(7);
const int kImages = gf::bench::Quick() ? 20 : 200;        // of 400 KB: 80 MB
const int kTextFiles = gf::bench::Quick() ? 178 : 1780;  // of about 11 KB: 20 MB
const char* const kLayout = "Menu A";

// The editor page's answer to 14220: every image is used, as in a menu
// that shows them all (the export then deletes no image).
class UsedImagesPage final : public MessageReceiver {
 public:
  explicit UsedImagesPage(DispatcherManager* router) : MessageReceiver(router) {
    RegisterHandler(eMsgWebBrowserSendMessage, &UsedImagesPage::Answer);
  }
  std::string answer;

 private:
  std::string Answer(const std::string&) { return answer; }
};

void writeFile(const fs::path& path, const std::string& content) {
  fs::create_directories(path.parent_path());
  std::ofstream(path.string(), std::ios::binary) << content;
}

// The preview folder the page's preview build leaves, scaled up; returns
// the names of the layout's images.
std::string makePreview(const fs::path& preview) {
  std::mt19937 random(7);
  const fs::path layout = preview / kLayout;
  std::string names;
  std::string bytes(400 * 1024, '\0');
  for (int i = 0; i < kImages; ++i) {
    for (char& byte : bytes) byte = static_cast<char>(random());
    const std::string name = "image" + std::to_string(i) + ".png";
    writeFile(layout / "images" / name, bytes);
    names += name + " ";
  }
  const std::string rule = ".menu a.button:hover { color: #336699; border-radius: 4px; }\n";
  std::string text;
  while (text.size() < 11 * 1024) text += rule;
  const char* folders[] = {"stylesheets", "default", "javascript", "themes", "wireframe", "fonts"};
  for (int i = 0; i < kTextFiles; ++i)
    writeFile(layout / folders[i % 6] / ("part" + std::to_string(i / 6)) / ("file" + std::to_string(i) + ".css"), text);
  writeFile(layout / "stylesheets/button-style.css", text);
  writeFile(preview / "index.html", "<html>index</html>");
  writeFile(preview / (std::string(kLayout) + ".html"), "<html>the page</html>");
  for (const char* top : {"images/top.png", "js/menu.js", "stylesheets/top.css", "themes/dark.css"})
    writeFile(preview / top, text);
  return names;
}

// What the export removes after copying, for the peer.
std::vector<std::string> removals(const fs::path& target) {
  const std::string l = (target / kLayout).string();
  return {(target / "images").string(), (target / "js").string(), (target / "stylesheets").string(),
          l + "/default", l + "/javascript", l + "/images/uploads", l + "/themes",
          l + "/images/arrow_down.png", l + "/images/checkbox_off_16.png", l + "/images/checkbox_on_16.png",
          l + "/stylesheets/google_fonts.css", l + "/stylesheets/icons.css", l + "/stylesheets/theme.css",
          l + "/stylesheets/saved_style.css", l + "/stylesheets/win_ui.css", l + "/stylesheets/style.css",
          l + "/stylesheets/layout.css"};
}

}  // namespace

int main() {
  wxInitializer wx;
  const gf::bench::ScratchHome home("gf-bench-export");

  gf::platform::ScriptedToolkit toolkit;
  DispatcherManager router;
  FileSystem files(toolkit, &router);
  ProjectController project(&router);
  UsedImagesPage page(&router);
  router.AttachReceiver(eInterfaceFileSystem, &files);
  router.AttachReceiver(eControllerProject, &project);
  router.AttachReceiver(eInterfaceWebBrowser, &page);
  std::string name = std::string("{\"layout_name\":\"") + kLayout + "\"}";
  router.RouteMessage(eControllerProject, eMsgProjectSetData, name);

  const fs::path preview = FileSystem::PathForId(ePathWorkingFolder) + "/preview";
  page.answer = "{\"list_images\":\"" + makePreview(preview) + "\"}";
  const fs::path target = home.Root() / "out" / (std::string(kLayout) + "_exported");
  fs::create_directories(target.parent_path());

  std::vector<double> ours;
  std::vector<double> peer;
  const auto byExport = [&] {
    fs::remove_all(target);
    std::string request = "{\"path\":\"" + target.string() + "\"}";
    const auto start = Clock::now();
    router.RouteMessage(eControllerProject, eMsgProjectExportData, request);
    ours.push_back(gf::bench::seconds(Clock::now() - start));
    if (fs::exists(target / kLayout / "images/image0.png")) return true;
    std::fprintf(stderr, "10109 exported nothing\n");
    return false;
  };
  const auto byPeer = [&] {
    fs::remove_all(target);
    const auto start = Clock::now();
    bool ok = gf::bench::runPeer({"/bin/cp", "-r", preview.string(), target.string()});
    std::vector<std::string> rm = {"/bin/rm", "-rf"};
    for (const std::string& path : removals(target)) rm.push_back(path);
    ok = ok && gf::bench::runPeer(rm);
    peer.push_back(gf::bench::seconds(Clock::now() - start));
    if (!ok) std::fprintf(stderr, "the peer failed\n");
    return ok;
  };
  if (!gf::bench::takeTurns(kRuns, {byExport, byPeer})) return 1;
  const double ratio = gf::bench::pairedRatio(ours, peer);
  std::printf("10109 into an empty folder: %.4f s; cp -r + rm -rf: %.4f s; ratio %.2f"
              " (target 1.5) %s, medians of %d pairs taking turns\n",
              gf::bench::median(ours), gf::bench::median(peer), ratio, gf::bench::Verdict(ratio, 1.5), kRuns);
  gf::bench::Row("export (10109)", "cp -r + rm -rf", ratio, 1.5);
  router.DeAttachReceiver(eInterfaceWebBrowser);
  router.DeAttachReceiver(eControllerProject);
  router.DeAttachReceiver(eInterfaceFileSystem);
  return 0;
}
