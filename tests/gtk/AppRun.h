#pragma once

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "Pointer.h"
#include "TestTime.h"

namespace gf::test::app {

namespace fs = boost::filesystem;
using namespace std::chrono_literals;

inline constexpr const char* kReady = "The application has been initialized correctly.";
// The editor page has set itself up.
inline constexpr const char* kPageReady = "dispatched message eTypeMessage 14101";
// The page's first change enables Save.
inline constexpr const char* kChanged = "{\"params\":\"saveAction\",\"value\":false}";

// The staged application with a private home, run as a user would.
class AppRun : public ::testing::Test {
 public:
  // The X id of the first visible window whose name matches, once there;
  // "" when none comes in time. xdotool gives up on an X error when a
  // window goes while it searches (a menu or the splash as it hides): it
  // searches again until the deadline.
  static std::string VisibleWindow(const std::string& namePattern, std::chrono::seconds limit = 30s) {
    std::string id;
    WaitUntil([&] {
      const auto found =
          gf::test::runProgram({"/usr/bin/xdotool", "search", "--onlyvisible", "--name", namePattern}, {}, 10s);
      id = found.out.substr(0, found.out.find('\n'));
      return !id.empty();
    }, limit);
    return id;
  }

 protected:
  void SetUp() override {
    // A folder that was there already is never taken, so TearDown removes
    // only what this test made.
    const fs::path fresh = fs::temp_directory_path() / fs::unique_path("gf-app-%%%%-%%%%");
    ASSERT_TRUE(fs::create_directory(fresh)) << fresh << " was there already";
    root_ = fresh;
    env_ = {"HOME=" + root_.string(),
            "XDG_CACHE_HOME=" + (root_ / "cache").string(),
            "XDG_DATA_HOME=" + (root_ / "data").string(),
            "XDG_CONFIG_HOME=" + (root_ / "config").string(),
            "XDG_STATE_HOME=" + (root_ / "state").string()};
    // A home as GTK leaves it after its first run. Without its folder,
    // GTK's bookmark watch waits for the folder to appear, finds it a few
    // seconds after a file chooser opened, and rebuilds the chooser's
    // places then: a click on a place at that moment lands on a row that
    // is gone.
    ASSERT_TRUE(fs::create_directories(root_ / "config" / "gtk-3.0"));
  }
  void TearDown() override {
    // What the application logged last tells why a window never came.
    if (HasFailure() && !root_.empty()) {
      const std::string log = Log();
      const std::size_t kTail = 20000;
      std::cerr << "--- the application's log, its last " << kTail << " characters ---\n"
                << log.substr(log.size() > kTail ? log.size() - kTail : 0) << "\n--- end ---\n";
    }
    app_.reset();
    boost::system::error_code ignored;
    if (!root_.empty()) fs::remove_all(root_, ignored);
  }

  void Launch(const std::vector<std::string>& args = {}) {
    std::vector<std::string> argv = {std::string(GF_BIN_DIR) + "/glintforge"};
    argv.insert(argv.end(), args.begin(), args.end());
    app_ = std::make_unique<gf::test::ChildProcess>(argv, env_);
  }
  gf::test::RunResult RunSecond(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {std::string(GF_BIN_DIR) + "/glintforge"};
    argv.insert(argv.end(), args.begin(), args.end());
    return gf::test::runProgram(argv, env_, 60s);
  }

  std::string Log() const {
    std::ifstream in((root_ / "data/Quillfern Software/Glintforge/gflog.txt").string());
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // Waits for any of the texts ("|" between them) after the position given;
  // where it starts, or npos.
  std::size_t WaitForLog(const std::string& anyOf, std::size_t after = 0,
                         std::chrono::seconds limit = 30s) const {
    std::vector<std::string> texts;
    for (std::size_t start = 0, bar;; start = bar + 1) {
      bar = anyOf.find('|', start);
      texts.push_back(anyOf.substr(start, bar - start));
      if (bar == std::string::npos) break;
    }
    std::size_t at = std::string::npos;
    WaitUntil([&] {
      const std::string log = Log();
      for (const auto& text : texts) {
        at = after <= log.size() ? log.find(text, after) : std::string::npos;
        if (at != std::string::npos) return true;
      }
      return false;
    }, limit);
    return at;
  }

  // Asks until the condition about the program's state holds or the time
  // (scaled) is up; whether it held. Each question starts a program or
  // reads a file: asked every 100 ms.
  template <typename Condition>
  static bool WaitUntil(Condition condition, std::chrono::seconds limit = 20s) {
    return gf::test::waitUntil(condition, limit, 100ms);
  }
  // Starts the core with its page in route_window and routes each
  // (receiver, message, text) to it; true once the last one returned.
  bool RouteWindow(const std::vector<std::string>& messages) {
    std::vector<std::string> argv = {std::string(GF_BIN_DIR) + "/route_window"};
    argv.insert(argv.end(), messages.begin(), messages.end());
    app_ = std::make_unique<gf::test::ChildProcess>(argv, env_);
    return WaitUntil([this] { return !app_->running() || app_->out().find("routed") != std::string::npos; }, 60s) &&
           app_->out().find("routed") != std::string::npos;
  }

  // The main window's X id, once it is mapped.
  std::string MainWindow() const { return VisibleWindow("^Glintforge( - .*)?$"); }
  // Keys typed on the focused window, pressed and released through the
  // server alike: "key --window" sends the release to that window itself
  // once the press has moved the focus (a window the key closed), which
  // leaves the key held down and repeating into the next window.
  static void PressKeys(const std::string& window, const std::string& keys) {
    Xdotool({"windowfocus", "--sync", window});
    Xdotool({"key", keys});
  }
  static bool IsMapped(const std::string& window) {
    const auto info = gf::test::runProgram({"/usr/bin/xwininfo", "-id", window}, {}, 10s);
    return info.out.find("IsViewable") != std::string::npos;
  }
  // In a UTF-8 locale whatever the caller's: "type" drops characters
  // outside ASCII ("é") under the C locale.
  static void Xdotool(std::vector<std::string> args) {
    args.insert(args.begin(), "/usr/bin/xdotool");
    gf::test::runProgram(args, {"LC_ALL=C.UTF-8"}, 10s);
  }
  // Typed on the focused window. xdotool types a character its keymap lacks
  // ("ü" on the display's US map) by binding it to a spare key and
  // unbinding it at once: a busy program reads the key after the unbinding
  // and gets nothing. Such a character goes in as a user of that map types
  // it, through the toolkit's Unicode entry (ctrl+shift+u, its hex, space).
  static void TypeText(const std::string& text, const char* delay = "20") {
    std::string plain;
    const auto flush = [&] {
      if (!plain.empty()) Xdotool({"type", "--delay", delay, plain});
      plain.clear();
    };
    for (std::size_t at = 0; at < text.size();) {
      const auto lead = static_cast<unsigned char>(text[at]);
      if (lead < 0x80) {
        plain += text[at++];
        continue;
      }
      const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
      unsigned long code = lead & (0x7F >> length);
      for (std::size_t i = 1; i < length && at + i < text.size(); ++i)
        code = (code << 6) | (static_cast<unsigned char>(text[at + i]) & 0x3F);
      at += length;
      flush();
      char hex[16];
      std::snprintf(hex, sizeof hex, "%lx", code);
      Xdotool({"key", "ctrl+shift+u"});
      Xdotool({"type", "--delay", delay, hex});
      Xdotool({"key", "space"});
    }
    flush();
  }
  // The X ids of every visible window. xdotool gives up on the X error a
  // window going while it searches raises, with a part of the list: then
  // it searches again, or a window shown before would count as new.
  static std::set<std::string> VisibleWindows() {
    gf::test::RunResult found;
    WaitUntil([&] {
      found = gf::test::runProgram({"/usr/bin/xdotool", "search", "--onlyvisible", "--name", ""}, {}, 10s);
      return found.finished && found.err.find("X Error") == std::string::npos;
    }, 10s);
    std::set<std::string> ids;
    std::istringstream lines(found.out);
    for (std::string id; std::getline(lines, id);)
      if (!id.empty()) ids.insert(id);
    return ids;
  }
  // The X clipboard once it holds the text, else what it held last.
  static std::string Clipboard(const std::string& expected) {
    std::string text;
    WaitUntil([&] {
      text = gf::test::runProgram({"/usr/bin/xclip", "-selection", "clipboard", "-o"}, {}, 10s).out;
      return text == expected;
    });
    return text;
  }
  // The window's title, "" when it has none or is gone.
  static std::string WindowName(const std::string& window) {
    std::string name = gf::test::runProgram({"/usr/bin/xdotool", "getwindowname", window}, {}, 10s).out;
    if (!name.empty() && name.back() == '\n') name.pop_back();
    return name;
  }
  // The window that has the keyboard.
  static std::string FocusedWindow() {
    const auto found = gf::test::runProgram({"/usr/bin/xdotool", "getwindowfocus"}, {}, 10s);
    const auto end = found.out.find('\n');
    return end == std::string::npos ? found.out : found.out.substr(0, end);
  }
  // Waits (bounded) for a visible window that was not in the set, gives it
  // the keyboard and returns its id ("" when none came, or it never took
  // the keyboard): keys typed at a dialog or panel then reach it however
  // slowly it was drawn. GTK focuses a dialog's default widget as it maps.
  static std::string FocusNewWindow(const std::set<std::string>& before, std::chrono::seconds limit = 30s) {
    std::string id;
    const bool came = WaitUntil([&] {
      for (const auto& shown : VisibleWindows())
        if (before.count(shown) == 0) {
          id = shown;
          return true;
        }
      return false;
    }, limit);
    const bool focused = came && WaitUntil([&] {
      Xdotool({"windowfocus", "--sync", id});
      return FocusedWindow() == id;
    }, limit);
    return focused ? id : std::string();
  }
  // The windows shown now that were not in the set, with their names, and
  // the one that has the keyboard: for failure messages.
  static std::string NewWindowsAndFocus(const std::set<std::string>& before) {
    const std::string focused = FocusedWindow();
    std::string out = "windows new since then:";
    for (const auto& shown : VisibleWindows()) {
      if (before.count(shown) != 0) continue;
      out += "\n  " + shown + " \"" + WindowName(shown) + "\"" + (shown == focused ? " (has the keyboard)" : "");
    }
    return out + "\nkeyboard at " + focused;
  }
  // Waits (bounded) until the window is no longer shown.
  static bool WaitUntilGone(const std::string& window, std::chrono::seconds limit = 20s) {
    return WaitUntil([&] { return VisibleWindows().count(window) == 0; }, limit);
  }
  // Presses a palette button of the basic editor page, so that the project
  // has changes; true once the page said so. The page lays out its palette
  // a moment after start-up: a press that found no button yet is repeated.
  bool MakeChanges(const std::string& window) const {
    const std::size_t mark = Log().size();
    // The page tells the core once it has set itself up.
    WaitForLog(kPageReady);
    for (int attempt = 0; attempt < 10; ++attempt) {
      Xdotool({"windowfocus", "--sync", window});
      Xdotool(gf::test::clickAt(50, 166));
      if (WaitForLog(kChanged, mark, 3s) != std::string::npos) return true;
    }
    return false;
  }

  // The whole screen, kept with the test results (Testing/screenshots in
  // the build folder) for a person to look at.
  static void Screenshot(const std::string& name) {
    const fs::path folder = fs::path(GF_BIN_DIR).parent_path() / "Testing" / "screenshots";
    boost::system::error_code ignored;
    fs::create_directories(folder, ignored);
    gf::test::runProgram({"/usr/bin/import", "-window", "root", (folder / (name + ".png")).string()},
                         {}, 30s);
  }
  void ExpectCleanEnd() {
    ASSERT_TRUE(app_->waitFor(gf::test::scaled(15s))) << "still running";
    EXPECT_EQ(0, app_->termSignal());
    EXPECT_EQ(0, app_->exitCode()) << app_->err();
    EXPECT_FALSE(gf::test::hasSanitizerReport(app_->err())) << app_->err();
  }

  fs::path root_;
  std::vector<std::string> env_;
  std::unique_ptr<gf::test::ChildProcess> app_;
};

}  // namespace gf::test::app
