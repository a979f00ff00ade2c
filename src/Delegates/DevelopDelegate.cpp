/*
 * Runs the developer window by turning its control events into router messages for the log and the
 * file system. Opening the window first asks the logger for its running level and shows it in the
 * pop-up. Later actions arrive through the window handler, which picks the matching method.
 * Questions and commands share one helper, whose returned text is the reply when the receiver
 * writes one.
 */
#include "Delegates/DevelopDelegate.h"

#include <cstdlib>

#include "Dispatcher/DispatcherManager.h"
#include "Dispatcher/MessageTypes.h"
#include "JsonHelper.h"

namespace {

const char* const kLevelPopUp = "level";
const char* const kBatteryButton = "battery";
const char* const kListButton = "dir_list";

// The pop-up's items stand for the levels from off to debug, in order.
constexpr int kLevelCount = eLogLevelDebug - eLogLevelOff + 1;

// The pop-up's index as its value gives it; -1 for anything else.
int indexOf(const std::string& value) {
  // At most two characters get through, so strtol cannot overflow. With the six levels from off to
  // debug, "3" gives 3, while "12" is parsed but refused as out of range, and "2x" fails because
  // parsing stops before the end.
  if (value.empty() || value.size() > 2) return -1;
  char* end = nullptr;
  const long index = std::strtol(value.c_str(), &end, 10);
  if (*end != '\0' || index < 0 || index >= kLevelCount) return -1;
  return static_cast<int>(index);
}

// One line at each level, the most severe first.
struct TestLine {
  int message;
  const char* text;
};
const TestLine kBattery[] = {
    {eMsgLoggerFatalError, "Test Fatal Error Level Message"},
    {eMsgLoggerError, "Test Error Level Message"},
    {eMsgLoggerWarn, "Test Warning Level Message"},
    {eMsgLoggerInfo, "Test Info Level Message"},
    {eMsgLoggerDebug, "Test Debug Level Message"},
};

}  // namespace

const char* const DevelopDelegate::kWindow = "develop";
const char* const DevelopDelegate::kListedFolder = "/draggable_snippets";

DevelopDelegate::DevelopDelegate(gf::platform::Toolkit& toolkit, DispatcherManager* router)
    : toolkit_(toolkit), router_(router) {
  toolkit_.SetWindowHandler(kWindow, [this](const gf::platform::WindowEvent& event) {
    OnWindowEvent(event);
  });
}

// The handler captures this object, so it is removed before the object goes away.
DevelopDelegate::~DevelopDelegate() { toolkit_.SetWindowHandler(kWindow, nullptr); }

// The text is taken by value because the router gets it by reference and may replace it with the
// reply. Without a router the caller gets its own text back.
std::string DevelopDelegate::Send(int receiver, int message, std::string text) const {
  if (router_ != nullptr) router_->RouteMessage(receiver, message, text);
  return text;
}

void DevelopDelegate::ShowWindow() {
  if (!loaded_) Load();
  toolkit_.ShowWindow(kWindow);
}

// A level outside the pop-up's items leaves its selection as it is.
void DevelopDelegate::Load() {
  // Set before the question is sent, so a reply without a level is not asked for again at the next
  // showing.
  loaded_ = true;
  const Json::Value reply =
      JsonHelper::ReadStringToJson(Send(eControllerLogger, eMsgLoggerGetLogLevel, ""));
  if (!JsonHelper::HasInt(reply, "level")) return;
  const int index = JsonHelper::GetInt(reply, "level") - eLogLevelOff;
  if (index >= 0 && index < kLevelCount)
    toolkit_.SetControlValue(kWindow, kLevelPopUp, std::to_string(index));
}

void DevelopDelegate::OnWindowEvent(const gf::platform::WindowEvent& event) {
  if (event.kind != "action") return;
  if (event.control == kLevelPopUp)
    LevelChosen();
  else if (event.control == kBatteryButton)
    LogBattery();
  else if (event.control == kListButton)
    ListFolder();
}

// The running log only: the stored level is the preferences window's.
void DevelopDelegate::LevelChosen() {
  // The reverse of Load: index 3 is sent as eLogLevelOff + 3, and an unreadable value sends
  // nothing.
  const int index = indexOf(toolkit_.ControlValue(kWindow, kLevelPopUp));
  if (index < 0) return;
  Send(eControllerLogger, eMsgLoggerSetLogLevel, JsonHelper::WriteMember("level", eLogLevelOff + index));
}

void DevelopDelegate::LogBattery() const {
  for (const TestLine& line : kBattery)
    Send(eControllerLogger, line.message, JsonHelper::WriteMember("message", line.text));
}

void DevelopDelegate::ListFolder() const {
  // Two questions in a row: the resources path from the first reply is the start of the folder
  // asked for in the second.
  const std::string resources = JsonHelper::GetString(
      JsonHelper::ReadStringToJson(Send(eInterfaceFileSystem, eMsgFileSystemPathTo,
                                        JsonHelper::WriteMember("path_id", ePathBundleResources))),
      "path");
  const Json::Value listing = JsonHelper::ReadStringToJson(
      Send(eInterfaceFileSystem, eMsgFileSystemGetDirListing,
           JsonHelper::WriteMember("path", resources + kListedFolder)));
  const Json::Value paths = JsonHelper::GetMember(listing, "paths");
  if (!paths.isArray()) return;
  for (const Json::Value& path : paths)
    if (path.isString())
      Send(eControllerLogger, eMsgLoggerDebug, JsonHelper::WriteMember("message", path));
}
