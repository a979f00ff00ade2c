#include <gtk/gtk.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Dispatcher/MessageTypes.h"
#include "Interfaces/KorvoLogIn.h"
#include "Delegates/PublishDelegate.h"
#include "Interfaces/Publish.h"
#include "Interfaces/Settings.h"
#include "JsonHelper.h"
#include "Platform/gtk/GtkToolkit.h"
#include "GtkProbe.h"
#include "PublishRig.h"

namespace gf::test {
namespace {

const char* const kAddress = "https://ann.korvo.example/layouts/Blue%20Menu/";

// The publish window and the login panel on the GTK toolkit; the core
// stands in.
struct PublishGtkTest : ::testing::Test {
  std::unique_ptr<platform::gtk::GtkToolkit> toolkit = std::make_unique<platform::gtk::GtkToolkit>();
  GtkWidget* mainWindow = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  DispatcherManager router;
  Inbox::Log sent;
  Inbox network{&router, sent, {eMsgNetworkKorvoStartGetAccountInfo, eMsgNetworkCancelTransfer}};
  Inbox again{&router, sent, {eMsgPublishStartUpload}};
  std::unique_ptr<PublishDelegate> window = std::make_unique<PublishDelegate>(*toolkit, &router);
  std::unique_ptr<Publish> publish = std::make_unique<Publish>(window.get(), &router);
  std::unique_ptr<KorvoLogIn> panel = std::make_unique<KorvoLogIn>(*toolkit, &router);
  std::unique_ptr<Settings> settings = std::make_unique<Settings>(*toolkit, &router);

  PublishGtkTest() {
    router.AttachReceiver(eControllerNetwork, &network);
    router.AttachReceiver(eInterfacePublish, &again);
    router.AttachReceiver(eInterfaceKorvoLogIn, panel.get());
    settings->SetLoginPanel(panel.get());
    gtk_window_set_default_size(GTK_WINDOW(mainWindow), 500, 400);
    toolkit->SetMainWindow(GTK_WINDOW(mainWindow));
    gtk_widget_show_all(mainWindow);
    pump();
  }
  ~PublishGtkTest() override {
    toolkit->ShutdownMainQueue();
    settings.reset();
    panel.reset();
    publish.reset();
    window.reset();
    toolkit.reset();
    gtk_widget_destroy(mainWindow);
    pump();
  }
};

TEST_F(PublishGtkTest, TheTransferWindowShowsTheReportsAndRetriesAfterAFailure) {
  publish->startUpload();
  pump();
  ASSERT_TRUE(shown("publish"));
  EXPECT_TRUE(spinning("publish"));
  ASSERT_NE(button("publish", "Retry"), nullptr);
  EXPECT_FALSE(gtk_widget_get_sensitive(button("publish", "Retry")));
  EXPECT_TRUE(gtk_widget_get_sensitive(button("publish", "Cancel")));

  ASSERT_TRUE(fromWorker([&] {
    publish->RefreshUploadUI(R"({"progress":"Upload","notification":"Retrieving account information..."})");
    publish->RefreshUploadUI(
        R"({"progress":"Communicating with Korvo.","notification":"Uploading to Korvo..."})");
    publish->RefreshUploadUI(R"({"notification":"Blue Menu.html"})");
    publish->RefreshUploadUI(
        R"({"notification":"Service unavailable","progress":"Error while connecting to Korvo"})");
    publish->ErrorUploadUI("");
  }));
  EXPECT_TRUE(hasLabel("publish", "Error while connecting to Korvo"));
  EXPECT_EQ(rows("publish", "Notifications"),
            (std::vector<std::string>{"Retrieving account information...", "Uploading to Korvo...",
                                      "Blue Menu.html", "Service unavailable"}));
  EXPECT_FALSE(spinning("publish"));
  ASSERT_TRUE(gtk_widget_get_sensitive(button("publish", "Retry")));

  gtk_button_clicked(GTK_BUTTON(button("publish", "Retry")));
  pump();
  EXPECT_EQ(sent.Of(eMsgPublishStartUpload).size(), 1u);

  // The retried upload starts afresh and succeeds.
  publish->startUpload();
  pump();
  EXPECT_TRUE(rows("publish", "Notifications").empty());
  EXPECT_TRUE(spinning("publish"));
  EXPECT_FALSE(gtk_widget_get_sensitive(button("publish", "Retry")));
  ASSERT_TRUE(fromWorker([&] {
    publish->SuccessUploadUI(std::string(R"({"message":"Message READY/READY_WITH_WARNING","url":")") +
                             kAddress + "\"}");
  }));
  EXPECT_FALSE(shown("publish"));
  ASSERT_TRUE(shown("publish_success"));
  EXPECT_TRUE(hasLabel("publish_success", kAddress));

  gtk_button_clicked(GTK_BUTTON(button("publish_success", "Copy")));
  pump();
  EXPECT_EQ(clipboardText(), kAddress);
}

TEST_F(PublishGtkTest, CancelAsksWhileRunningAndYesCancels) {
  publish->startUpload();
  pump();
  gtk_button_clicked(GTK_BUTTON(button("publish", "Cancel")));
  pump();
  GtkWidget* question = openAlert("Do you want to cancel the upload?");
  ASSERT_NE(question, nullptr);
  EXPECT_TRUE(shown("publish"));
  gtk_dialog_response(GTK_DIALOG(question), 1);  // Yes
  pump();
  EXPECT_EQ(sent.Of(eMsgNetworkCancelTransfer).size(), 1u);
  EXPECT_FALSE(shown("publish"));
  EXPECT_EQ(openAlert("Do you want to cancel the upload?"), nullptr);
}

// The login panel: Log In sends the fields, the password field hides its
// text, and an account fills the user line and the site list.
TEST_F(PublishGtkTest, TheLoginPanelLogsInAndShowsTheAccount) {
  toolkit->SetControlValue("settings", "user_email", "ann@example.com");
  toolkit->SetControlValue("settings", "user_pass", "pw-ann");
  toolkit->ShowWindow("settings");
  pump();
  GtkWidget* password = findWidget(formWindow("settings"), [](GtkWidget* widget) {
    return GTK_IS_ENTRY(widget) && std::string(gtk_entry_get_text(GTK_ENTRY(widget))) == "pw-ann";
  });
  ASSERT_NE(password, nullptr);
  EXPECT_FALSE(gtk_entry_get_visibility(GTK_ENTRY(password)));
  ASSERT_NE(button("settings", "Log In"), nullptr);
  gtk_button_clicked(GTK_BUTTON(button("settings", "Log In")));
  panel->Stop();
  EXPECT_EQ(sent.Of(eMsgNetworkKorvoStartGetAccountInfo),
            std::vector<std::string>{R"({"userEmail":"ann@example.com","userPassword":"pw-ann"})"
                                     "\n"});

  std::string account =
      R"({"response":{"user_account":{"email_address":"ann@example.com"},"korvo_accounts":[{"slug":"ann","site_url":"https://ann.korvo.example/"},{"slug":"bob","site_url":"https://bob.korvo.example/"}]}})";
  toolkit->SetControlValue("settings", "slug_id", "bob");
  ASSERT_TRUE(fromWorker([&] {
    router.RouteMessage(eInterfaceKorvoLogIn, eMsgKorvoLogInRefreshAccount, account);
  }));
  EXPECT_EQ(account, "{}");
  EXPECT_TRUE(hasLabel("settings", "ann@example.com"));
  EXPECT_EQ(rows("settings", "Sites"),
            (std::vector<std::string>{"https://ann.korvo.example/", "https://bob.korvo.example/"}));
  EXPECT_EQ(toolkit->ControlValue("settings", "slug_id"), "bob");
}

}  // namespace
}  // namespace gf::test
