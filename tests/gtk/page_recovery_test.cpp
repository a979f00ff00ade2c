#include <gtk/gtk.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include "Delegates/AppDelegate.h"
#include "JsonHelper.h"
#include "Platform/gtk/GtkToolkit.h"
#include "TestTime.h"
#include "WebViewFixture.h"

namespace gf::test {
namespace {

namespace fs = boost::filesystem;
using namespace std::chrono_literals;

const char* const kChangesRequest = R"({"method":14212,"params":"{\"type\":\"\"}\n"})";
const char* const kReloadLine =
    "The editor page's web process crashed; the editor page is loaded again from the working "
    "folder";

std::vector<GtkWidget*> messageDialogs() {
  std::vector<GtkWidget*> found;
  GList* windows = gtk_window_list_toplevels();
  for (GList* item = windows; item != nullptr; item = item->next)
    if (GTK_IS_MESSAGE_DIALOG(item->data) && gtk_widget_get_visible(GTK_WIDGET(item->data)))
      found.push_back(GTK_WIDGET(item->data));
  g_list_free(windows);
  return found;
}

int dialogsSaying(const std::string& text) {
  int count = 0;
  for (GtkWidget* dialog : messageDialogs()) {
    gchar* shown = nullptr;
    g_object_get(dialog, "text", &shown, nullptr);
    if (shown != nullptr && text == shown) ++count;
    g_free(shown);
  }
  return count;
}

// The application as it starts, on the real web view with the real editor
// page from the staged resources.
class PageRecoveryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = std::make_unique<ScratchHome>();
    toolkit_ = std::make_unique<platform::gtk::GtkToolkit>();
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window_), 1024, 768);
    gtk_container_add(GTK_CONTAINER(window_), toolkit_->WebView().Widget());
    toolkit_->SetMainWindow(GTK_WINDOW(window_));
    gtk_widget_show_all(window_);
    app_ = std::make_unique<AppDelegate>(*toolkit_);
    app_->Start();
    ASSERT_TRUE(runUntil([&] { return PageChanges().isBool(); }, 30s))
        << "the editor page did not come up";
  }
  void TearDown() override {
    // Dialogs go without an answer; their callbacks never run.
    for (GtkWidget* dialog : messageDialogs()) gtk_widget_destroy(dialog);
    app_.reset();
    toolkit_.reset();
    gtk_widget_destroy(window_);
    runFor(50ms);
    home_.reset();
  }

  std::string Route(int receiver, int message, const std::string& text) {
    std::string body = text;
    app_->Core().RouteMessage(receiver, message, body);
    return body;
  }
  // The page's own answer to the changes question; null while it cannot answer.
  Json::Value PageChanges() {
    return JsonHelper::GetMember(JsonHelper::ReadStringToJson(Route(14000, 14100, kChangesRequest)),
                                 "response");
  }
  // Kills the page's web processes by their ids; the ids killed.
  std::vector<int> KillWebProcesses() {
    const std::vector<int> pids = webProcessIds();
    EXPECT_FALSE(pids.empty());
    for (const int pid : pids) EXPECT_EQ(0, ::kill(pid, SIGKILL)) << pid;
    return pids;
  }
  // The page's menu as it exports it; "" while it cannot answer.
  std::string PageMenu() {
    const Json::Value menu = JsonHelper::GetMember(
        JsonHelper::ReadStringToJson(Route(14000, 14100, R"({"method":14216})")), "response");
    return menu.isString() ? menu.asString() : std::string();
  }
  std::string WorkingFolder() {
    return JsonHelper::GetString(JsonHelper::ReadStringToJson(Route(13000, 13102, R"({"path_id":13201})")),
                                 "path");
  }
  static std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // Asks the page a few times a second only: a page asked without pause
  // has no time to load.
  bool WaitForPage(const std::function<bool()>& condition, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + scaled(limit);
    while (std::chrono::steady_clock::now() < deadline) {
      runFor(200ms);
      if (condition()) return true;
    }
    return false;
  }
  // The page has its template (a first page asks for it and is replaced).
  bool WaitForTemplateMenu() {
    return WaitForPage([&] { return PageMenu().find("gf-item-1") != std::string::npos; }, 30s);
  }
  bool WaitForReloadLine() {
    return runUntil([&] { return Log().find(kReloadLine) != std::string::npos; }, 20s);
  }
  std::string Log() const {
    std::ifstream in((home_->Root() / "data/Quillfern Software/Glintforge/gflog.txt").string());
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  std::unique_ptr<ScratchHome> home_;
  std::unique_ptr<platform::gtk::GtkToolkit> toolkit_;
  std::unique_ptr<AppDelegate> app_;
  GtkWidget* window_ = nullptr;
};

TEST_F(PageRecoveryTest, KilledWebProcessComesBackWithTheProjectUnsaved) {
  // An edit: a menu item pasted into the page.
  Route(14000, 14100,
        R"({"method":14205,"params":"<a class=\"button\" href=\"#\">Before the crash</a>"})");
  ASSERT_EQ(Json::Value(true), PageChanges());

  const std::vector<int> pids = KillWebProcesses();
  ASSERT_TRUE(WaitForReloadLine()) << Log();
  // The page is loaded again and still reports unsaved work.
  EXPECT_TRUE(runUntil([&] { return PageChanges() == Json::Value(true); }, 30s)) << Log();
  EXPECT_EQ(1, dialogsSaying("The editor stopped unexpectedly"));
  for (const int pid : webProcessIds())
    EXPECT_EQ(pids.end(), std::find(pids.begin(), pids.end(), pid)) << "a new process serves it";

  // Quit asks to save.
  EXPECT_FALSE(app_->ShouldTerminate());
  EXPECT_TRUE(runUntil([] { return dialogsSaying("Do you want to save the current project") == 1; },
                       10s));
  EXPECT_EQ(1, dialogsSaying("The editor stopped unexpectedly"));
}

// The edit made before the crash is in the page brought back, which still
// counts as changed; the saved project's files are not touched for it.
TEST_F(PageRecoveryTest, KilledWebProcessComesBackWithTheEditItKept) {
  ASSERT_TRUE(WaitForTemplateMenu()) << Log();
  const std::string unsaved = WorkingFolder() + "/editor/users/gf-unsaved.json";
  Route(14000, 14100,
        R"({"method":14205,"params":"<a class=\"button\" href=\"kept.html\">Kept through the crash</a>"})");
  ASSERT_EQ(Json::Value(true), PageChanges());
  ASSERT_TRUE(WaitForPage([&] { return ReadText(unsaved).find("Kept through the crash") != std::string::npos; },
                          10s))
      << "the page keeps its unsaved state" << Log();
  const std::string markup = PageMenu();
  ASSERT_NE(std::string::npos, markup.find("Kept through the crash"));

  KillWebProcesses();
  ASSERT_TRUE(WaitForReloadLine()) << Log();
  EXPECT_TRUE(WaitForPage([&] { return PageMenu() == markup; }, 30s)) << PageMenu();
  EXPECT_EQ(Json::Value(true), PageChanges());
  EXPECT_EQ(std::string::npos,
            ReadText(WorkingFolder() + "/editor/users/templates/settings.json").find("Kept through the crash"));
}

TEST_F(PageRecoveryTest, KilledWebProcessOfAnUnchangedPageComesBackUnchanged) {
  ASSERT_EQ(Json::Value(false), PageChanges());
  KillWebProcesses();
  ASSERT_TRUE(WaitForReloadLine()) << Log();
  // Answers again, and still has nothing to save: quit goes ahead.
  EXPECT_TRUE(runUntil([&] { return PageChanges().isBool(); }, 30s)) << Log();
  runFor(500ms);
  EXPECT_EQ(Json::Value(false), PageChanges());
  EXPECT_TRUE(app_->ShouldTerminate());
  EXPECT_EQ(1, dialogsSaying("The editor stopped unexpectedly"));
}

}  // namespace
}  // namespace gf::test
