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
#include "Interfaces/Publish.h"
#include "Interfaces/Settings.h"
#include "JsonHelper.h"
#include "Platform/gtk/GtkToolkit.h"
#include "PublishRig.h"

namespace gf::test {
namespace {

const char* const kAddress = "https://ann.korvo.example/layouts/Blue%20Menu/";

void pump() {
  for (int i = 0; i < 1000 && gtk_events_pending(); ++i) gtk_main_iteration_do(FALSE);
}

// Serves the main loop while work runs on a thread of its own, as a
// transfer worker's reports arrive; false when it did not end in time.
bool fromWorker(const std::function<void()>& work) {
  std::atomic<bool> done{false};
  std::thread worker([&] {
    work();
    done = true;
  });
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done && std::chrono::steady_clock::now() < end) g_main_context_iteration(nullptr, FALSE);
  const bool ended = done;
  worker.join();
  pump();
  return ended;
}

GtkWidget* toplevel(const std::function<bool(GtkWindow*)>& matches) {
  GtkWidget* found = nullptr;
  GList* windows = gtk_window_list_toplevels();
  for (GList* w = windows; w != nullptr && found == nullptr; w = w->next)
    if (matches(GTK_WINDOW(w->data))) found = GTK_WIDGET(w->data);
  g_list_free(windows);
  return found;
}

GtkWidget* formWindow(const std::string& name) {
  return toplevel([&](GtkWindow* window) {
    const char* tag = static_cast<const char*>(g_object_get_data(G_OBJECT(window), "gf-window"));
    return tag != nullptr && name == tag;
  });
}

bool shown(const std::string& name) {
  GtkWidget* window = formWindow(name);
  return window != nullptr && gtk_widget_get_visible(window);
}

GtkWidget* findWidget(GtkWidget* root, const std::function<bool(GtkWidget*)>& matches) {
  if (root == nullptr || matches(root)) return root;
  if (!GTK_IS_CONTAINER(root)) return nullptr;
  GList* children = gtk_container_get_children(GTK_CONTAINER(root));
  GtkWidget* found = nullptr;
  for (GList* c = children; c != nullptr && found == nullptr; c = c->next)
    found = findWidget(GTK_WIDGET(c->data), matches);
  g_list_free(children);
  return found;
}

GtkWidget* button(const std::string& window, const std::string& label) {
  return findWidget(formWindow(window), [&](GtkWidget* widget) {
    return GTK_IS_BUTTON(widget) && !GTK_IS_TOGGLE_BUTTON(widget) &&
           gtk_button_get_label(GTK_BUTTON(widget)) != nullptr &&
           label == gtk_button_get_label(GTK_BUTTON(widget));
  });
}

bool hasLabel(const std::string& window, const std::string& text) {
  return findWidget(formWindow(window), [&](GtkWidget* widget) {
           return GTK_IS_LABEL(widget) && text == gtk_label_get_text(GTK_LABEL(widget));
         }) != nullptr;
}

// The rows of the window's line list (of the list named so).
std::vector<std::string> rows(const std::string& window, const std::string& list) {
  GtkWidget* view = findWidget(formWindow(window), [&](GtkWidget* widget) {
    return GTK_IS_TREE_VIEW(widget) &&
           list == atk_object_get_name(gtk_widget_get_accessible(widget));
  });
  std::vector<std::string> lines;
  if (view == nullptr) return lines;
  GtkTreeModel* model = gtk_tree_view_get_model(GTK_TREE_VIEW(view));
  GtkTreeIter row;
  for (gboolean more = gtk_tree_model_get_iter_first(model, &row); more;
       more = gtk_tree_model_iter_next(model, &row)) {
    gchar* text = nullptr;
    gtk_tree_model_get(model, &row, 0, &text, -1);
    lines.push_back(text != nullptr ? text : "");
    g_free(text);
  }
  return lines;
}

bool spinning(const std::string& window) {
  GtkWidget* spinner =
      findWidget(formWindow(window), [](GtkWidget* widget) { return GTK_IS_SPINNER(widget); });
  gboolean active = FALSE;
  if (spinner != nullptr) g_object_get(spinner, "active", &active, nullptr);
  return active != FALSE;
}

GtkWidget* openAlert(const std::string& message) {
  return toplevel([&](GtkWindow* window) {
    if (!GTK_IS_MESSAGE_DIALOG(window) || !gtk_widget_get_visible(GTK_WIDGET(window))) return false;
    gchar* text = nullptr;
    g_object_get(window, "text", &text, nullptr);
    const bool same = text != nullptr && message == text;
    g_free(text);
    return same;
  });
}

// The publish window and the login panel on the GTK toolkit; the core
// stands in.
struct PublishGtkTest : ::testing::Test {
  std::unique_ptr<platform::gtk::GtkToolkit> toolkit = std::make_unique<platform::gtk::GtkToolkit>();
  GtkWidget* mainWindow = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  DispatcherManager router;
  Inbox::Log sent;
  Inbox network{&router, sent, {eMsgNetworkKorvoStartGetAccountInfo, eMsgNetworkCancelTransfer}};
  Inbox again{&router, sent, {eMsgPublishStartUpload}};
  std::unique_ptr<Publish> publish = std::make_unique<Publish>(*toolkit, &router);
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
  gchar* copied = gtk_clipboard_wait_for_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
  ASSERT_NE(copied, nullptr);
  EXPECT_STREQ(copied, kAddress);
  g_free(copied);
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
