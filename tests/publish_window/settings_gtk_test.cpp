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
  // Held by pointer, like the controller and receivers below, so that the destructor can end them
  // in its own order. The router is a plain member declared before everything that takes its
  // address, so it is destroyed after them.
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
    // The main queue is shut down first, while everything that uses it still exists. The panel
    // then goes before the window it refers to, and the window before the toolkit it refers to.
    toolkit->ShutdownMainQueue();
    panel->Stop();
    panel.reset();
    settings.reset();
    window.reset();
    toolkit.reset();
    // GTK itself holds a reference to a toplevel window, so it goes away only when destroyed
    // explicitly.
    gtk_widget_destroy(mainWindow);
    pump();
  }
  // The text is taken by value because the dispatcher writes the reply into the same string: the
  // caller's copy stays as it was and the reply is what comes back.
  std::string route(int receiver, int message, std::string text = "") {
    router.RouteMessage(receiver, message, text);
    return text;
  }
  // A widget of the settings window by its type and accessible name.
  static GtkWidget* named(GType type, const std::string& name) {
    return findWidget(formWindow("settings"), [&](GtkWidget* widget) {
      // A widget may have no accessible name. The null test has to come before the comparison,
      // since a std::string must not be compared with a null pointer.
      const char* own = atk_object_get_name(gtk_widget_get_accessible(widget));
      return G_TYPE_CHECK_INSTANCE_TYPE(widget, type) && own != nullptr && name == own;
    });
  }
  static void clickToolbar(const std::string& label) {
    GtkWidget* item = findWidget(formWindow("settings"), [&](GtkWidget* widget) {
      return GTK_IS_TOOL_BUTTON(widget) && label == gtk_tool_button_get_label(GTK_TOOL_BUTTON(widget));
    });
    // A fatal assertion needs a function returning void and leaves only this helper; the calling
    // test records the failure and goes on.
    ASSERT_NE(item, nullptr) << label;
    // A GtkToolButton is a container and not itself a GtkButton; the button that takes the click
    // is its child.
    gtk_button_clicked(GTK_BUTTON(gtk_bin_get_child(GTK_BIN(item))));
  }
  static std::string title() { return gtk_window_get_title(GTK_WINDOW(formWindow("settings"))); }
  std::string chosenSite() {
    return JsonHelper::GetString(
        JsonHelper::ReadStringToJson(route(eInterfaceSettings, eMsgSettingsGetSettingsUI)), "slug_id");
  }
};

// The login panel: a filled form enables Log In, which sends the fields;
// the password field hides its text; an account fills the user line and
// the site list, and the project's site is chosen among them.
TEST_F(SettingsGtkTest, TheLoginPanelLogsInAndShowsTheAccount) {
  // Showing comes first: until the window was shown once, the message that fills the settings
  // changes nothing.
  route(eInterfaceSettings, eMsgSettingsShowWindow, R"({"view":18201})");
  route(eInterfaceSettings, eMsgSettingsSetSettingsUI,
        R"({"layout_name":"Blue","user_email":"ann@example.com","user_pass":"pw-ann","slug_id":""})");
  pump();
  ASSERT_TRUE(shown("settings"));
  // Found by its content: gtk_entry_get_text returns the real text even when the entry displays it
  // hidden, and the e-mail entry holds a different one.
  GtkWidget* password = findWidget(formWindow("settings"), [](GtkWidget* widget) {
    return GTK_IS_ENTRY(widget) && std::string(gtk_entry_get_text(GTK_ENTRY(widget))) == "pw-ann";
  });
  ASSERT_NE(password, nullptr);
  EXPECT_FALSE(gtk_entry_get_visibility(GTK_ENTRY(password)));
  ASSERT_NE(button("settings", "Log In"), nullptr);
  EXPECT_TRUE(sensitive("settings", "Log In"));
  gtk_button_clicked(GTK_BUTTON(button("settings", "Log In")));
  // Stopping the panel leaves it attached to the router: it still answers the account message sent
  // further down.
  panel->Stop();
  EXPECT_EQ(sent.Of(eMsgNetworkKorvoStartGetAccountInfo),
            std::vector<std::string>{R"({"userEmail":"ann@example.com","userPassword":"pw-ann"})"
                                     "\n"});

  std::string account =
      R"({"response":{"user_account":{"email_address":"ann@example.com"},"korvo_accounts":[{"slug":"ann","site_url":"https://ann.korvo.example/"},{"slug":"bob","site_url":"https://bob.korvo.example/"}]}})";
  // The lambda holds the account text by reference, so the reply written on the worker thread
  // replaces the JSON that was sent.
  ASSERT_TRUE(fromWorker([&] {
    router.RouteMessage(eInterfaceKorvoLogIn, eMsgKorvoLogInRefreshAccount, account);
  }));
  EXPECT_EQ(account, "{}");
  EXPECT_TRUE(hasLabel("settings", "ann@example.com"));
  EXPECT_EQ(rows("settings", "Sites"),
            (std::vector<std::string>{"https://ann.korvo.example/", "https://bob.korvo.example/"}));
  // The site can only be chosen once the list has rows: "bob" matches the slug of the second one.
  // Sent before the account arrived, it would leave slug_id empty.
  route(eInterfaceSettings, eMsgSettingsSetSettingsUI,
        R"({"layout_name":"Blue","user_email":"ann@example.com","user_pass":"pw-ann","slug_id":"bob"})");
  EXPECT_EQ(JsonHelper::ReadStringToJson(route(eInterfaceSettings, eMsgSettingsGetSettingsUI))["slug_id"],
            "bob");
}

// Through the window's own widgets: the toolbar switches views and titles,
// typing enables Log In and Return sends, a login shows the account, a
// click chooses a site and a double click closes the window.
TEST_F(SettingsGtkTest, TheUserGoesThroughTheWindowWithItsWidgets) {
  route(eInterfaceSettings, eMsgSettingsShowWindow, R"({"view":18200})");
  pump();
  ASSERT_TRUE(shown("settings"));
  EXPECT_EQ(title(), "General");
  clickToolbar("Publish");
  EXPECT_EQ(title(), "Publish");
  EXPECT_EQ(toolkit->ControlValue("settings", "view"), "login");

  GtkWidget* email = named(GTK_TYPE_ENTRY, "Korvo e-mail");
  GtkWidget* password = named(GTK_TYPE_ENTRY, "Korvo password");
  ASSERT_NE(email, nullptr);
  ASSERT_NE(password, nullptr);
  EXPECT_FALSE(sensitive("settings", "Log In"));
  // Setting the text emits the entry's "changed" signal just as typing does, which is what updates
  // Log In.
  gtk_entry_set_text(GTK_ENTRY(email), "ann@example.com");
  // "activate" is what an entry emits on Return. The password is still empty here, so this must
  // send nothing.
  g_signal_emit_by_name(password, "activate");
  EXPECT_FALSE(sensitive("settings", "Log In"));
  gtk_entry_set_text(GTK_ENTRY(password), "pw-ann");
  EXPECT_TRUE(sensitive("settings", "Log In"));
  g_signal_emit_by_name(password, "activate");
  panel->Stop();
  // Exactly one request is expected, which also proves that the earlier Return with an empty
  // password sent none.
  EXPECT_EQ(sent.Of(eMsgNetworkKorvoStartGetAccountInfo),
            std::vector<std::string>{R"({"userEmail":"ann@example.com","userPassword":"pw-ann"})"
                                     "\n"});

  std::string account =
      R"({"response":{"user_account":{"email_address":"ann@example.com"},"korvo_accounts":[{"slug":"ann","site_url":"https://a/"},{"slug":"bob","site_url":"https://b/"}]}})";
  ASSERT_TRUE(fromWorker([&] {
    router.RouteMessage(eInterfaceKorvoLogIn, eMsgKorvoLogInRefreshAccount, account);
  }));
  EXPECT_EQ(title(), "Publish Logged In");
  EXPECT_EQ(toolkit->ControlValue("settings", "view"), "account");
  // Leaving for General and coming back must return to the account panel, not to the login form.
  clickToolbar("General");
  EXPECT_EQ(title(), "General");
  clickToolbar("Publish");
  EXPECT_EQ(title(), "Publish Logged In");

  GtkWidget* list = named(GTK_TYPE_TREE_VIEW, "Sites");
  ASSERT_NE(list, nullptr);
  // Path indices count from 0 and the list of them ends at -1, so this is the second row, "bob".
  GtkTreePath* second = gtk_tree_path_new_from_indices(1, -1);
  gtk_tree_selection_select_path(gtk_tree_view_get_selection(GTK_TREE_VIEW(list)), second);
  EXPECT_EQ(chosenSite(), "bob");
  GtkTreePath* first = gtk_tree_path_new_from_indices(0, -1);
  // Activating a row only emits the signal and does not select it, so the row is selected first,
  // as the first click of a real double click would do.
  gtk_tree_selection_select_path(gtk_tree_view_get_selection(GTK_TREE_VIEW(list)), first);
  gtk_tree_view_row_activated(GTK_TREE_VIEW(list), first, gtk_tree_view_get_column(GTK_TREE_VIEW(list), 0));
  // The tree view calls do not take over the paths, so they are freed here after their last use.
  gtk_tree_path_free(first);
  gtk_tree_path_free(second);
  pump();
  EXPECT_EQ(chosenSite(), "ann");
  EXPECT_FALSE(shown("settings"));
}

}  // namespace
}  // namespace gf::test
