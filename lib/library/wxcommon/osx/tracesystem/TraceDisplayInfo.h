#pragma once

// The primary display's size and colour depth as the front end reports it;
// the trace log has no display of its own. All zero until set.

namespace tracelog {

struct DisplayInfo {
  int width = 0;
  int height = 0;
  int depth = 0;
};

void StoreDisplayInfo(const DisplayInfo& info);
DisplayInfo LoadDisplayInfo();

}  // namespace tracelog
