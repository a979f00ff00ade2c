#pragma once

#include <map>

#include "SettsBase.h"

// A saved window position and size.
struct WindowInfo {
  void Set(int id, int top, int left, int w, int h) {
    wxID = id;
    topPos = top;
    leftPos = left;
    width = w;
    height = h;
  }
  int wxID = -1;
  int topPos = 0;
  int leftPos = 0;
  int width = 0;
  int height = 0;
  int IDWin = -1;
};

// This application's saved windows (tWindows), one per window identifier.
class WindowsInfo : public SettsBase {
 public:
  static int GetSettingsType() { return 17; }

  void ReadFromDB();
  bool SaveWindowInfo(WindowInfo& info);
  // The cached entry, or null; for the caller's thread only.
  WindowInfo* GetWindowInfoByWinId(int wxId);
  bool DeleteWindowInfo(int wxId);

 private:
  bool m_loaded = false;
  std::map<int, WindowInfo> m_windows;
};
