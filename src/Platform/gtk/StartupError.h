#pragma once

#include <string>

namespace gf::platform::gtk {

// Tells the user why the program cannot start, in a window of its own, and
// returns once the window is closed or the program is asked to end
// (SIGTERM, SIGINT). For the time before anything else runs: needs GTK
// initialised and no main loop running.
void ShowStartupError(const std::string& message);

}  // namespace gf::platform::gtk
