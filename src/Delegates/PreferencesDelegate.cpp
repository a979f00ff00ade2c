/*
 * Turns the preferences window's events into router messages and carries the settings between the
 * window and whoever calls Fill and Read. Becoming active and losing that state each only send a
 * message; no handler here touches the controls. The object keeps no copy of the settings, so
 * between a Fill and the next Read the controls alone hold them.
 */
#include "Delegates/PreferencesDelegate.h"

#include <string>

#include "Dispatcher/DispatcherManager.h"
#include "Dispatcher/MessageTypes.h"

namespace {

const char* const kLogBox = "log";
const char* const kSaveAlertBox = "save_alert";
const char* const kOpenLogButton = "open_log";

const char* flag(bool on) { return on ? "1" : "0"; }

}  // namespace

const char* const PreferencesDelegate::kWindow = "preferences";

PreferencesDelegate::PreferencesDelegate(gf::platform::Toolkit& toolkit, DispatcherManager* router)
    : toolkit_(toolkit), router_(router) {
  toolkit_.SetWindowHandler(kWindow, [this](const gf::platform::WindowEvent& event) {
    OnWindowEvent(event);
  });
}

// The handler captures this, so it is removed before the object goes; a later event would
// otherwise call into a destroyed object.
PreferencesDelegate::~PreferencesDelegate() { toolkit_.SetWindowHandler(kWindow, nullptr); }

void PreferencesDelegate::ShowWindow() { toolkit_.ShowWindow(kWindow); }

void PreferencesDelegate::Send(int message) const {
  std::string text;
  if (router_ != nullptr) router_->RouteMessage(eInterfacePreferences, message, text);
}

// Ticking the log box only asks for the restart notice: the level is
// stored when the window stops being active.
void PreferencesDelegate::OnWindowEvent(const gf::platform::WindowEvent& event) {
  // Set and Get are meant from the window's side: "key" asks for it to be filled, "resign" for it
  // to be read.
  if (event.kind == "key") {
    Send(eMsgPrefsWindowSetPreferences);
  } else if (event.kind == "resign") {
    Send(eMsgPrefsWindowGetPreferences);
  } else if (event.kind == "action" && event.control == kLogBox) {
    Send(eMsgPrefsWindowChangeLogLevel);
  } else if (event.kind == "action" && event.control == kOpenLogButton) {
    Send(eMsgPrefsWindowOpenLogFile);
  }
}

void PreferencesDelegate::Fill(int level, bool logExists, bool showSaveAlert) {
  toolkit_.SetControlValue(kWindow, kLogBox, flag(level != eLogLevelOff));
  toolkit_.SetControlValue(kWindow, kOpenLogButton, flag(logExists));
  toolkit_.SetControlValue(kWindow, kSaveAlertBox, flag(showSaveAlert));
}

// A finer level stored before becomes info: the box has two states only.
void PreferencesDelegate::Read(Json::Value& values) const {
  // Any text other than "1", an empty one included, counts as unticked.
  values["level"] = toolkit_.ControlValue(kWindow, kLogBox) == "1" ? eLogLevelInfo : eLogLevelOff;
  values["show_save_alert"] = toolkit_.ControlValue(kWindow, kSaveAlertBox) == "1";
}
