#pragma once

#include <string>

#include "Platform/Toolkit.h"

class DispatcherManager;

// The developer window "develop": the pop-up "level" (items Off, Fatal,
// Error, Warning, Info, Debug; its value is the index) sets the running
// log's level without storing it, the button "battery" writes one test
// line at each level and "dir_list" writes the files of a resource folder
// to the log. Main thread only.
class DevelopDelegate {
 public:
  static const char* const kWindow;
  // Listed by "dir_list", below the resources folder.
  static const char* const kListedFolder;

  DevelopDelegate(gf::platform::Toolkit& toolkit, DispatcherManager* router);
  ~DevelopDelegate();
  DevelopDelegate(const DevelopDelegate&) = delete;
  DevelopDelegate& operator=(const DevelopDelegate&) = delete;

  // The first time, the pop-up shows the log's running level.
  void ShowWindow();

 private:
  void Load();
  void OnWindowEvent(const gf::platform::WindowEvent& event);
  void LevelChosen();
  void LogBattery() const;
  void ListFolder() const;
  std::string Send(int receiver, int message, std::string text) const;

  gf::platform::Toolkit& toolkit_;
  DispatcherManager* router_;
  bool loaded_ = false;
};
