#pragma once

#include <json/value.h>

#include "Platform/Toolkit.h"

class DispatcherManager;

// The preferences window "preferences": the checkboxes "log" (write a log
// file) and "save_alert" (ask to save before publishing) and the button
// "open_log" (value "1" while there is a log file to open). Each time the
// window becomes active it is refilled from the stored settings, and each
// time it stops being active its state is stored. Main thread only.
class PreferencesDelegate {
 public:
  static const char* const kWindow;

  PreferencesDelegate(gf::platform::Toolkit& toolkit, DispatcherManager* router);
  ~PreferencesDelegate();
  PreferencesDelegate(const PreferencesDelegate&) = delete;
  PreferencesDelegate& operator=(const PreferencesDelegate&) = delete;

  void ShowWindow();

  // The log box is ticked for every level but off.
  void Fill(int level, bool logExists, bool showSaveAlert);
  // Sets "level" (info with the log box ticked, off without) and
  // "show_save_alert" of the object from the window.
  void Read(Json::Value& values) const;

 private:
  void OnWindowEvent(const gf::platform::WindowEvent& event);
  void Send(int message) const;

  gf::platform::Toolkit& toolkit_;
  DispatcherManager* router_;
};
