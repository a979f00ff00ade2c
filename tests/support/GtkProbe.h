#pragma once

#include <gtk/gtk.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace gf::test {

// The toolkit's windows as a test finds them on the display.

void pump();
// Serves the main loop until the condition holds or the time is up.
bool runUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit);
// Serves the main loop while work runs on a thread of its own, as a
// transfer worker's reports arrive; false when it did not end in time.
bool fromWorker(const std::function<void()>& work);

GtkWidget* formWindow(const std::string& name);
bool shown(const std::string& name);
// The first widget below root (root included) that matches.
GtkWidget* findWidget(GtkWidget* root, const std::function<bool(GtkWidget*)>& matches);
// A push button of the window by its label.
GtkWidget* button(const std::string& window, const std::string& label);
bool sensitive(const std::string& window, const std::string& label);
bool hasLabel(const std::string& window, const std::string& text);
// The rows of the window's line list named so.
std::vector<std::string> rows(const std::string& window, const std::string& list);
bool spinning(const std::string& window);
// The shown alert with this message; nullptr when there is none.
GtkWidget* openAlert(const std::string& message);
std::string clipboardText();

}  // namespace gf::test
