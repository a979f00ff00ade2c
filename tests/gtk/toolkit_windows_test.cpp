#include <gtk/gtk.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "Dispatcher/DispatcherManager.h"
#include "Dispatcher/MessageTypes.h"
#include "Interfaces/FileSystem.h"
#include "Platform/gtk/GtkToolkit.h"
#include "TempFolder.h"
#include "TestTime.h"
#include "WebViewFixture.h"

// Last: Xlib's macros would clash with the names of the headers above.
#include <gdk/gdkx.h>

namespace gf::test {
namespace {

using namespace std::chrono_literals;
using platform::DialogAnswer;
using platform::DialogRequest;

// The toolkit's own windows on the display: menu bar, panels, alerts and
// the help window, with a plain main window around the menu bar.
class ToolkitWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    toolkit_ = std::make_unique<platform::gtk::GtkToolkit>();
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_box_pack_start(GTK_BOX(column), toolkit_->MenuBarWidget(), FALSE, FALSE, 0);
    gtk_container_add(GTK_CONTAINER(window_), column);
    toolkit_->SetMainWindow(GTK_WINDOW(window_));
    gtk_window_set_default_size(GTK_WINDOW(window_), 400, 300);
    gtk_widget_show_all(window_);
    runFor(100ms);
  }
  void TearDown() override {
    toolkit_->SetMenuBar({}, {});
    toolkit_.reset();
    gtk_widget_destroy(window_);
    runFor(50ms);
  }

  // Toplevel windows other than the main window that are shown.
  static std::vector<GtkWindow*> Shown(GtkWindow* except) {
    std::vector<GtkWindow*> shown;
    GList* windows = gtk_window_list_toplevels();
    for (GList* item = windows; item != nullptr; item = item->next)
      if (GTK_WINDOW(item->data) != except && gtk_widget_get_visible(GTK_WIDGET(item->data)) &&
          gtk_window_get_window_type(GTK_WINDOW(item->data)) == GTK_WINDOW_TOPLEVEL)
        shown.push_back(GTK_WINDOW(item->data));
    g_list_free(windows);
    return shown;
  }
  template <typename T>
  static T* Find(GtkWidget* root, GType type) {
    if (G_TYPE_CHECK_INSTANCE_TYPE(root, type)) return reinterpret_cast<T*>(root);
    if (!GTK_IS_CONTAINER(root)) return nullptr;
    T* found = nullptr;
    GList* children = gtk_container_get_children(GTK_CONTAINER(root));
    for (GList* child = children; child != nullptr && found == nullptr; child = child->next)
      found = Find<T>(GTK_WIDGET(child->data), type);
    g_list_free(children);
    return found;
  }

  std::unique_ptr<platform::gtk::GtkToolkit> toolkit_;
  GtkWidget* window_ = nullptr;
};

TEST_F(ToolkitWindows, MenusAskTheirRuleWhenTheyOpenAndShortcutsWhenPressed) {
  std::vector<std::string> asked;
  std::vector<std::string> chosen;
  bool saveAllowed = false;
  platform::MenuBarHandlers handlers;
  handlers.validate = [&](const std::string& command) {
    asked.push_back(command);
    return command == "save" ? saveAllowed : command != "revert";
  };
  handlers.choose = [&](const std::string& command) { chosen.push_back(command); };
  toolkit_->SetMenuBar({{"_File",
                         {{"Save", "save", "<Control>s", ""},
                          {},
                          {"Revert to Saved", "revert", "", ""},
                          {"Open Recent", "recent", "", "recent"}}}},
                       handlers);
  toolkit_->SetMenuItems("recent", {{"one.gf", 7, "", ""}}, nullptr);
  runFor(50ms);

  // Opening the menu: every item asks, the answers set them.
  GtkWidget* file = Find<GtkWidget>(toolkit_->MenuBarWidget(), GTK_TYPE_MENU_ITEM);
  ASSERT_NE(file, nullptr);
  GtkWidget* menu = gtk_menu_item_get_submenu(GTK_MENU_ITEM(file));
  gtk_widget_show(menu);
  EXPECT_EQ((std::vector<std::string>{"save", "revert", "recent"}), asked);
  GList* items = gtk_container_get_children(GTK_CONTAINER(menu));
  ASSERT_EQ(4u, g_list_length(items));
  EXPECT_FALSE(gtk_widget_get_sensitive(GTK_WIDGET(g_list_nth_data(items, 0))));
  EXPECT_FALSE(gtk_widget_get_sensitive(GTK_WIDGET(g_list_nth_data(items, 2))));
  EXPECT_TRUE(gtk_widget_get_sensitive(GTK_WIDGET(g_list_nth_data(items, 3))));
  GtkWidget* recent = gtk_menu_item_get_submenu(GTK_MENU_ITEM(g_list_nth_data(items, 3)));
  g_list_free(items);
  ASSERT_NE(recent, nullptr);
  GList* recentItems = gtk_container_get_children(GTK_CONTAINER(recent));
  EXPECT_EQ(1u, g_list_length(recentItems));
  g_list_free(recentItems);
  gtk_widget_hide(menu);

  // The shortcut reaches a disabled item and asks again: no, then yes.
  asked.clear();
  EXPECT_TRUE(gtk_accel_groups_activate(G_OBJECT(window_), GDK_KEY_s, GDK_CONTROL_MASK));
  EXPECT_EQ((std::vector<std::string>{"save"}), asked);
  EXPECT_TRUE(chosen.empty());
  saveAllowed = true;
  gtk_accel_groups_activate(G_OBJECT(window_), GDK_KEY_s, GDK_CONTROL_MASK);
  EXPECT_EQ((std::vector<std::string>{"save"}), chosen);
}

// The name gets ".gf" first; an existing file is asked about over the
// panel, whose Cancel keeps it open.
TEST_F(ToolkitWindows, TheSavePanelAddsTheExtensionBeforeAskingToReplace) {
  TempFolder folder("gf-panel");
  std::ofstream(folder / "menu.gf") << "earlier";
  DialogRequest request;
  request.kind = DialogRequest::Kind::SavePanel;
  request.fileTypes = {"gf"};
  std::vector<DialogAnswer> answers;
  toolkit_->ShowDialog(request, [&](const DialogAnswer& answer) { answers.push_back(answer); });
  runFor(100ms);
  auto shown = Shown(GTK_WINDOW(window_));
  ASSERT_EQ(1u, shown.size());
  GtkWidget* chooser = GTK_WIDGET(shown[0]);
  ASSERT_TRUE(GTK_IS_FILE_CHOOSER(chooser));
  gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), folder.path().c_str());
  // "menu" as typed; the chooser may complete it to the file that is there.
  gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(chooser), "menu");
  runFor(200ms);

  // The chooser checks the name on its own first, then answers.
  const auto questionShown = [&] { return Shown(GTK_WINDOW(window_)).size() == 2; };
  gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
  runUntil(questionShown, 3s);
  EXPECT_TRUE(answers.empty());
  shown = Shown(GTK_WINDOW(window_));
  ASSERT_EQ(2u, shown.size());
  GtkWindow* question = shown[0] == GTK_WINDOW(chooser) ? shown[1] : shown[0];
  EXPECT_EQ(GTK_WINDOW(chooser), gtk_window_get_transient_for(question));
  gtk_dialog_response(GTK_DIALOG(question), GTK_RESPONSE_CANCEL);
  runFor(50ms);
  EXPECT_TRUE(answers.empty());
  EXPECT_TRUE(gtk_widget_get_visible(chooser));

  gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
  runUntil(questionShown, 3s);
  shown = Shown(GTK_WINDOW(window_));
  ASSERT_EQ(2u, shown.size());
  question = shown[0] == GTK_WINDOW(chooser) ? shown[1] : shown[0];
  gtk_dialog_response(GTK_DIALOG(question), GTK_RESPONSE_ACCEPT);
  runFor(50ms);
  ASSERT_EQ(1u, answers.size());
  EXPECT_EQ(0, answers[0].button);
  EXPECT_EQ(folder / "menu.gf", answers[0].path);
  EXPECT_TRUE(Shown(GTK_WINDOW(window_)).empty());
}

// The default button stands rightmost and Return takes it.
TEST_F(ToolkitWindows, AnAlertsDefaultButtonIsRightmostAndTakesReturn) {
  DialogRequest request;
  request.message = "Do you want to save the current project";
  request.buttons = {"Save...", "Don't Save", "Cancel"};
  request.icon = std::string(GF_SHARE_DIR) + "/alert_64.png";
  std::vector<int> answers;
  toolkit_->ShowDialog(request, [&](const DialogAnswer& answer) { answers.push_back(answer.button); });
  runFor(100ms);
  const auto shown = Shown(GTK_WINDOW(window_));
  ASSERT_EQ(1u, shown.size());
  // Parent: the main window, shown.
  EXPECT_EQ(GTK_WINDOW(window_), gtk_window_get_transient_for(shown[0]));
  GtkWidget* save = gtk_dialog_get_widget_for_response(GTK_DIALOG(shown[0]), 0);
  GtkWidget* cancel = gtk_dialog_get_widget_for_response(GTK_DIALOG(shown[0]), 2);
  GtkAllocation saveBox;
  GtkAllocation cancelBox;
  gtk_widget_get_allocation(save, &saveBox);
  gtk_widget_get_allocation(cancel, &cancelBox);
  EXPECT_GT(saveBox.x, cancelBox.x);
  EXPECT_NE(nullptr, Find<GtkImage>(GTK_WIDGET(shown[0]), GTK_TYPE_IMAGE));
  EXPECT_EQ(save, gtk_window_get_focus(shown[0]));
  EXPECT_TRUE(gtk_window_activate_default(shown[0]));
  runFor(500ms);  // a button's activation ends after a short flash
  EXPECT_EQ((std::vector<int>{0}), answers);

  // With every window hidden the alert has no parent, and still shows.
  gtk_widget_hide(window_);
  toolkit_->ShowDialog(request, nullptr);
  runFor(100ms);
  const auto alone = Shown(GTK_WINDOW(window_));
  ASSERT_EQ(1u, alone.size());
  EXPECT_EQ(nullptr, gtk_window_get_transient_for(alone[0]));
  gtk_widget_destroy(GTK_WIDGET(alone[0]));
}

// A launch that cannot start reaches the user as an alert over the main
// window with the launcher's reason; the reply stays the same.
TEST_F(ToolkitWindows, AFailedLaunchShowsAnAlertWithTheReason) {
  DispatcherManager router;
  FileSystem files(*toolkit_, &router);
  router.AttachReceiver(eInterfaceFileSystem, &files);
  std::string text = "{\"path\":\"/tmp/site/index.html\",\"app\":\"gf-no-such-application\"}";
  router.RouteMessage(eInterfaceFileSystem, eMsgFileSystemOpenFile, text);
  EXPECT_EQ("{\"success\":true}\n", text);
  ASSERT_TRUE(runUntil([&] { return Shown(GTK_WINDOW(window_)).size() == 1; }, 10s));
  GtkWindow* alert = Shown(GTK_WINDOW(window_))[0];
  EXPECT_EQ(GTK_WINDOW(window_), gtk_window_get_transient_for(alert));
  gchar* primary = nullptr;
  gchar* secondary = nullptr;
  g_object_get(alert, "text", &primary, "secondary-text", &secondary, nullptr);
  EXPECT_STREQ("\u201cindex.html\u201d could not be opened.", primary);
  EXPECT_STREQ("The application \u201cgf-no-such-application\u201d is not installed.", secondary);
  g_free(primary);
  g_free(secondary);
  gtk_dialog_response(GTK_DIALOG(alert), 0);
  EXPECT_TRUE(runUntil([&] { return Shown(GTK_WINDOW(window_)).empty(); }, 10s));
}

TEST_F(ToolkitWindows, TheHelpWindowHidesWhatIsEmptyAndReportsItsLink) {
  int clicks = 0;
  toolkit_->SetWindowHandler("help", [&](const platform::WindowEvent& event) {
    if (event.kind == "action" && event.control == "link") ++clicks;
  });
  toolkit_->ShowHelpWindow({"", "Export your menu.", "Read more", "https://example.org/", "Got it"});
  runFor(100ms);
  auto shown = Shown(GTK_WINDOW(window_));
  ASSERT_EQ(1u, shown.size());
  GtkLinkButton* link = Find<GtkLinkButton>(GTK_WIDGET(shown[0]), GTK_TYPE_LINK_BUTTON);
  ASSERT_NE(link, nullptr);
  EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(link)));
  EXPECT_EQ(atk_object_get_role(gtk_widget_get_accessible(GTK_WIDGET(link))), ATK_ROLE_LINK);
  gboolean handled = FALSE;
  g_signal_emit_by_name(link, "activate-link", &handled);
  EXPECT_TRUE(handled);
  EXPECT_EQ(1, clicks);
  int width = 0;
  int before = 0;
  gtk_window_get_size(shown[0], &width, &before);

  // Without a link address the link hides; the height keeps room for it.
  toolkit_->ShowHelpWindow({"Export", "Export your menu.", "Read more", "", "OK"});
  runFor(100ms);
  EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(link)));
  int sameWidth = 0;
  int after = 0;
  gtk_window_get_size(shown[0], &sameWidth, &after);
  EXPECT_EQ(width, sameWidth);
  EXPECT_GE(after, before);
  toolkit_->SetWindowHandler("help", nullptr);
}

// A folder panel that checks its choice stays open while its owner asks;
// a no keeps it open as it was, a yes closes it with the folder.
TEST_F(ToolkitWindows, AFolderPanelWaitsForItsCheck) {
  TempFolder folder("gf-folder");
  DialogRequest request;
  request.kind = DialogRequest::Kind::FolderPanel;
  request.prompt = "Export";
  request.canCreateFolders = true;
  std::vector<std::string> checked;
  std::function<void(bool)> pending;
  request.check = [&](const std::string& path, std::function<void(bool)> decide) {
    checked.push_back(path);
    pending = std::move(decide);
  };
  std::vector<DialogAnswer> answers;
  toolkit_->ShowDialog(request, [&](const DialogAnswer& answer) { answers.push_back(answer); });
  runFor(100ms);
  auto shown = Shown(GTK_WINDOW(window_));
  ASSERT_EQ(1u, shown.size());
  GtkWidget* chooser = GTK_WIDGET(shown[0]);
  EXPECT_EQ(GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER,
            gtk_file_chooser_get_action(GTK_FILE_CHOOSER(chooser)));
  EXPECT_TRUE(gtk_file_chooser_get_create_folders(GTK_FILE_CHOOSER(chooser)));
  gtk_file_chooser_set_filename(GTK_FILE_CHOOSER(chooser), folder.path().c_str());
  const auto wasChecked = [&] { return !checked.empty(); };
  runFor(300ms);
  gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
  ASSERT_TRUE(runUntil(wasChecked, 3s));
  ASSERT_TRUE(pending);
  pending(false);
  runFor(100ms);
  EXPECT_TRUE(answers.empty());
  EXPECT_TRUE(gtk_widget_get_visible(chooser));

  checked.clear();
  gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
  ASSERT_TRUE(runUntil(wasChecked, 3s));
  pending(true);
  pending(true);  // once only
  runFor(100ms);
  ASSERT_EQ(1u, answers.size());
  EXPECT_EQ(0, answers[0].button);
  EXPECT_EQ(checked[0], answers[0].path);
  EXPECT_TRUE(Shown(GTK_WINDOW(window_)).empty());
}

// What GLib, GTK and GDK log at warning level or worse while it lives.
class LoggedComplaints {
 public:
  LoggedComplaints() : previous_(g_log_set_default_handler(&LoggedComplaints::Keep, this)) {}
  ~LoggedComplaints() { g_log_set_default_handler(previous_, nullptr); }
  LoggedComplaints(const LoggedComplaints&) = delete;
  LoggedComplaints& operator=(const LoggedComplaints&) = delete;
  const std::vector<std::string>& messages() const { return messages_; }

 private:
  static void Keep(const gchar* domain, GLogLevelFlags level, const gchar* message, gpointer self) {
    if ((level & (G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING)) == 0) return;
    static_cast<LoggedComplaints*>(self)->messages_.push_back(std::string(domain != nullptr ? domain : "") +
                                                              ": " + message);
  }
  GLogFunc previous_;
  std::vector<std::string> messages_;
};

// An open panel without a folder starts on its recent files. Keys sent
// right after Ctrl+L, all queued before the panel reads the first, land in
// its location entry without a critical.
TEST_F(ToolkitWindows, KeysRightAfterCtrlLReachTheOpenPanelsLocationEntry) {
  LoggedComplaints complaints;
  DialogRequest request;
  request.kind = DialogRequest::Kind::OpenPanel;
  std::vector<DialogAnswer> answers;
  toolkit_->ShowDialog(request, [&](const DialogAnswer& answer) { answers.push_back(answer); });
  GtkWidget* chooser = nullptr;
  ASSERT_TRUE(runUntil(
      [&] {
        const auto shown = Shown(GTK_WINDOW(window_));
        chooser = shown.size() == 1 ? GTK_WIDGET(shown[0]) : nullptr;
        return chooser != nullptr && gtk_widget_get_mapped(chooser);
      },
      5s));
  ASSERT_TRUE(GTK_IS_FILE_CHOOSER(chooser));
  EXPECT_EQ(nullptr, gtk_file_chooser_get_current_folder_file(GTK_FILE_CHOOSER(chooser)));
  runFor(300ms);  // the panel settles on its recent files
  // Sent while this thread does not read events: all of them are queued
  // before the panel reads the first.
  const std::string id = std::to_string(gdk_x11_window_get_xid(gtk_widget_get_window(chooser)));
  ASSERT_EQ(0, runProgram({"/usr/bin/xdotool", "windowfocus", "--sync", id}, {}, 10s).exitCode);
  ASSERT_EQ(0, runProgram({"/usr/bin/xdotool", "key", "--delay", "0", "ctrl+l", "s", "u", "b"}, {}, 10s).exitCode);
  const auto entryText = [&] {
    GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(chooser));
    return focus != nullptr && GTK_IS_ENTRY(focus) ? std::string(gtk_entry_get_text(GTK_ENTRY(focus)))
                                                   : std::string();
  };
  EXPECT_TRUE(runUntil([&] { return entryText() == "sub"; }, 5s)) << entryText();
  EXPECT_EQ(std::vector<std::string>{}, complaints.messages());
  gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_CANCEL);
  runFor(50ms);
  ASSERT_EQ(1u, answers.size());
  EXPECT_EQ(1, answers[0].button);
}

// The export result window: read-only code views and buttons that report
// to the window's owner; the clipboard takes plain text.
TEST_F(ToolkitWindows, TheExportResultWindowShowsCodeAndReportsItsButtons) {
  std::vector<std::string> used;
  toolkit_->SetWindowHandler("export_result", [&](const platform::WindowEvent& event) {
    if (event.kind == "action") used.push_back(event.control);
  });
  const std::string head = "<!-- Start -->\n<link rel='stylesheet' href ='Menu A/x.css'>\n<!-- End -->";
  toolkit_->SetControlValue("export_result", "head", head);
  toolkit_->SetControlValue("export_result", "menu", "<ul>é</ul>");
  toolkit_->SetControlValue("export_result", "path", "/x/Menu A_exported");
  toolkit_->ShowWindow("export_result");
  runFor(100ms);
  EXPECT_EQ(head, toolkit_->ControlValue("export_result", "head"));
  EXPECT_EQ("/x/Menu A_exported", toolkit_->ControlValue("export_result", "path"));
  const auto shown = Shown(GTK_WINDOW(window_));
  ASSERT_EQ(1u, shown.size());
  GtkTextView* code = Find<GtkTextView>(GTK_WIDGET(shown[0]), GTK_TYPE_TEXT_VIEW);
  ASSERT_NE(code, nullptr);
  EXPECT_FALSE(gtk_text_view_get_editable(code));
  EXPECT_TRUE(gtk_text_view_get_monospace(code));
  // Every button, in the window's order.
  std::vector<std::string> labels;
  std::vector<GtkWidget*> buttons;
  std::function<void(GtkWidget*)> walk = [&](GtkWidget* widget) {
    if (GTK_IS_BUTTON(widget)) {
      labels.push_back(gtk_button_get_label(GTK_BUTTON(widget)));
      buttons.push_back(widget);
      return;
    }
    if (!GTK_IS_CONTAINER(widget)) return;
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    for (GList* child = children; child != nullptr; child = child->next) walk(GTK_WIDGET(child->data));
    g_list_free(children);
  };
  walk(GTK_WIDGET(shown[0]));
  EXPECT_EQ((std::vector<std::string>{"Copy Header", "Copy Menu", "Open Folder", "Help"}), labels);
  for (GtkWidget* button : buttons) gtk_button_clicked(GTK_BUTTON(button));
  EXPECT_EQ((std::vector<std::string>{"copy_head", "copy_menu", "open_folder", "help"}), used);
  toolkit_->SetClipboardText(head);
  EXPECT_EQ(head, toolkit_->ClipboardText());
  toolkit_->SetWindowHandler("export_result", nullptr);
  toolkit_->HideWindow("export_result");
}

// The code views show the code exactly: a long line stays one line (no
// break inside a word, so no hyphen is drawn into a name) and the view
// scrolls sideways to its end.
TEST_F(ToolkitWindows, ExportCodeViewsKeepLongLinesWholeAndScrollSideways) {
  std::string menu = "<nav id=\"gf-menu\" class=\"gf-menu gf-horizontal\">";
  for (const char* page : {"index", "about-us", "services", "portfolio", "contact", "frequently-asked"})
    menu += std::string("<a class=\"button gf-item-1\" href=\"") + page + ".html\">" + page + "</a>";
  menu += "</nav>\nsecond line";
  toolkit_->SetControlValue("export_result", "head", "<link href=\"Menu/stylesheets/button-style.css\">");
  toolkit_->SetControlValue("export_result", "menu", menu);
  toolkit_->SetControlValue("export_result", "path", "/x/Menu_exported");
  toolkit_->ShowWindow("export_result");
  const auto shown = Shown(GTK_WINDOW(window_));
  ASSERT_EQ(1u, shown.size());
  // The view that holds the menu code.
  GtkTextView* view = nullptr;
  std::function<void(GtkWidget*)> walk = [&](GtkWidget* widget) {
    if (GTK_IS_TEXT_VIEW(widget)) {
      GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(widget));
      GtkTextIter start, end;
      gtk_text_buffer_get_bounds(buffer, &start, &end);
      gchar* text = gtk_text_buffer_get_text(buffer, &start, &end, FALSE);
      if (menu == text) view = GTK_TEXT_VIEW(widget);
      g_free(text);
    }
    if (!GTK_IS_CONTAINER(widget)) return;
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    for (GList* child = children; child != nullptr; child = child->next) walk(GTK_WIDGET(child->data));
    g_list_free(children);
  };
  walk(GTK_WIDGET(shown[0]));
  ASSERT_NE(view, nullptr);
  GtkAdjustment* across = gtk_scrollable_get_hadjustment(GTK_SCROLLABLE(view));
  ASSERT_TRUE(runUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(view)) &&
                                    gtk_adjustment_get_page_size(across) > 0; }, 10s));
  runFor(200ms);
  GtkTextIter at;
  gtk_text_buffer_get_start_iter(gtk_text_view_get_buffer(view), &at);
  int displayLines = 1;
  while (gtk_text_view_forward_display_line(view, &at)) ++displayLines;
  EXPECT_EQ(2, displayLines) << "each line of code is one line on screen";
  EXPECT_GT(gtk_adjustment_get_upper(across), gtk_adjustment_get_page_size(across))
      << "the long line reaches past the view: it scrolls";
  EXPECT_EQ(menu, toolkit_->ControlValue("export_result", "menu"));

  // For a person to look at, with the other gui tests' screenshots.
  const std::string folder = std::string(GF_BIN_DIR) + "/../Testing/screenshots";
  g_mkdir_with_parents(folder.c_str(), 0755);
  GdkWindow* drawn = gtk_widget_get_window(GTK_WIDGET(shown[0]));
  GdkPixbuf* shot = gdk_pixbuf_get_from_window(drawn, 0, 0, gdk_window_get_width(drawn),
                                               gdk_window_get_height(drawn));
  ASSERT_NE(shot, nullptr);
  EXPECT_TRUE(gdk_pixbuf_save(shot, (folder + "/export-result.png").c_str(), "png", nullptr, nullptr));
  g_object_unref(shot);
  toolkit_->HideWindow("export_result");
}

// Another program holding the X primary selection, as a user's selected
// text elsewhere: xclip in the foreground, ended when done.
class PrimaryOwner {
 public:
  explicit PrimaryOwner(const std::string& text) {
    const char* argv[] = {"xclip", "-quiet", "-selection", "primary", "-i", nullptr};
    gint input = -1;
    GError* error = nullptr;
    if (!g_spawn_async_with_pipes(nullptr, const_cast<char**>(argv), nullptr,
                                  GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD |
                                              G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL),
                                  nullptr, nullptr, &pid_, &input, nullptr, nullptr, &error)) {
      ADD_FAILURE() << "xclip did not start: " << error->message;
      g_error_free(error);
      return;
    }
    EXPECT_EQ(static_cast<ssize_t>(text.size()), write(input, text.data(), text.size()));
    close(input);
  }
  ~PrimaryOwner() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    g_spawn_close_pid(pid_);
  }
  PrimaryOwner(const PrimaryOwner&) = delete;
  PrimaryOwner& operator=(const PrimaryOwner&) = delete;

  static std::string Read() {
    gchar* text = gtk_clipboard_wait_for_text(gtk_clipboard_get(GDK_SELECTION_PRIMARY));
    std::string read = text != nullptr ? text : "";
    g_free(text);
    return read;
  }

 private:
  GPid pid_ = 0;
};

// Windows whose first control is a selectable label show without taking
// the user's primary selection: the label neither gets the focus nor
// selects its text.
TEST_F(ToolkitWindows, WindowsWithASelectableLabelFirstLeaveThePrimarySelectionAlone) {
  const std::string users = "the user's own selection";
  const struct {
    const char* name;
    std::function<void()> show;
  } rows[] = {
      {"export success",
       [&] {
         toolkit_->SetControlValue("export_success", "path", "/x/Menu A_exported");
         toolkit_->ShowWindow("export_success");
       }},
      {"export help",
       [&] {
         toolkit_->SetControlValue("export_help", "heading", "Using the export");
         toolkit_->SetControlValue("export_help", "message", "Paste the header, then the menu.");
         toolkit_->ShowWindow("export_help");
       }},
      {"help", [&] { toolkit_->ShowHelpWindow({"Export", "Export your menu.", "", "", "OK"}); }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    PrimaryOwner owner(users);
    ASSERT_TRUE(runUntil([&] { return PrimaryOwner::Read() == users; }, 5000ms));
    row.show();
    const auto shown = Shown(GTK_WINDOW(window_));
    ASSERT_EQ(1u, shown.size());
    ASSERT_TRUE(runUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(shown[0])); }, 5000ms));
    runFor(100ms);
    GtkWidget* focus = gtk_window_get_focus(shown[0]);
    ASSERT_NE(nullptr, focus);
    EXPECT_TRUE(GTK_IS_BUTTON(focus)) << G_OBJECT_TYPE_NAME(focus);
    EXPECT_EQ(users, PrimaryOwner::Read());
    gtk_widget_hide(GTK_WIDGET(shown[0]));
    runFor(50ms);
  }
}

// A worker hands work over without waiting for the main loop: what it
// posts runs in order, in one turn, before a later RunOnMain's work; after
// the queue's end nothing posted runs.
TEST_F(ToolkitWindows, PostedWorkRunsInOrderWithoutWaitingAndBeforeALaterRunOnMain) {
  std::vector<int> ran;  // main thread only
  std::mutex lock;
  std::condition_variable changed;
  bool posted = false;
  bool accepted = true;
  // The main thread owns the loop, as in the running application: work
  // handed over never runs on the worker.
  ASSERT_TRUE(g_main_context_acquire(nullptr));
  std::thread worker([&] {
    for (int i = 0; i < 200; ++i) accepted = toolkit_->PostToMain([&ran, i] { ran.push_back(i); }) && accepted;
    {
      std::lock_guard<std::mutex> guard(lock);
      posted = true;
    }
    changed.notify_all();
    toolkit_->RunOnMain([&ran] { ran.push_back(-1); });
  });
  {
    // The loop does not run meanwhile: a post that waited would never end.
    std::unique_lock<std::mutex> guard(lock);
    EXPECT_TRUE(changed.wait_for(guard, 30s, [&] { return posted; })) << "the posts waited for the loop";
  }
  EXPECT_TRUE(ran.empty());
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while ((ran.empty() || ran.back() != -1) && std::chrono::steady_clock::now() < deadline)
    g_main_context_iteration(nullptr, FALSE);
  worker.join();
  g_main_context_release(nullptr);
  EXPECT_TRUE(accepted);
  std::vector<int> expected;
  for (int i = 0; i < 200; ++i) expected.push_back(i);
  expected.push_back(-1);
  EXPECT_EQ(expected, ran);

  // Waiting at the end is dropped; later posts are refused.
  ran.clear();
  std::thread late([&] { accepted = toolkit_->PostToMain([&ran] { ran.push_back(1); }); });
  late.join();
  EXPECT_TRUE(accepted);
  toolkit_->ShutdownMainQueue();
  std::thread refused([&] { accepted = toolkit_->PostToMain([&ran] { ran.push_back(2); }); });
  refused.join();
  EXPECT_FALSE(accepted);
  runFor(50ms);
  EXPECT_TRUE(ran.empty());
}

// A path shows whole: a long one wraps rather than widening its window, a
// short one stands on one line, also after a long one.
TEST_F(ToolkitWindows, ALongPathWrapsAndAShortOneStandsOnOneLine) {
  std::string longPath = "/x";
  for (int i = 0; i < 12; ++i) longPath += "/A folder named " + std::to_string(i);
  const struct {
    std::string path;
    bool wraps;
  } rows[] = {{"/x/Menu A_exported", false}, {longPath, true}, {"/x/Menu B_exported", false}};
  int oneLine = 0;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.path);
    toolkit_->SetControlValue("export_success", "path", row.path);
    toolkit_->ShowWindow("export_success");
    runFor(100ms);
    const auto shown = Shown(GTK_WINDOW(window_));
    ASSERT_EQ(1u, shown.size());
    GtkLabel* label = Find<GtkLabel>(GTK_WIDGET(shown[0]), GTK_TYPE_LABEL);
    ASSERT_NE(nullptr, label);
    EXPECT_EQ(row.path, gtk_label_get_text(label));
    GtkAllocation box;
    gtk_widget_get_allocation(GTK_WIDGET(label), &box);
    if (oneLine == 0) oneLine = box.height;
    if (row.wraps)
      EXPECT_GE(box.height, 2 * oneLine);
    else
      EXPECT_EQ(oneLine, box.height);
    // Sixty characters at the most, far less than the long path's width.
    EXPECT_LT(gtk_widget_get_allocated_width(GTK_WIDGET(shown[0])), 900);
    toolkit_->HideWindow("export_success");
    runFor(50ms);
  }
}

// A real window manager (openbox) on the test's display, by its process id,
// for what only a desktop does: decorations, giving the focus back.
class WindowManager {
 public:
  WindowManager() : process_({"/usr/bin/openbox", "--sm-disable"}) {}
  ~WindowManager() {
    process_.sendSignal(SIGTERM);
    EXPECT_TRUE(process_.waitFor(10s));
    runFor(200ms);
  }
  WindowManager(const WindowManager&) = delete;
  WindowManager& operator=(const WindowManager&) = delete;

  bool Up() {
    GdkScreen* screen = gdk_screen_get_default();
    const bool up = runUntil(
        [&] { return std::string(gdk_x11_screen_get_window_manager_name(screen)) == "Openbox"; }, 10s);
    if (!up) ADD_FAILURE() << "openbox did not start: " << process_.err();
    return up;
  }

 private:
  ChildProcess process_;
};

// The form windows' controls as the user reaches them: each window by its
// name, each event as the window's owner gets it.
class FormControls : public ToolkitWindows {
 protected:
  void Listen(const std::string& window) {
    toolkit_->SetWindowHandler(window, [this](const platform::WindowEvent& event) {
      if (event.kind != "key" && event.kind != "resign")
        events_.push_back(event.kind + " " + event.control);
    });
  }
  void TearDown() override {
    for (const char* window : {"settings", "publish", "publish_success", "develop"})
      toolkit_->SetWindowHandler(window, nullptr);
    ToolkitWindows::TearDown();
  }
  static GtkWidget* Form(const std::string& name) {
    GtkWidget* found = nullptr;
    GList* windows = gtk_window_list_toplevels();
    for (GList* item = windows; item != nullptr; item = item->next) {
      const char* tag = static_cast<const char*>(g_object_get_data(G_OBJECT(item->data), "gf-window"));
      if (tag != nullptr && name == tag) found = GTK_WIDGET(item->data);
    }
    g_list_free(windows);
    return found;
  }
  // The first widget of the window that matches.
  static GtkWidget* In(const std::string& window, const std::function<bool(GtkWidget*)>& matches) {
    std::function<GtkWidget*(GtkWidget*)> walk = [&](GtkWidget* widget) -> GtkWidget* {
      if (matches(widget)) return widget;
      if (!GTK_IS_CONTAINER(widget)) return nullptr;
      GtkWidget* found = nullptr;
      GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
      for (GList* child = children; child != nullptr && found == nullptr; child = child->next)
        found = walk(GTK_WIDGET(child->data));
      g_list_free(children);
      return found;
    };
    GtkWidget* form = Form(window);
    return form != nullptr ? walk(form) : nullptr;
  }
  static std::string NameOf(GtkWidget* widget) {
    const char* name = atk_object_get_name(gtk_widget_get_accessible(widget));
    return name != nullptr ? name : "";
  }
  static GtkWidget* Named(const std::string& window, GType type, const std::string& name) {
    return In(window, [&](GtkWidget* widget) {
      return G_TYPE_CHECK_INSTANCE_TYPE(widget, type) && NameOf(widget) == name;
    });
  }
  static GtkWidget* ToolbarButton(const std::string& label) {
    GtkWidget* item = In("settings", [&](GtkWidget* widget) {
      return GTK_IS_TOOL_BUTTON(widget) &&
             label == gtk_tool_button_get_label(GTK_TOOL_BUTTON(widget));
    });
    return item != nullptr ? gtk_bin_get_child(GTK_BIN(item)) : nullptr;
  }
  // The events since the last call.
  std::vector<std::string> Taken() { return std::exchange(events_, {}); }

  std::vector<std::string> events_;
};

// Each kind of control: what the program sets reads back and reports
// nothing; what the user does through GTK's own signals reports once.
TEST_F(FormControls, ProgramValuesAreSilentAndTheUsersDoingsReport) {
  for (const char* window : {"settings", "publish_success", "develop"}) Listen(window);

  toolkit_->SetControlValue("settings", "toolbar", "publish");
  toolkit_->SetControlValue("settings", "view", "login");
  toolkit_->SetControlValue("settings", "user_email", "ann@example.com");
  toolkit_->SetControlValue("settings", "user_pass", "pw-ann");
  toolkit_->SetControlValue("settings", "remember_korvo", "1");
  toolkit_->SetControlValue("publish_success", "url", "https://127.0.0.1/sites/ann/");
  toolkit_->SetControlValue("develop", "level", "3");
  EXPECT_EQ(Taken(), std::vector<std::string>{});
  const struct {
    const char* window;
    const char* control;
    const char* value;
  } values[] = {{"settings", "toolbar", "publish"},
                {"settings", "view", "login"},
                {"settings", "user_pass", "pw-ann"},
                {"settings", "remember_korvo", "1"},
                {"settings", "plans", ""},
                {"publish_success", "url", "https://127.0.0.1/sites/ann/"},
                {"develop", "level", "3"}};
  for (const auto& row : values)
    EXPECT_EQ(toolkit_->ControlValue(row.window, row.control), row.value) << row.control;

  // The user's turn, through the widgets. A toolbar item clicked again
  // stays selected and reports again.
  GtkWidget* general = ToolbarButton("General");
  GtkWidget* publish = ToolbarButton("Publish");
  ASSERT_NE(general, nullptr);
  ASSERT_NE(publish, nullptr);
  gtk_button_clicked(GTK_BUTTON(general));
  EXPECT_EQ(toolkit_->ControlValue("settings", "toolbar"), "general");
  EXPECT_FALSE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(publish)));
  gtk_button_clicked(GTK_BUTTON(general));
  EXPECT_EQ(toolkit_->ControlValue("settings", "toolbar"), "general");
  GtkWidget* email = Named("settings", GTK_TYPE_ENTRY, "Korvo e-mail");
  GtkWidget* password = Named("settings", GTK_TYPE_ENTRY, "Korvo password");
  ASSERT_NE(email, nullptr);
  ASSERT_NE(password, nullptr);
  EXPECT_FALSE(gtk_entry_get_visibility(GTK_ENTRY(password)));
  gint end = -1;
  gtk_editable_insert_text(GTK_EDITABLE(email), "x", 1, &end);
  g_signal_emit_by_name(password, "activate");
  GtkWidget* plans = Named("settings", GTK_TYPE_LINK_BUTTON, "See Korvo plans");
  ASSERT_NE(plans, nullptr);
  gtk_button_clicked(GTK_BUTTON(plans));
  GtkWidget* url = Named("publish_success", GTK_TYPE_LINK_BUTTON, "https://127.0.0.1/sites/ann/");
  ASSERT_NE(url, nullptr);
  gtk_button_clicked(GTK_BUTTON(url));
  GtkWidget* level = Named("develop", GTK_TYPE_COMBO_BOX, "Log level");
  ASSERT_NE(level, nullptr);
  gtk_combo_box_set_active(GTK_COMBO_BOX(level), 5);
  EXPECT_EQ(Taken(), (std::vector<std::string>{"action general", "action general", "change user_email",
                                               "action user_pass", "action plans", "action url",
                                               "action level"}));
  EXPECT_EQ(toolkit_->ControlValue("settings", "user_email"), "ann@example.comx");
  EXPECT_EQ(toolkit_->ControlValue("develop", "level"), "5");

  // The pop-up's items, and values it does not have.
  gchar* item = gtk_combo_box_text_get_active_text(GTK_COMBO_BOX_TEXT(level));
  EXPECT_STREQ(item, "Debug");
  g_free(item);
  for (const char* wrong : {"6", "-1", "two", ""}) {
    toolkit_->SetControlValue("develop", "level", wrong);
    EXPECT_EQ(toolkit_->ControlValue("develop", "level"), "") << wrong;
  }
  // A link without a value shows its label; the stack keeps a page it has.
  toolkit_->SetControlValue("publish_success", "url", "");
  EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(url)), "Address");
  toolkit_->SetControlValue("settings", "view", "nowhere");
  EXPECT_EQ(toolkit_->ControlValue("settings", "view"), "login");
  EXPECT_EQ(Taken(), std::vector<std::string>{});
}

// The site list: the program's selection is silent, the user's selection
// reports "select" once per change and a double-click "double" with its row.
TEST_F(FormControls, AListReportsTheUsersSelectionAndDoubleClicks) {
  Listen("settings");
  for (const char* site : {"https://127.0.0.1/a/", "https://127.0.0.1/b/", "https://127.0.0.1/c/"})
    toolkit_->SetControlValue("settings", "sites", site);
  GtkWidget* list = Named("settings", GTK_TYPE_TREE_VIEW, "Sites");
  ASSERT_NE(list, nullptr);
  GtkTreeSelection* selection = gtk_tree_view_get_selection(GTK_TREE_VIEW(list));
  const struct {
    int row;
    int selected;
  } picks[] = {{1, 1}, {3, -1}, {2, 2}, {-1, -1}, {0, 0}};
  for (const auto& pick : picks) {
    toolkit_->SelectListRow("settings", "sites", pick.row);
    EXPECT_EQ(toolkit_->SelectedListRow("settings", "sites"), pick.selected) << pick.row;
  }
  EXPECT_EQ(Taken(), std::vector<std::string>{});

  GtkTreePath* second = gtk_tree_path_new_from_indices(2, -1);
  gtk_tree_selection_select_path(selection, second);
  gtk_tree_selection_select_path(selection, second);  // no change, no report
  EXPECT_EQ(toolkit_->SelectedListRow("settings", "sites"), 2);
  gtk_tree_path_free(second);
  GtkTreePath* first = gtk_tree_path_new_from_indices(1, -1);
  gtk_tree_view_row_activated(GTK_TREE_VIEW(list), first, gtk_tree_view_get_column(GTK_TREE_VIEW(list), 0));
  gtk_tree_path_free(first);
  EXPECT_EQ(toolkit_->SelectedListRow("settings", "sites"), 1);
  EXPECT_EQ(Taken(), (std::vector<std::string>{"select sites", "double sites"}));

  // Emptied by the program: no row, no report.
  toolkit_->SetControlValue("settings", "sites", "");
  EXPECT_EQ(toolkit_->SelectedListRow("settings", "sites"), -1);
  EXPECT_EQ(toolkit_->ControlValue("settings", "sites"), "");
  EXPECT_EQ(Taken(), std::vector<std::string>{});
}

// Return presses the default button; "" leaves none.
TEST_F(FormControls, TheDefaultButtonTakesReturn) {
  Listen("publish");
  toolkit_->SetControlValue("publish", "cancel", "1");
  toolkit_->SetControlValue("publish", "retry", "0");
  toolkit_->SetDefaultControl("publish", "cancel");
  toolkit_->ShowWindow("publish");
  GtkWidget* form = Form("publish");
  ASSERT_TRUE(runUntil([&] { return gtk_widget_get_mapped(form); }, 5s));
  GtkWidget* cancel = Named("publish", GTK_TYPE_BUTTON, "Cancel");
  GtkWidget* retry = Named("publish", GTK_TYPE_BUTTON, "Retry");
  ASSERT_NE(cancel, nullptr);
  ASSERT_NE(retry, nullptr);
  EXPECT_TRUE(gtk_widget_has_default(cancel));
  EXPECT_TRUE(gtk_window_activate_default(GTK_WINDOW(form)));
  runFor(300ms);  // a button's activation ends after a short flash

  // Failed: Retry on and default.
  toolkit_->SetControlValue("publish", "retry", "1");
  toolkit_->SetDefaultControl("publish", "retry");
  EXPECT_TRUE(gtk_widget_has_default(retry));
  EXPECT_FALSE(gtk_widget_has_default(cancel));
  EXPECT_TRUE(gtk_window_activate_default(GTK_WINDOW(form)));
  runFor(300ms);
  EXPECT_EQ(Taken(), (std::vector<std::string>{"action cancel", "action retry"}));

  toolkit_->SetDefaultControl("publish", "");
  EXPECT_EQ(gtk_window_get_default_widget(GTK_WINDOW(form)), nullptr);
  toolkit_->HideWindow("publish");
}

// The transfer window is a sheet on the main window, and so are alerts.
TEST_F(FormControls, SheetsAreModalAndTransientForTheMainWindow) {
  toolkit_->ShowWindow("publish");
  GtkWindow* sheet = GTK_WINDOW(Form("publish"));
  ASSERT_NE(sheet, nullptr);
  EXPECT_TRUE(gtk_window_get_modal(sheet));
  EXPECT_FALSE(gtk_window_get_deletable(sheet));
  EXPECT_EQ(gtk_window_get_transient_for(sheet), GTK_WINDOW(window_));
  // A close request of the window manager's leaves it open.
  GdkEvent* close = gdk_event_new(GDK_DELETE);
  close->any.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(GTK_WIDGET(sheet))));
  gtk_main_do_event(close);
  gdk_event_free(close);
  EXPECT_TRUE(toolkit_->IsWindowVisible("publish"));
  toolkit_->HideWindow("publish");
  runFor(50ms);

  DialogRequest request;
  request.message = "Choose a Korvo site";
  request.buttons = {"Continue", "Cancel"};
  std::vector<int> answers;
  toolkit_->ShowDialog(request, [&](const DialogAnswer& answer) { answers.push_back(answer.button); });
  runFor(100ms);
  const auto shown = Shown(GTK_WINDOW(window_));
  ASSERT_EQ(1u, shown.size());
  EXPECT_TRUE(gtk_window_get_modal(shown[0]));
  EXPECT_EQ(gtk_window_get_transient_for(shown[0]), GTK_WINDOW(window_));
  gtk_dialog_response(GTK_DIALOG(shown[0]), 1);
  EXPECT_EQ(answers, std::vector<int>{1});
}

// What a screen reader finds: every control of the new windows by its role
// and name.
TEST_F(FormControls, EveryControlHasARoleAndAName) {
  toolkit_->SetControlValue("settings", "korvo_user", "ann@example.com");
  toolkit_->SetControlValue("publish_success", "url", "https://127.0.0.1/sites/ann/");
  const struct {
    const char* window;
    const char* role;
    const char* name;
  } expected[] = {
      {"settings", "tool bar", "Sections"},
      {"settings", "toggle button", "General"},
      {"settings", "toggle button", "Publish"},
      {"settings", "text", "Layout name"},
      {"settings", "text", "Korvo e-mail"},
      {"settings", "password text", "Korvo password"},
      {"settings", "check box", "Remember my Korvo login"},
      {"settings", "push button", "Log In"},
      {"settings", "link", "See Korvo plans"},
      {"settings", "label", "ann@example.com"},
      {"settings", "push button", "Change Account"},
      {"settings", "table", "Sites"},
      {"develop", "combo box", "Log level"},
      {"develop", "push button", "Log Test Messages"},
      {"develop", "push button", "List Folder in Log"},
      {"publish", "table", "Notifications"},
      {"publish", "animation", "Working"},
      {"publish", "push button", "Cancel"},
      {"publish", "push button", "Retry"},
      {"publish_success", "link", "https://127.0.0.1/sites/ann/"},
      {"publish_success", "push button", "Copy"},
      {"publish_success", "push button", "Open"},
  };
  for (const auto& row : expected) {
    toolkit_->ControlValue(row.window, "");  // made on first use
    toolkit_->SetWindowTitle(row.window, row.window);
    GtkWidget* found = In(row.window, [&](GtkWidget* widget) {
      AtkObject* accessible = gtk_widget_get_accessible(widget);
      return NameOf(widget) == row.name && atk_role_get_name(atk_object_get_role(accessible)) ==
                                               std::string(row.role);
    });
    EXPECT_NE(found, nullptr) << row.window << ": " << row.role << " \"" << row.name << "\"";
  }
}

// A dialog withdrawn by name closes without an answer; others stay.
TEST_F(FormControls, ADialogClosedByNameGivesNoAnswer) {
  std::vector<std::string> answered;
  DialogRequest confirm;
  confirm.message = "Do you want to cancel the upload?";
  confirm.buttons = {"No", "Yes"};
  confirm.name = "publish_cancel";
  toolkit_->ShowDialog(confirm, [&](const DialogAnswer&) { answered.push_back("confirm"); });
  DialogRequest other;
  other.message = "Something else";
  toolkit_->ShowDialog(other, [&](const DialogAnswer&) { answered.push_back("other"); });
  runFor(100ms);
  ASSERT_EQ(Shown(GTK_WINDOW(window_)).size(), 2u);
  toolkit_->CloseDialog("publish_cancel");
  runFor(100ms);
  const auto left = Shown(GTK_WINDOW(window_));
  ASSERT_EQ(left.size(), 1u);
  gtk_dialog_response(GTK_DIALOG(left[0]), 0);
  EXPECT_EQ(answered, std::vector<std::string>{"other"});
}

// The settings window is as tall as its tallest page needs: its frame
// stays as the page changes, whichever page it showed first.
TEST_F(FormControls, TheSettingsWindowKeepsItsFrameAsItsPageChanges) {
  toolkit_->SetControlValue("settings", "view", "general");
  toolkit_->ShowWindow("settings");
  GtkWidget* form = Form("settings");
  ASSERT_TRUE(runUntil([&] { return gtk_widget_get_mapped(form); }, 5s));
  int minimum = 0;
  int natural = 0;
  gtk_widget_get_preferred_height_for_width(form, gtk_widget_get_allocated_width(form), &minimum, &natural);
  ASSERT_TRUE(runUntil([&] { return gtk_widget_get_allocated_height(form) == natural; }, 3s))
      << gtk_widget_get_allocated_height(form) << " for " << natural;
  const platform::Frame general = toolkit_->WindowFrame("settings");
  ASSERT_GT(general.height, 0);
  for (const char* page : {"account", "login", "general"}) {
    SCOPED_TRACE(page);
    toolkit_->SetControlValue("settings", "view", page);
    int asked = 0;
    gtk_widget_get_preferred_height_for_width(form, gtk_widget_get_allocated_width(form), &minimum, &asked);
    EXPECT_EQ(natural, asked) << "the page asks for another height";
    EXPECT_EQ(general, toolkit_->WindowFrame("settings"));
  }
  toolkit_->HideWindow("settings");
}

// Becoming and stopping being the active window reach the owner.
TEST_F(FormControls, ActiveAndInactiveComeFromTheWindowsState) {
  std::vector<std::string> seen;
  toolkit_->SetWindowHandler("preferences", [&](const platform::WindowEvent& event) {
    seen.push_back(event.kind);
  });
  toolkit_->ShowWindow("preferences");
  ASSERT_TRUE(runUntil([&] { return toolkit_->IsWindowActive("preferences"); }, 5s));
  EXPECT_EQ(seen, std::vector<std::string>{"key"});
  gtk_window_present(GTK_WINDOW(window_));
  EXPECT_TRUE(runUntil([&] { return !toolkit_->IsWindowActive("preferences"); }, 5s));
  EXPECT_EQ(seen, (std::vector<std::string>{"key", "resign"}));
  toolkit_->HideWindow("preferences");
  toolkit_->SetWindowHandler("preferences", nullptr);
}

// A form window's frame: asked for before it shows, kept once shown.
TEST_F(FormControls, AFormWindowTakesItsFrame) {
  toolkit_->SetWindowFrame("publish_success", {120, 140, 500, 260});
  toolkit_->ShowWindow("publish_success");
  GtkWidget* form = Form("publish_success");
  ASSERT_TRUE(runUntil([&] { return gtk_widget_get_mapped(form); }, 5s));
  EXPECT_TRUE(runUntil([&] { return toolkit_->WindowFrame("publish_success").x == 120; }, 3s));
  const platform::Frame frame = toolkit_->WindowFrame("publish_success");
  EXPECT_EQ(frame.y, 140);
  EXPECT_GE(frame.width, 500);
  toolkit_->SetWindowFrame("publish_success", {60, 70, frame.width, frame.height});
  EXPECT_TRUE(runUntil([&] { return toolkit_->WindowFrame("publish_success").x == 60; }, 3s));
  EXPECT_EQ(toolkit_->WindowFrame("publish_success").y, 70);
  toolkit_->HideWindow("publish_success");
}

// A form window opens centred on the main window where it stands at this
// showing, not where it stood at an earlier one.
TEST_F(FormControls, AFormWindowOpensOnTheMainWindowWhereItIsNow) {
  GdkWindow* main = gtk_widget_get_window(window_);
  const auto mainFrame = [main] {
    GdkRectangle frame{0, 0, 0, 0};
    gdk_window_get_frame_extents(main, &frame);
    return frame;
  };
  gtk_window_resize(GTK_WINDOW(window_), 900, 700);
  for (const GdkPoint& corner : {GdkPoint{20, 30}, GdkPoint{300, 200}, GdkPoint{40, 250}}) {
    SCOPED_TRACE(std::to_string(corner.x) + "," + std::to_string(corner.y));
    gtk_window_move(GTK_WINDOW(window_), corner.x, corner.y);
    // Until GTK has handled the move too: its own idea of the position
    // follows the configure event, and nothing of it is left queued.
    ASSERT_TRUE(runUntil([&] {
      int x = 0;
      int y = 0;
      gdk_window_get_position(main, &x, &y);
      return mainFrame().x == corner.x && mainFrame().y == corner.y && x == corner.x && y == corner.y &&
             !gdk_events_pending();
    }, 5s));
    const GdkRectangle on = mainFrame();
    toolkit_->ShowWindow("export_result");
    GtkWidget* form = Form("export_result");
    ASSERT_NE(form, nullptr);
    platform::Frame shown;
    EXPECT_TRUE(runUntil([&] {
      shown = toolkit_->WindowFrame("export_result");
      return gtk_widget_get_mapped(form) && std::abs(shown.x + shown.width / 2 - (on.x + on.width / 2)) <= 2 &&
             std::abs(shown.y + shown.height / 2 - (on.y + on.height / 2)) <= 2;
    }, 5s)) << shown.x << "," << shown.y << " " << shown.width << "x" << shown.height << " on " << on.x << ","
            << on.y;
    toolkit_->HideWindow("export_result");
    EXPECT_TRUE(runUntil([&] { return !gtk_widget_get_mapped(form); }, 5s));
  }
}

// Menu items show their icon (a file or a theme name) and their tooltip;
// a name that shows nothing leaves the item without an icon.
TEST_F(FormControls, MenuItemsShowTheirIconAndTooltip) {
  std::vector<int> chosen;
  const std::string file = std::string(GF_SHARE_DIR) + "/about.png";
  toolkit_->SetMenuItems("browsers",
                         {{"Alpha", 2, "1.0.0", file},
                          {"Beta", 1, "2.0.0", "folder"},
                          {"Gamma", 0, "", "/no/such/icon.png"},
                          {"Delta", 3, "", "no-such-icon-anywhere"}},
                         [&](int tag) { chosen.push_back(tag); });
  GtkWidget* bar = toolkit_->Menu("browsers");
  GtkWidget* header = toolkit_->Menu("browsers");
  for (GtkWidget* menu : {bar, header}) {
    GList* items = gtk_container_get_children(GTK_CONTAINER(menu));
    ASSERT_EQ(4u, g_list_length(items));
    const struct {
      const char* title;
      const char* tooltip;
      bool icon;
    } rows[] = {{"Alpha", "1.0.0", true}, {"Beta", "2.0.0", true}, {"Gamma", "", false}, {"Delta", "", false}};
    int index = 0;
    for (const auto& row : rows) {
      SCOPED_TRACE(row.title);
      GtkWidget* item = GTK_WIDGET(g_list_nth_data(items, index++));
      EXPECT_EQ(NameOf(item), row.title);
      gchar* tip = gtk_widget_get_tooltip_text(item);
      EXPECT_EQ(std::string(tip != nullptr ? tip : ""), row.tooltip);
      g_free(tip);
      GtkImage* image = Find<GtkImage>(item, GTK_TYPE_IMAGE);
      EXPECT_EQ(image != nullptr, row.icon);
      if (image != nullptr) {
        EXPECT_EQ(gtk_image_get_pixel_size(image), 32);
      }
    }
    gtk_menu_item_activate(GTK_MENU_ITEM(g_list_nth_data(items, 0)));
    g_list_free(items);
  }
  // Served once the menu is done with the click, from the main loop.
  EXPECT_TRUE(runUntil([&] { return chosen.size() == 2; }, 5s));
  EXPECT_EQ(chosen, (std::vector<int>{2, 2}));
  gtk_widget_destroy(bar);
  gtk_widget_destroy(header);
}

// Under a real window manager (openbox, by its process id) the settings
// window's frame, title bar included, stays as its page changes.
TEST_F(FormControls, UnderAWindowManagerThePageChangeKeepsTheFrame) {
  WindowManager wm;
  ASSERT_TRUE(wm.Up());
  toolkit_->SetControlValue("settings", "view", "general");
  toolkit_->SetWindowFrame("settings", {200, 150, 1, 1});
  toolkit_->ShowWindow("settings");
  GtkWidget* form = Form("settings");
  ASSERT_TRUE(runUntil([&] { return gtk_widget_get_mapped(form); }, 5s));
  runFor(300ms);
  const platform::Frame before = toolkit_->WindowFrame("settings");
  int width = 0;
  int height = 0;
  gtk_window_get_size(GTK_WINDOW(form), &width, &height);
  EXPECT_GT(before.height, height) << "a title bar of the window manager's";
  for (const char* page : {"account", "login", "general"}) {
    SCOPED_TRACE(page);
    toolkit_->SetControlValue("settings", "view", page);
    // A resize the window asked for is the window manager's by then.
    runFor(300ms);
    EXPECT_EQ(before, toolkit_->WindowFrame("settings"));
  }
  toolkit_->HideWindow("settings");
}

// An alert over the settings window: while it is answered the window
// counts as still active; after it, what the desktop settles on counts.
TEST_F(FormControls, AnAlertOverAFormWindowIsNoResign) {
  WindowManager wm;
  ASSERT_TRUE(wm.Up());
  std::vector<std::string> seen;
  toolkit_->SetWindowHandler("settings", [&](const platform::WindowEvent& event) {
    if (event.kind == "key" || event.kind == "resign") seen.push_back(event.kind);
  });
  toolkit_->ShowWindow("settings");
  ASSERT_TRUE(runUntil([&] { return seen.size() == 1; }, 5s));
  const auto answerAlert = [&] {
    DialogRequest request;
    request.message = "Please check that you've entered the correct information";
    toolkit_->ShowDialog(request, nullptr);
    GtkWindow* alert = nullptr;
    EXPECT_TRUE(runUntil(
        [&] {
          for (GtkWindow* window : Shown(GTK_WINDOW(window_)))
            if (GTK_IS_MESSAGE_DIALOG(window) && gtk_window_is_active(window)) alert = window;
          return alert != nullptr;
        },
        5s));
    if (alert != nullptr) gtk_dialog_response(GTK_DIALOG(alert), 0);
  };
  answerAlert();
  EXPECT_TRUE(runUntil([&] { return toolkit_->IsWindowActive("settings"); }, 5s));
  runFor(600ms);
  EXPECT_EQ(seen, std::vector<std::string>{"key"});

  // Back from the alert, the user goes to the main window: one resign.
  gtk_window_present(GTK_WINDOW(window_));
  EXPECT_TRUE(runUntil([&] { return seen.size() == 2; }, 5s));
  runFor(600ms);
  EXPECT_EQ(seen, (std::vector<std::string>{"key", "resign"}));
  toolkit_->HideWindow("settings");
}

// The user leaves while the alert is open (here for another window) and
// nothing gives the window back its activity: once things settled after
// the alert, its resign is reported.
TEST_F(FormControls, AfterAnAlertTheWindowsSettledStateCounts) {
  std::vector<std::string> seen;
  toolkit_->SetWindowHandler("settings", [&](const platform::WindowEvent& event) {
    if (event.kind == "key" || event.kind == "resign") seen.push_back(event.kind);
  });
  toolkit_->ShowWindow("settings");
  ASSERT_TRUE(runUntil([&] { return seen.size() == 1; }, 5s));
  DialogRequest request;
  request.message = "Something to answer";
  request.name = "question";
  toolkit_->ShowDialog(request, nullptr);
  gtk_window_present(GTK_WINDOW(window_));
  ASSERT_TRUE(runUntil([&] { return gtk_window_is_active(GTK_WINDOW(window_)); }, 5s));
  runFor(200ms);
  EXPECT_EQ(seen, std::vector<std::string>{"key"});
  EXPECT_TRUE(toolkit_->IsWindowActive("settings")) << "as reported while the alert is open";
  toolkit_->CloseDialog("question");
  EXPECT_TRUE(runUntil([&] { return seen.size() == 2; }, 5s));
  runFor(600ms);
  EXPECT_EQ(seen, (std::vector<std::string>{"key", "resign"}));
  EXPECT_FALSE(toolkit_->IsWindowActive("settings"));
  toolkit_->HideWindow("settings");
}

// Work a worker hands over may use the worker's data: a shutdown while it
// runs leaves the worker waiting until the work has ended, and the work
// counts as done. After the shutdown nothing more runs.
TEST_F(ToolkitWindows, AShutdownWaitsForHandedOverWorkThatRuns) {
  std::atomic<bool> running{false};
  std::atomic<bool> workerBack{false};
  bool backDuringWork = true;
  bool answer = false;
  std::thread worker([&] {
    answer = toolkit_->RunOnMain([&] {
      running = true;
      toolkit_->ShutdownMainQueue();
      // A worker released now would leave while its work still runs: it
      // is given the time a busy machine needs to show it.
      backDuringWork = gf::test::waitUntil([&] { return workerBack.load(); }, 500ms);
    });
    workerBack = true;
  });
  EXPECT_TRUE(runUntil([&] { return workerBack.load(); }, 10s));
  worker.join();
  EXPECT_TRUE(running);
  EXPECT_FALSE(backDuringWork);
  EXPECT_TRUE(answer) << "the work ran to its end";

  bool ranLate = false;
  std::thread late([&] { answer = toolkit_->RunOnMain([&] { ranLate = true; }); });
  late.join();
  runFor(50ms);
  EXPECT_FALSE(answer);
  EXPECT_FALSE(ranLate);
}

}  // namespace
}  // namespace gf::test
