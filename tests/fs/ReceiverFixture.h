#pragma once

#include <string>
#include <vector>

#include "Dispatcher/DispatcherManager.h"
#include "Dispatcher/MessageTypes.h"
#include "FsTestSupport.h"
#include "Interfaces/IFileSystem.h"
#include "JsonHelper.h"

namespace gf::test {

// Receiver 19000 for tests: keeps the texts logged at error level.
class ErrorLog : public MessageReceiver {
 public:
  explicit ErrorLog(DispatcherManager* router) : MessageReceiver(router) {
    RegisterHandler(eMsgLoggerError, &ErrorLog::Error);
    RegisterHandler(eMsgLoggerDebug, &ErrorLog::Ignore);
    RegisterHandler(eMsgLoggerInfo, &ErrorLog::Ignore);
  }
  std::vector<std::string> lines;

 private:
  std::string Error(const std::string& text) {
    lines.push_back(JsonHelper::GetString(JsonHelper::ReadStringToJson(text), "message"));
    return text;
  }
  std::string Ignore(const std::string& text) { return text; }
};

// The receiver with its platform operations over a temporary working folder.
class TestFileSystem : public IFileSystem {
 public:
  TestFileSystem(DispatcherManager* router, std::string working)
      : IFileSystem(router), working_(std::move(working)) {}
  std::string OpenFile(const std::string&) override { return "{\"success\":true}\n"; }
  std::string OpenURL(const std::string&) override { return "{\"success\":true}\n"; }
  std::string PathTo(const std::string& request) override {
    const int id = JsonHelper::GetInt(JsonHelper::ReadStringToJson(request), "path_id");
    return JsonHelper::WriteMember("path", id == ePathWorkingFolder ? working_ : "");
  }
  void setWorking(const std::string& folder) { working_ = folder; }
  using IFileSystem::WorkingFolder;

 private:
  std::string working_;
};

// A dispatcher with the error log and a receiver attached; requests are
// routed as any sender would route them.
template <class Receiver = TestFileSystem>
class ReceiverFixture {
 public:
  ReceiverFixture() : files(&router, dir.path()) {
    router.AttachReceiver(eControllerLogger, &log);
    router.AttachReceiver(eInterfaceFileSystem, &files);
  }
  ~ReceiverFixture() {
    router.DeAttachReceiver(eInterfaceFileSystem);
    router.DeAttachReceiver(eControllerLogger);
  }

  std::string route(int message, std::string text) {
    router.RouteMessage(eInterfaceFileSystem, message, text);
    return text;
  }
  std::string route(int message, const Json::Value& request) {
    return route(message, JsonHelper::WriteJsonToString(request));
  }
  Json::Value reply(int message, const Json::Value& request) {
    return JsonHelper::ReadStringToJson(route(message, request));
  }

  TempDir dir;  // the working folder: a blank and a non-ASCII letter in it
  DispatcherManager router;
  ErrorLog log{&router};
  Receiver files;
};

inline Json::Value object(std::initializer_list<std::pair<const char*, Json::Value>> members) {
  Json::Value value(Json::objectValue);
  for (const auto& [key, member] : members) value[key] = member;
  return value;
}

}  // namespace gf::test
