#include <signal.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "AppRun.h"
#include "FileChooser.h"
#include "WindowClose.h"

namespace {

using namespace gf::test::app;
using namespace std::chrono_literals;
namespace fs = boost::filesystem;

TEST_F(AppRun, FileGivenAtLaunchOpensAfterStartUp) {
  const fs::path project = root_ / "My Menu.gf";
  std::ofstream(project.string()) << "PK";
  Launch({project.string()});
  const std::size_t ready = WaitForLog(kReady);
  ASSERT_NE(std::string::npos, ready) << Log() << app_->err();
  // The deferred open (28103 to the open-project receiver) follows the
  // start-up line, never precedes it.
  EXPECT_NE(std::string::npos, WaitForLog("eTypeMessage 28103|code 28000", ready)) << Log();
  EXPECT_EQ(std::string::npos, Log().substr(0, ready).find("28103")) << Log();
  ASSERT_FALSE(MainWindow().empty());
  app_->sendSignal(SIGTERM);
  ExpectCleanEnd();
}

TEST_F(AppRun, SecondLaunchHandsItsFileToTheFirst) {
  Launch();
  const std::size_t ready = WaitForLog(kReady);
  ASSERT_NE(std::string::npos, ready) << app_->err();
  const fs::path project = root_ / "Second.gf";
  std::ofstream(project.string()) << "PK";
  const auto second = RunSecond({project.string()});
  EXPECT_TRUE(second.finished);
  EXPECT_EQ(0, second.exitCode) << second.err;
  // 11115 carries the file to the core of the first instance.
  EXPECT_NE(std::string::npos, WaitForLog("eTypeMessage 11115|code 11000", ready)) << Log();
  EXPECT_TRUE(app_->running());
  app_->sendSignal(SIGTERM);
  ExpectCleanEnd();
}

TEST_F(AppRun, ControlQQuitsWhenNothingIsUnsaved) {
  Launch();
  ASSERT_NE(std::string::npos, WaitForLog(kReady)) << app_->err();
  const std::string window = MainWindow();
  ASSERT_FALSE(window.empty());
  gf::test::runProgram({"/usr/bin/xdotool", "windowfocus", "--sync", window}, {}, 10s);
  gf::test::runProgram({"/usr/bin/xdotool", "key", "--window", window, "ctrl+q"}, {}, 10s);
  ExpectCleanEnd();
}

TEST_F(AppRun, ClosingHidesTheWindowAndALaunchShowsItAgain) {
  Launch();
  const std::size_t ready = WaitForLog(kReady);
  ASSERT_NE(std::string::npos, ready) << app_->err();
  const std::string window = MainWindow();
  ASSERT_FALSE(window.empty());

  ASSERT_TRUE(gf::test::askWindowToClose(std::stoul(window)));
  // No unsaved work: a fresh project is started and the window goes.
  EXPECT_NE(std::string::npos, WaitForLog("eTypeMessage 27101|code 27000", ready)) << Log();
  EXPECT_TRUE(WaitUntil([&] { return !IsMapped(window); }, 10s));
  EXPECT_TRUE(app_->running());

  const auto again = RunSecond({});
  EXPECT_EQ(0, again.exitCode) << again.err;
  EXPECT_EQ(window, MainWindow());
  app_->sendSignal(SIGTERM);
  ExpectCleanEnd();
}

// The menu bar owns the shortcuts: Ctrl+S asks the core (and the page)
// whether there is anything to save, as opening the File menu does, and
// saves nothing while the answer is no.
TEST_F(AppRun, SaveAsksItsRuleWhenPressedAndWhenTheMenuOpens) {
  Launch();
  const std::size_t ready = WaitForLog(kReady);
  ASSERT_NE(std::string::npos, ready) << app_->err();
  const std::string window = MainWindow();
  ASSERT_FALSE(window.empty());
  gf::test::runProgram({"/usr/bin/xdotool", "windowfocus", "--sync", window}, {}, 10s);
  const std::size_t before = Log().size();
  gf::test::runProgram({"/usr/bin/xdotool", "key", "--window", window, "ctrl+s"}, {}, 10s);
  const std::size_t asked = WaitForLog("eTypeMessage 10103", before);
  ASSERT_NE(std::string::npos, asked) << Log().substr(before);
  gf::test::runProgram({"/usr/bin/xdotool", "key", "--window", window, "F10"}, {}, 10s);
  EXPECT_NE(std::string::npos, WaitForLog("eTypeMessage 10103", asked + 1)) << Log().substr(before);
  // A save the shortcut started would stand before the menu's question.
  EXPECT_EQ(std::string::npos, Log().find("eTypeMessage 11100", before)) << Log().substr(before);
  gf::test::runProgram({"/usr/bin/xdotool", "key", "Escape"}, {}, 10s);
  app_->sendSignal(SIGTERM);
  ExpectCleanEnd();
}

// Quitting with unsaved work asks first: Cancel keeps the application
// running; Save... writes the project under the typed name with ".gf"
// added, then the application ends.
TEST_F(AppRun, QuitWithChangesAsksFirst) {
  ASSERT_EQ(0, atspi_init() < 0 ? 1 : 0);
  Launch();
  const std::size_t ready = WaitForLog(kReady);
  ASSERT_NE(std::string::npos, ready) << app_->err();
  const std::string window = MainWindow();
  ASSERT_FALSE(window.empty());
  ASSERT_TRUE(MakeChanges(window)) << Log();
  std::size_t mark = Log().size();
  auto shown = VisibleWindows();
  Xdotool({"key", "--window", window, "ctrl+q"});
  std::size_t asked = WaitForLog("eTypeMessage 26103", mark);
  ASSERT_NE(std::string::npos, asked) << Log().substr(mark);
  ASSERT_NE("", FocusNewWindow(shown)) << "no question window";
  Xdotool({"key", "Escape"});
  EXPECT_NE(std::string::npos, WaitForLog("eTypeMessage 11108", asked)) << Log().substr(mark);
  // Still running: it asks again below.
  EXPECT_TRUE(app_->running());

  mark = Log().size();
  Xdotool({"windowfocus", "--sync", window});
  shown = VisibleWindows();
  Xdotool({"key", "--window", window, "ctrl+q"});
  asked = WaitForLog("eTypeMessage 26103", mark);
  ASSERT_NE(std::string::npos, asked) << Log().substr(mark);
  const std::string question = FocusNewWindow(shown);
  ASSERT_NE("", question) << "no question window";
  // Return takes the default button, Save...: the save panel adds ".gf"
  // to the typed name and the application ends once the file is written.
  shown = VisibleWindows();
  Xdotool({"key", "Return"});
  ASSERT_NE(std::string::npos, WaitForLog("eTypeMessage 26100", asked)) << Log().substr(mark);
  // Keys for the panel once the question has gone: while it still shows
  // it would count as the new window.
  ASSERT_TRUE(WaitUntilGone(question));
  ASSERT_NE("", FocusNewWindow(shown)) << "no save panel";
  const fs::path chosen = root_ / "Menu \xC3\xA9";
  ASSERT_TRUE(typeIntoFileChooser(chosen.string()));
  ExpectCleanEnd();
  EXPECT_TRUE(fs::exists(chosen.string() + ".gf")) << Log().substr(mark);
  EXPECT_FALSE(fs::exists(chosen));
}

// The menu keeps Revert, Publish and Settings disabled; the header bar's
// buttons reach them, Revert to Saved once the project has a saved file.
TEST_F(AppRun, HeaderBarButtonsRevertPublishAndOpenSettings) {
  Launch();
  const std::size_t ready = WaitForLog(kReady);
  ASSERT_NE(std::string::npos, ready) << app_->err();
  const std::string window = MainWindow();
  ASSERT_FALSE(window.empty());
  const auto click = [&window](int x, int y) {
    Xdotool({"windowfocus", "--sync", window});
    Xdotool(gf::test::clickAt(x, y));
  };
  std::size_t mark = Log().size();
  // A new project has no saved file to go back to: Revert to Saved does
  // nothing (X hands the clicks over in order: the window Settings opens
  // comes after the first click was served).
  click(150, 26);  // Revert to Saved
  click(355, 26);  // Settings, opened on its General view
  const std::string settings = VisibleWindow("^General$", 20s);
  ASSERT_FALSE(settings.empty());
  EXPECT_EQ(std::string::npos, Log().find("eTypeMessage 11105", mark)) << Log().substr(mark);
  // Without a window manager it opens where the header bar is.
  Xdotool({"windowmove", "--sync", settings, "700", "500"});
  click(265, 26);  // Publish
  EXPECT_NE(std::string::npos, WaitForLog("eTypeMessage 11106", mark)) << Log().substr(mark);
  app_->sendSignal(SIGTERM);
  ExpectCleanEnd();
}

// Once the project is saved, Revert to Saved asks whether to go back to
// the file; Escape keeps the project as it is.
TEST_F(AppRun, RevertToSavedRunsOnceTheProjectHasASavedFile) {
  ASSERT_EQ(0, atspi_init() < 0 ? 1 : 0);
  Launch();
  ASSERT_NE(std::string::npos, WaitForLog(kReady)) << app_->err();
  const std::string window = MainWindow();
  ASSERT_FALSE(window.empty());
  ASSERT_TRUE(MakeChanges(window)) << Log();
  std::size_t mark = Log().size();
  auto shown = VisibleWindows();
  Xdotool({"key", "--window", window, "ctrl+s"});
  ASSERT_NE(std::string::npos, WaitForLog("eTypeMessage 26100", mark)) << Log().substr(mark);
  ASSERT_NE("", FocusNewWindow(shown)) << "no save panel";
  const fs::path chosen = root_ / "Reverted";
  ASSERT_TRUE(typeIntoFileChooser(chosen.string()));
  // The title names the saved file once it is written.
  std::string title;
  ASSERT_TRUE(WaitUntil([&] {
    title = WindowName(window);
    return title.find("Reverted.gf") != std::string::npos;
  })) << title << Log().substr(mark);
  EXPECT_TRUE(fs::exists(chosen.string() + ".gf"));

  mark = Log().size();
  shown = VisibleWindows();
  Xdotool({"windowfocus", "--sync", window});
  Xdotool(gf::test::clickAt(150, 26));  // Revert to Saved
  EXPECT_NE(std::string::npos, WaitForLog("eTypeMessage 11105", mark)) << Log().substr(mark);
  // Its question goes with Escape.
  const std::string question = FocusNewWindow(shown);
  ASSERT_NE("", question) << "no revert question";
  Xdotool({"key", "Escape"});
  ASSERT_TRUE(WaitUntilGone(question));
  app_->sendSignal(SIGTERM);
  ExpectCleanEnd();
}

}  // namespace
