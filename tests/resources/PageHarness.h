#pragma once

#include <json/json.h>

#include <string>
#include <vector>

typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitWebView WebKitWebView;

namespace gf::test {

// The editor page as the application assembles it (five sealed scripts put
// in at their markers), loaded in a WebKitGTK web view over a recording
// stand-in of the bridge object whose file system is a map of texts.
class PageHarness {
 public:
  // working: the working folder (a real folder; the page's own files are
  // loaded from its editor folder). resources: the staged resources.
  // onScreen: a real window at the screen's origin, for real input.
  PageHarness(std::string working, std::string resources, bool onScreen = false);
  ~PageHarness();
  PageHarness(const PageHarness&) = delete;
  PageHarness& operator=(const PageHarness&) = delete;

  // Loads the page over the given files (absolute path -> text); false when
  // it did not finish loading in time.
  bool load(const Json::Value& files);

  // Polls a script expression until it is true (bounded in time).
  bool waitFor(const std::string& condition);

  // Runs a script in the page and returns its result as text.
  std::string run(const std::string& script);
  // JSON.stringify of an expression, parsed.
  Json::Value value(const std::string& expression);
  // What the page answers the application for a request object.
  Json::Value receive(const Json::Value& request);

  Json::Value calls() { return value("window.__gfCalls"); }
  Json::Value files() { return value("window.__gfFs"); }
  // The recorded calls of one bridge method, in order.
  Json::Value callsOf(const std::string& name);

  const std::string& working() const { return working_; }

  // Real input through the X server (xdotool), on an onScreen page; each
  // returns false when xdotool failed or the element is not shown.
  // The centre of the first shown element a jQuery selector finds, in screen pixels.
  bool screenPoint(const std::string& selector, int& x, int& y);
  bool click(const std::string& selector);
  // The first button pressed at an element and held; let go by release.
  bool press(const std::string& selector);
  bool release();
  // Presses at one element and lets go at the given screen point, moving in steps.
  bool drag(const std::string& selector, int toX, int toY);
  // Key names as xdotool knows them ("Tab", "shift+Tab", "Return", "space").
  bool keys(const std::vector<std::string>& names);
  bool type(const std::string& text);
  // Gives the window the keyboard focus.
  bool focusWindow();
  // Runs a program to its end while the page goes on answering; its
  // standard output in out. False when it could not run or failed.
  bool runTool(std::vector<std::string> arguments, std::string* out = nullptr);
  // The window's size in pixels (before load).
  void resize(int width, int height);
  // The window's box on the screen: x, y, width, height.
  std::vector<int> windowBox();
  // The window's pixels as a PNG file.
  bool screenshot(const std::string& path);

 private:
  std::string assembledPage() const;
  bool xdotool(std::vector<std::string> arguments);
  // Runs the main loop for that long.
  void pause(unsigned int ms);

  std::string working_;
  std::string resources_;
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  bool onScreen_ = false;
};

}  // namespace gf::test
