#pragma once

#include <string>
#include <vector>

#include "Dispatcher/DispatcherManager.h"
#include "Dispatcher/MessageTypes.h"
#include "FsTestSupport.h"
#include "Interfaces/IFileSystem.h"
#include "RecordingReceivers.h"
#include "JsonHelper.h"

namespace gf::test {

// The fixture folder of the stylesheet tests in the source tree.
std::string styleFixture(const std::string& name);

// Copies a folder tree (used to lay a fixture template into W).
void copyTree(const std::string& source, const std::string& target);

// Problems python3-tinycss2 finds in a stylesheet (unbalanced braces, rules
// or declarations that do not parse); "" when there are none.
std::string cssProblems(const std::string& path);

// The receiver over a temporary working folder W and the fixture resources R.
class StyleFileSystem : public IFileSystem {
 public:
  StyleFileSystem(DispatcherManager* router, std::string working, std::string resources)
      : IFileSystem(router), working_(std::move(working)), resources_(std::move(resources)) {}
  std::string OpenFile(const std::string&) override { return "{\"success\":true}\n"; }
  std::string OpenURL(const std::string&) override { return "{\"success\":true}\n"; }
  std::string PathTo(const std::string& request) override;
  void setWorking(const std::string& folder) { working_ = folder; }

 private:
  std::string working_;
  std::string resources_;
};

// A dispatcher with a recording logger (19000), a project controller that
// answers 10100 with the layout name (10000) and the receiver (13000). The
// fixture template is laid into W + "/editor/users/templates".
template <class Receiver = StyleFileSystem>
class StyleFixture {
 public:
  explicit StyleFixture(const std::string& layout = "My Menu")
      : working(dir / "cache"), files(&router, working, styleFixture("resources")) {
    setLayout(layout);
    copyTree(styleFixture("template"), templates());
    router.AttachReceiver(eControllerLogger, &log);
    router.AttachReceiver(eControllerProject, &project);
    router.AttachReceiver(eInterfaceFileSystem, &files);
  }
  ~StyleFixture() {
    router.DeAttachReceiver(eInterfaceFileSystem);
    router.DeAttachReceiver(eControllerProject);
    router.DeAttachReceiver(eControllerLogger);
  }

  void setLayout(const std::string& layout) {
    Json::Value reply(Json::objectValue);
    reply["layout_name"] = layout;
    project.reply = JsonHelper::WriteJsonToString(reply);
  }
  std::string routeText(int message, std::string text) {
    router.RouteMessage(eInterfaceFileSystem, message, text);
    return text;
  }
  std::string route(int message, const Json::Value& request) {
    return routeText(message, JsonHelper::WriteJsonToString(request));
  }
  std::string templates() const { return working + "/editor/users/templates"; }
  std::string preview() const { return working + "/preview"; }
  std::vector<std::string> errors() const { return log.LinesOf(eMsgLoggerError); }
  // The messages dispatched to other receivers, in order, as "receiver/message".
  std::vector<std::string> dispatched() const;

  TempDir dir;
  std::string working;
  DispatcherManager router;
  RecordingLogger log{&router};
  RecordingReceiver project{&router, {eMsgProjectGetData}};
  Receiver files;
};

template <class Receiver>
std::vector<std::string> StyleFixture<Receiver>::dispatched() const {
  static const std::string prefix = "DispatcherManager dispatching message eTypeMessage ";
  std::vector<std::string> out;
  for (const std::string& line : log.LinesOf(eMsgLoggerDebug)) {
    if (line.compare(0, prefix.size(), prefix) != 0) continue;
    const std::string rest = line.substr(prefix.size());  // "M to Controller R with message ..."
    const std::string message = rest.substr(0, rest.find(' '));
    const size_t at = rest.find("to Controller ") + 14;
    out.push_back(rest.substr(at, rest.find(' ', at) - at) + "/" + message);
  }
  return out;
}

inline Json::Value object(std::initializer_list<std::pair<const char*, Json::Value>> members) {
  Json::Value value(Json::objectValue);
  for (const auto& [key, member] : members) value[key] = member;
  return value;
}

}  // namespace gf::test
