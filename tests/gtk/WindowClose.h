#pragma once

namespace gf::test {

// Sends the window what a window manager sends when the user clicks its
// close button (WM_DELETE_WINDOW). False without a display.
bool askWindowToClose(unsigned long window);

}  // namespace gf::test
