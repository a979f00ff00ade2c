#include <gtk/gtk.h>

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Delegates/SettingsDelegate.h"
#include "Dispatcher/MessageTypes.h"
#include "Interfaces/KorvoLogIn.h"
#include "Interfaces/Settings.h"
#include "JsonHelper.h"
#include "Platform/gtk/GtkToolkit.h"
#include "GtkProbe.h"
#include "PublishRig.h"

namespace gf::test {
namespace {

// The settings window's controller and both receivers on the GTK toolkit;
// the network controller stands in. The controller outlives the receivers.
struct SettingsGtkTest : ::testing::Test {
  std::unique_ptr<platform::gtk::GtkToolkit> toolkit = std::make_unique<platform::gtk::GtkToolkit>();
  GtkWidget* mainWindow = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  DispatcherManager router;
  Inbox::Log sent;
  Inbox network{&router, sent, {eMsgNetworkKorvoStartGetAccountInfo}};
  std::unique_ptr<SettingsDelegate> window = std::make_unique<SettingsDelegate>(*toolkit, &router);
  std::unique_ptr<Settings> settings = std::make_unique<Settings>(*window, &router);
  std::unique_ptr<KorvoLogIn> panel = std::make_unique<KorvoLogIn>(*toolkit, *window, &router);

  SettingsGtkTest() {
    router.AttachReceiver(eControllerNetwork, &network);
    router.AttachReceiver(eInterfaceSettings, settings.get());
    router.AttachReceiver(eInterfaceKorvoLogIn, panel.get());
    gtk_window_set_default_size(GTK_WINDOW(mainWindow), 500, 400);
    toolkit->SetMainWindow(GTK_WINDOW(mainWindow));
    gtk_widget_show_all(mainWindow);
    pump();
  }
  ~SettingsGtkTest() override {
    toolkit->ShutdownMainQueue();
    panel->Stop();
    panel.reset();
    settings.reset();
    window.reset();
    toolkit.reset();
    gtk_widget_destroy(mainWindow);
    pump();
  }
  std::string route(int receiver, int message, std::string text = "") {
    router.RouteMessage(receiver, message, text);
    return text;
  }
};

// The login panel: a filled form enables Log In, which sends the fields;
// the password field hides its text; an account fills the user line and
// the site list, and the project's site is chosen among them.
TEST_F(SettingsGtkTest, TheLoginPanelLogsInAndShowsTheAccount) {
  route(eInterfaceSettings, eMsgSettingsShowWindow, R"({"view":18201})");
  route(eInterfaceSettings, eMsgSettingsSetSettingsUI,
        R"({"layout_name":"Blue","user_email":"ann@example.com","user_pass":"pw-ann","slug_id":""})");
  pump();
  ASSERT_TRUE(shown("settings"));
  GtkWidget* password = findWidget(formWindow("settings"), [](GtkWidget* widget) {
    return GTK_IS_ENTRY(widget) && std::string(gtk_entry_get_text(GTK_ENTRY(widget))) == "pw-ann";
  });
  ASSERT_NE(password, nullptr);
  EXPECT_FALSE(gtk_entry_get_visibility(GTK_ENTRY(password)));
  ASSERT_NE(button("settings", "Log In"), nullptr);
  EXPECT_TRUE(sensitive("settings", "Log In"));
  gtk_button_clicked(GTK_BUTTON(button("settings", "Log In")));
  panel->Stop();
  EXPECT_EQ(sent.Of(eMsgNetworkKorvoStartGetAccountInfo),
            std::vector<std::string>{R"({"userEmail":"ann@example.com","userPassword":"pw-ann"})"
                                     "\n"});

  std::string account =
      R"({"response":{"user_account":{"email_address":"ann@example.com"},"korvo_accounts":[{"slug":"ann","site_url":"https://ann.korvo.example/"},{"slug":"bob","site_url":"https://bob.korvo.example/"}]}})";
  ASSERT_TRUE(fromWorker([&] {
    router.RouteMessage(eInterfaceKorvoLogIn, eMsgKorvoLogInRefreshAccount, account);
  }));
  EXPECT_EQ(account, "{}");
  EXPECT_TRUE(hasLabel("settings", "ann@example.com"));
  EXPECT_EQ(rows("settings", "Sites"),
            (std::vector<std::string>{"https://ann.korvo.example/", "https://bob.korvo.example/"}));
  route(eInterfaceSettings, eMsgSettingsSetSettingsUI,
        R"({"layout_name":"Blue","user_email":"ann@example.com","user_pass":"pw-ann","slug_id":"bob"})");
  EXPECT_EQ(JsonHelper::ReadStringToJson(route(eInterfaceSettings, eMsgSettingsGetSettingsUI))["slug_id"],
            "bob");
}

}  // namespace
}  // namespace gf::test
