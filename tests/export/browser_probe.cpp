// The browser preview on the GIO launcher, in a process of its own so each
// test gives GIO its own XDG folders (GIO reads them once per process).
// Usage: browser_probe list          one JSON line per browser listed
//        browser_probe open TITLE    15100, then 15101 {"title": TITLE,
//                                    "allready": ""}; prints both replies
#include <clocale>
#include <cstdio>
#include <string>

#include "Controllers/ProjectController.h"
#include "Dispatcher/DispatcherManager.h"
#include "Dispatcher/MessageTypes.h"
#include "Interfaces/FileSystem.h"
#include "Interfaces/Preview.h"
#include "Platform/gtk/GioLauncher.h"
#include "JsonHelper.h"

namespace {

// Only the launcher is real: the preview needs nothing else of a desktop.
class GioToolkit final : public gf::platform::Toolkit {
 public:
  // The callback is dropped, so code that waits for a dialog's answer would not get one here.
  void ShowDialog(const gf::platform::DialogRequest&, gf::platform::DialogCallback) override {}
  void ShowWindow(const std::string&) override {}
  void HideWindow(const std::string&) override {}
  void SetWindowTitle(const std::string&, const std::string&) override {}
  void SetControlValue(const std::string&, const std::string&, const std::string&) override {}
  std::string ControlValue(const std::string&, const std::string&) override { return {}; }
  void SetWindowHandler(const std::string&, gf::platform::WindowEventHandler) override {}
  void SetMenuItems(const std::string&, const std::vector<gf::platform::MenuItem>&,
                    gf::platform::MenuHandler) override {}
  void SetItemEnabled(const std::string&, bool) override {}
  void SetClipboardText(const std::string&) override {}
  std::string ClipboardText() override { return {}; }
  bool OpenFile(const std::string& path, const std::string& app,
                std::string* reason = nullptr) override {
    return launcher_.OpenFile(path, app, reason);
  }
  bool OpenUrl(const std::string& url, std::string* reason = nullptr) override {
    return launcher_.OpenUrl(url, reason);
  }
  std::vector<gf::platform::BrowserInfo> ListBrowsers() override { return launcher_.ListBrowsers(); }
  bool IsMainThread() const override { return true; }
  // The work runs at once in the caller's thread and is done before this returns, which fits
  // IsMainThread() being true for every thread.
  bool RunOnMain(std::function<void()> work) override {
    work();
    return true;
  }
  // Delayed work is discarded, not run early.
  void RunLater(std::chrono::milliseconds, std::function<void()>) override {}
  void ShutdownMainQueue() override {}
  void LoadPage(const std::string&, const std::string&) override {}
  std::optional<std::string> CallPage(const std::string&) override { return std::nullopt; }
  void SetPageRequestHandler(gf::platform::PageRequestHandler) override {}

 private:
  gf::platform::gtk::GioLauncher launcher_;
};

// fputs adds no newline, so the text has to bring its own; the test splits the output into lines
// and expects one per reply.
void print(const std::string& line) { std::fputs(line.c_str(), stdout); }

// Asks the launcher directly, without the router or Preview, so two browsers of one name both
// appear under that plain name and only the path tells them apart. With no browser it prints
// nothing and still returns 0.
int list(GioToolkit& toolkit) {
  for (const auto& browser : toolkit.ListBrowsers()) {
    Json::Value line(Json::objectValue);
    line["name"] = browser.name;
    line["icon"] = browser.icon;
    line["version"] = browser.version;
    line["path"] = browser.path;
    print(JsonHelper::WriteJsonToString(line));
  }
  return 0;
}

int open(GioToolkit& toolkit, const std::string& title) {
  // Declared first and so destroyed last, as the receivers below are built with its address.
  DispatcherManager router;
  // A new project: its layout name names the preview's folder.
  ProjectController project(&router);
  FileSystem files(toolkit, &router);
  Preview preview(toolkit, Preview::BrowserChosen(), &router);
  router.AttachReceiver(eControllerProject, &project);
  router.AttachReceiver(eInterfaceFileSystem, &files);
  router.AttachReceiver(eInterfacePreview, &preview);
  std::string reply;
  // The same string carries the request in and the reply out. This message goes first so that the
  // browsers are set up before a title is used to choose one.
  router.RouteMessage(eInterfacePreview, eMsgPreviewInitBrowsersInfo, reply);
  print(reply);
  Json::Value request(Json::objectValue);
  request["title"] = title;
  request["allready"] = "";
  reply = JsonHelper::WriteJsonToString(request);
  router.RouteMessage(eInterfacePreview, eMsgPreviewRunInBrowser, reply);
  print(reply);
  // Detached while the receivers still exist, so the router holds no pointer to a destroyed object
  // when this function ends.
  router.DeAttachReceiver(eInterfacePreview);
  router.DeAttachReceiver(eInterfaceFileSystem);
  router.DeAttachReceiver(eControllerProject);
  // Returned even when a reply says {"success":false}; the caller has to read the printed replies
  // to learn the outcome.
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "C.UTF-8");
  GioToolkit toolkit;
  const std::string op = argc > 1 ? argv[1] : "";
  // The argument count must match exactly: "list" with an extra word, or "open" without a title,
  // falls through to the usage text and exit code 2.
  if (op == "list" && argc == 2) return list(toolkit);
  if (op == "open" && argc == 3) return open(toolkit, argv[2]);
  std::fprintf(stderr, "usage: %s list | open TITLE\n", argv[0]);
  return 2;
}
