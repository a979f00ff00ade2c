/*
 * Drives Publish and its PublishDelegate on real GTK widgets, from the start of an upload to
 * failure, retry, cancel or success. Each test starts the upload on its own thread, sends reports
 * from a worker through fromWorker, then clicks buttons and reads labels, rows and sensitivity
 * back from the widgets. Messages leaving the window end in inboxes that share one log, so no
 * upload runs and each test supplies the reports itself. pump() follows direct calls and clicks so
 * that pending GTK work is done before the state is read.
 */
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
#include "Delegates/PublishDelegate.h"
#include "Interfaces/Publish.h"
#include "JsonHelper.h"
#include "Platform/gtk/GtkToolkit.h"
#include "GtkProbe.h"
#include "PublishRig.h"

namespace gf::test {
namespace {

const char* const kAddress = "https://ann.korvo.example/layouts/Blue%20Menu/";
// The page is the address plus its last folder name and ".html", with the escape kept:
// ".../layouts/Blue%20Menu/" gives ".../layouts/Blue%20Menu/Blue%20Menu.html".
const std::string kPage = std::string(kAddress) + "Blue%20Menu.html";

// The publish window on the GTK toolkit; the core stands in.
struct PublishGtkTest : ::testing::Test {
  // Members are built in declaration order: the toolkit and the router must exist before the
  // delegate that takes both, and the delegate before Publish, which gets its raw pointer.
  std::unique_ptr<platform::gtk::GtkToolkit> toolkit = std::make_unique<platform::gtk::GtkToolkit>();
  GtkWidget* mainWindow = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  DispatcherManager router;
  Inbox::Log sent;
  Inbox network{&router, sent, {eMsgNetworkCancelTransfer}};
  // Attached under eInterfacePublish, while publish itself is not attached: a Retry click ends as
  // an entry in the log and does not call startUpload.
  Inbox again{&router, sent, {eMsgPublishStartUpload}};
  std::unique_ptr<PublishDelegate> window = std::make_unique<PublishDelegate>(*toolkit, &router);
  std::unique_ptr<Publish> publish = std::make_unique<Publish>(window.get(), &router);

  PublishGtkTest() {
    router.AttachReceiver(eControllerNetwork, &network);
    router.AttachReceiver(eInterfacePublish, &again);
    gtk_window_set_default_size(GTK_WINDOW(mainWindow), 500, 400);
    toolkit->SetMainWindow(GTK_WINDOW(mainWindow));
    gtk_widget_show_all(mainWindow);
    pump();
  }
  ~PublishGtkTest() override {
    // The queue is shut down while everything is still alive. The rest goes in reverse order of
    // dependence: publish holds a pointer to window, and window refers to the toolkit. The main
    // window, created by the fixture itself, is destroyed last.
    toolkit->ShutdownMainQueue();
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
  EXPECT_EQ(gtk_window_get_default_widget(GTK_WINDOW(formWindow("publish"))), button("publish", "Cancel"));

  // Covers the three shapes of a report: both keys, only a notification, and both keys in the
  // other order. Each notification adds a row, while a progress text replaces the one before. The
  // checks follow without a pump(), so they rely on the reports having been applied when
  // fromWorker returns.
  ASSERT_TRUE(fromWorker([&] {
    publish->RefreshUploadUI(R"({"progress":"Upload","notification":"Retrieving account information..."})");
    publish->RefreshUploadUI(
        R"({"progress":"Communicating with Korvo.","notification":"Uploading to Korvo..."})");
    publish->RefreshUploadUI(R"({"notification":"Blue Menu.html"})");
    publish->RefreshUploadUI(
        R"({"notification":"Service unavailable","progress":"Error while connecting to Korvo"})");
    // The empty error text adds no row: the four notifications above remain the whole list.
    publish->ErrorUploadUI("");
  }));
  EXPECT_TRUE(hasLabel("publish", "Error while connecting to Korvo"));
  EXPECT_EQ(rows("publish", "Notifications"),
            (std::vector<std::string>{"Retrieving account information...", "Uploading to Korvo...",
                                      "Blue Menu.html", "Service unavailable"}));
  EXPECT_FALSE(spinning("publish"));
  ASSERT_TRUE(gtk_widget_get_sensitive(button("publish", "Retry")));
  EXPECT_EQ(gtk_window_get_default_widget(GTK_WINDOW(formWindow("publish"))), button("publish", "Retry"));

  gtk_button_clicked(GTK_BUTTON(button("publish", "Retry")));
  pump();
  // Retry only asks for a new upload, exactly once; the test then plays the core's part by calling
  // startUpload.
  EXPECT_EQ(sent.Of(eMsgPublishStartUpload).size(), 1u);

  // The retried upload starts afresh and succeeds.
  publish->startUpload();
  pump();
  // The four rows of the failed run must be gone, or old and new reports would mix.
  EXPECT_TRUE(rows("publish", "Notifications").empty());
  EXPECT_TRUE(spinning("publish"));
  EXPECT_FALSE(gtk_widget_get_sensitive(button("publish", "Retry")));
  EXPECT_EQ(gtk_window_get_default_widget(GTK_WINDOW(formWindow("publish"))), button("publish", "Cancel"));
  ASSERT_TRUE(fromWorker([&] {
    // The report carries the folder address, but the window must show and copy the page inside it,
    // kPage.
    publish->SuccessUploadUI(std::string(R"({"message":"Message READY/READY_WITH_WARNING","url":")") +
                             kAddress + "\"}");
  }));
  EXPECT_FALSE(shown("publish"));
  ASSERT_TRUE(shown("publish_success"));
  EXPECT_TRUE(hasLabel("publish_success", kPage));

  gtk_button_clicked(GTK_BUTTON(button("publish_success", "Copy")));
  pump();
  EXPECT_EQ(clipboardText(), kPage);
}

TEST_F(PublishGtkTest, CancelAsksWhileRunningAndYesCancels) {
  publish->startUpload();
  pump();
  gtk_button_clicked(GTK_BUTTON(button("publish", "Cancel")));
  pump();
  GtkWidget* question = openAlert("Do you want to cancel the upload?");
  // Stops here if the question did not open, as the response below needs a dialog.
  ASSERT_NE(question, nullptr);
  EXPECT_TRUE(shown("publish"));
  gtk_dialog_response(GTK_DIALOG(question), 1);  // Yes
  pump();
  EXPECT_EQ(sent.Of(eMsgNetworkCancelTransfer).size(), 1u);
  EXPECT_FALSE(shown("publish"));
  EXPECT_EQ(openAlert("Do you want to cancel the upload?"), nullptr);
}

// The list shows its newest line: the first one at the top of an empty
// list, and the last of many at the bottom of the view.
TEST_F(PublishGtkTest, TheNotificationListShowsItsNewestLine) {
  publish->startUpload();
  pump();
  GtkWidget* view = findWidget(formWindow("publish"), [](GtkWidget* widget) {
    return GTK_IS_TREE_VIEW(widget) && std::string("Notifications") == atk_object_get_name(gtk_widget_get_accessible(widget));
  });
  ASSERT_NE(view, nullptr);
  // Gives the index of the lowest row in view, or -1 when GTK reports no visible range. The
  // indices belong to the path, so the row is copied out before the paths, owned by the caller,
  // are freed.
  const auto lastVisible = [view] {
    pump();
    GtkTreePath* start = nullptr;
    GtkTreePath* end = nullptr;
    if (!gtk_tree_view_get_visible_range(GTK_TREE_VIEW(view), &start, &end)) return -1;
    const int row = gtk_tree_path_get_indices(end)[0];
    gtk_tree_path_free(start);
    gtk_tree_path_free(end);
    return row;
  };
  ASSERT_TRUE(fromWorker([&] { publish->RefreshUploadUI(R"({"notification":"Retrieving account information..."})"); }));
  EXPECT_TRUE(runUntil([&] { return lastVisible() == 0; }, std::chrono::seconds(2)));
  ASSERT_TRUE(fromWorker([&] {
    // With row 0 already there, i from 1 to 59 makes 60 rows, so the newest has index 59.
    for (int i = 1; i < 60; ++i)
      publish->RefreshUploadUI(R"({"notification":"file )" + std::to_string(i) + R"(.html"})");
  }));
  // Scrolling waits for the view's next layout.
  EXPECT_TRUE(runUntil([&] { return lastVisible() == 59; }, std::chrono::seconds(2))) << lastVisible();
}

// Success while the question is open: the question goes with the sheet,
// the success window shows in the middle of the main window.
TEST_F(PublishGtkTest, SuccessWithdrawsTheQuestionAndCentresTheSuccessWindow) {
  publish->startUpload();
  pump();
  gtk_button_clicked(GTK_BUTTON(button("publish", "Cancel")));
  pump();
  ASSERT_NE(openAlert("Do you want to cancel the upload?"), nullptr);
  // Arrives with the question still unanswered, as when an upload finishes while the user
  // hesitates.
  ASSERT_TRUE(fromWorker([&] { publish->SuccessUploadUI(std::string(R"({"url":")") + kAddress + "\"}"); }));
  pump();
  EXPECT_EQ(openAlert("Do you want to cancel the upload?"), nullptr);
  EXPECT_FALSE(shown("publish"));
  ASSERT_TRUE(shown("publish_success"));
  // The question must be withdrawn without counting as a Yes, which would have sent a cancel.
  EXPECT_TRUE(sent.Of(eMsgNetworkCancelTransfer).empty());
  const platform::Frame main = toolkit->WindowFrame("main");
  const platform::Frame own = toolkit->WindowFrame("publish_success");
  // A window without a width has no meaningful centre to compare.
  ASSERT_GT(own.width, 0);
  // Asked for; without a window manager the request stands as made.
  const platform::Frame centred = PublishDelegate::CentredOn(main, own);
  // The expected position comes from the delegate's own CentredOn, so this checks that the
  // position was applied, within two pixels, and not the formula itself.
  EXPECT_NEAR(own.x, centred.x, 2);
  EXPECT_NEAR(own.y, centred.y, 2);
}

}  // namespace
}  // namespace gf::test
