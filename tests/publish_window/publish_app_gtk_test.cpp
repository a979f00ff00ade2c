#include <gtk/gtk.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include "Delegates/AppCore.h"
#include "Dispatcher/MessageTypes.h"
#include "GtkProbe.h"
#include "JsonHelper.h"
#include "KorvoService.h"
#include "PlainMainWindow.h"
#include "Platform/AppPaths.h"
#include "Platform/gtk/GtkToolkit.h"
#include "RigConfig.h"
#include "ScopedEnv.h"
#include "TempFolder.h"

namespace gf::test {
namespace {

namespace fs = boost::filesystem;
using namespace std::chrono_literals;

const char* const kEmail = "gtk@x.org";
const char* const kPassword = "Gtk-pw 9!";
const char* const kLayout = "Menu";
constexpr int kSite = 7;

// The api-base file of this program's tree, replaced whole: the core reads
// it at its first login or upload.
void writeApiBase(const std::string& base) {
  const std::string file = platform::resourcesDir() + "/korvo/api-base";
  WriteFileBytes(file + ".part", base + "\n");
  ASSERT_EQ(std::rename((file + ".part").c_str(), file.c_str()), 0) << file;
}

// The application's core as it starts, on the GTK toolkit, in a home of
// its own, against a fresh Korvo test server instance: the user kEmail with
// the sites "mysite" (7) and "other" (8).
class PublishAppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    env_.Set("HOME", home_.path());
    env_.Set("XDG_CACHE_HOME", home_ / "cache");
    env_.Set("XDG_DATA_HOME", home_ / "data");
    env_.Set("XDG_CONFIG_HOME", home_ / "config");
    const Json::Value config = JsonHelper::ReadStringToJson(
        std::string(R"({"users":[{"email":")") + kEmail + R"(","password":")" + kPassword +
        R"(","accounts":[7,8]}],"accounts":[{"id":7,"slug":"mysite"},{"id":8,"slug":"other"}]})");
    service_ = std::make_unique<korvotest::KorvoService>(rig_, config);
    writeApiBase(service_->Base());
    toolkit_ = std::make_unique<platform::gtk::GtkToolkit>();
    window_ = plainMainWindow(*toolkit_, 600, 400);
    core_ = std::make_unique<AppCore>(*toolkit_);
    core_->Start();
    pump();
  }
  void TearDown() override {
    core_.reset();
    toolkit_.reset();
    gtk_widget_destroy(window_);
    pump();
  }

  std::string Route(int receiver, int message, const std::string& text = "") {
    std::string reply = text;
    core_->RouteMessage(receiver, message, reply);
    return reply;
  }
  // The address the user is given: the layout's page in the folder the
  // core joins from the site's address, so it opens on any web server.
  std::string PageAddress(const std::string& slug) const {
    const std::string base = service_->Base();
    return base.substr(0, base.size() - std::string("api/korvo/").size()) + "sites/" + slug +
           "/layouts/" + kLayout + "/" + kLayout + ".html";
  }
  // A project whose preview the export can stage without the editor page.
  void PrepareProject() {
    const std::string work = JsonHelper::GetString(
        JsonHelper::ReadStringToJson(Route(eInterfaceFileSystem, eMsgFileSystemPathTo, R"({"path_id":13201})")),
        "path");
    ASSERT_FALSE(work.empty());
    fs::create_directories(work + "/preview/" + kLayout + "/stylesheets");
    WriteFileBytes(work + "/preview/" + kLayout + ".html", "<html><body>menu</body></html>\n");
    WriteFileBytes(work + "/preview/" + kLayout + "/stylesheets/button-style.css", "a{color:red}\n");
    Json::Value project(Json::objectValue);
    project["layout_name"] = kLayout;
    project["user_email"] = kEmail;
    project["slug_id"] = "mysite";
    Route(eControllerProject, eMsgProjectSetData, JsonHelper::WriteJsonToString(project));
  }

  RigConfig rig_ = RigConfig::load();
  TempFolder home_{"gf-publish-gtk"};
  ScopedEnv env_;
  std::unique_ptr<korvotest::KorvoService> service_;
  std::unique_ptr<platform::gtk::GtkToolkit> toolkit_;
  GtkWidget* window_ = nullptr;
  std::unique_ptr<AppCore> core_;
};

// Log In in the panel, then a publish that fails at the service, is
// retried from the window and ends with the site's address.
TEST_F(PublishAppTest, LogInThenAFailedPublishIsRetriedToTheSite) {
  PrepareProject();
  Route(eInterfaceSettings, eMsgSettingsShowWindow, R"({"view":18201})");
  pump();
  // Typed as the user does: the entries' changes enable Log In.
  for (const auto& [name, text] : {std::pair<const char*, const char*>{"Korvo e-mail", kEmail},
                                   {"Korvo password", kPassword}}) {
    GtkWidget* entry = findWidget(formWindow("settings"), [name = std::string(name)](GtkWidget* widget) {
      const char* own = atk_object_get_name(gtk_widget_get_accessible(widget));
      return GTK_IS_ENTRY(widget) && own != nullptr && name == own;
    });
    ASSERT_NE(entry, nullptr) << name;
    gtk_entry_set_text(GTK_ENTRY(entry), text);
  }
  ASSERT_NE(button("settings", "Log In"), nullptr);
  EXPECT_TRUE(sensitive("settings", "Log In"));
  gtk_button_clicked(GTK_BUTTON(button("settings", "Log In")));
  ASSERT_TRUE(runUntil([] { return rows("settings", "Sites").size() == 2; }, 30s))
      << "the account did not reach the panel";
  EXPECT_TRUE(hasLabel("settings", kEmail));
  EXPECT_EQ(rows("settings", "Sites")[0] + "layouts/" + kLayout + "/" + kLayout + ".html", PageAddress("mysite"));
  // The user chooses the site; the window stores it when it loses the focus.
  GtkWidget* sites = findWidget(formWindow("settings"), [](GtkWidget* widget) { return GTK_IS_TREE_VIEW(widget); });
  ASSERT_NE(sites, nullptr);
  GtkTreePath* first = gtk_tree_path_new_from_indices(0, -1);
  gtk_tree_selection_select_path(gtk_tree_view_get_selection(GTK_TREE_VIEW(sites)), first);
  gtk_tree_path_free(first);
  EXPECT_EQ(JsonHelper::ReadStringToJson(Route(eInterfaceSettings, eMsgSettingsGetSettingsUI))["slug_id"], "mysite");

  // The account query of the publish fails once.
  ASSERT_TRUE(service_->Fault(JsonHelper::ReadStringToJson(R"({"message_id":200000,"kind":"errors","count":1})")));
  Route(eInterfacePublish, eMsgPublishStartUpload);
  ASSERT_TRUE(shown("publish"));
  ASSERT_TRUE(runUntil([] { return sensitive("publish", "Retry"); }, 60s)) << "no failed state";
  EXPECT_TRUE(hasLabel("publish", "Error while connecting to Korvo"));
  const std::vector<std::string> failed = rows("publish", "Notifications");
  ASSERT_FALSE(failed.empty());
  EXPECT_EQ(failed.front(), "Retrieving account information...");
  EXPECT_NE(failed.back(), "Retrieving account information...") << "the task's text comes last";
  EXPECT_FALSE(spinning("publish"));
  EXPECT_TRUE(shown("publish"));

  gtk_button_clicked(GTK_BUTTON(button("publish", "Retry")));
  ASSERT_TRUE(runUntil([] { return shown("publish_success"); }, 60s)) << "the retry did not succeed";
  EXPECT_FALSE(shown("publish"));
  EXPECT_TRUE(hasLabel("publish_success", PageAddress("mysite")));
  const std::vector<std::string> lines = rows("publish", "Notifications");
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], "Retrieving account information...");
  EXPECT_EQ(lines[1], "Uploading to Korvo...");
  const Json::Value tree = service_->Tree(kSite);
  EXPECT_TRUE(tree.isMember(std::string("site/layouts/") + kLayout + "/" + kLayout + ".html"))
      << JsonHelper::WriteJsonToString(tree);

  gtk_button_clicked(GTK_BUTTON(button("publish_success", "Copy")));
  pump();
  EXPECT_EQ(clipboardText(), PageAddress("mysite"));
}

}  // namespace
}  // namespace gf::test
