#pragma once

#include <string>
#include <vector>

#include "Platform/Toolkit.h"

namespace gf::platform::gtk {

// Opens files and addresses with the desktop's applications through GIO:
// the application is started with an argument list, never through a shell.
class GioLauncher {
 public:
  // An empty app opens the file with the default application of its type;
  // otherwise app is a .desktop file path or a desktop id (with or without
  // ".desktop"). False when nothing could be started; then reason, when
  // given, gets GIO's message (or ours when GIO was not asked).
  bool OpenFile(const std::string& path, const std::string& app,
                std::string* reason = nullptr) const;

  // Hands the address to the default handler of its scheme.
  bool OpenUrl(const std::string& url, std::string* reason = nullptr) const;

  // The handlers of "https" whose desktop entry also handles "text/html"
  // and is in the category "WebBrowser", in GIO's order. Each is named by
  // the absolute path of its .desktop file, which OpenFile takes as app.
  // A desktop entry's "Version" is the format's, not the browser's: every
  // browser gets "0.0.0".
  std::vector<BrowserInfo> ListBrowsers() const;
};

}  // namespace gf::platform::gtk
