/*
 * Starts the application's core around a live GTK web view and checks the bridge between the page
 * and its receivers. The fixture loads an assembled page from a scratch home and waits until it
 * answers. The tests then call into the page and judge the result by the returned text, by files
 * on disk, by the log or by the window title.
 */
#include <gtk/gtk.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include "Delegates/AppCore.h"
#include "Delegates/PageAssembly.h"
#include "Platform/gtk/GtkToolkit.h"
#include "WebViewFixture.h"

namespace gf::test {
namespace {

namespace fs = boost::filesystem;
using namespace std::chrono_literals;

// A file that cannot be opened gives an empty string, so a search in it fails as a plain
// expectation.
std::string read(const fs::path& path) {
  std::ifstream in(path.string(), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The application's core, as it starts, around the real web view: the
// assembled fixture page talks to the real receivers through the bridge.
class CoreViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = std::make_unique<ScratchHome>();
    work_ = home_->Root() / "cache/Quillfern Software/Glintforge";
    toolkit_ = std::make_unique<platform::gtk::GtkToolkit>();
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_container_add(GTK_CONTAINER(window_), toolkit_->WebView().Widget());
    toolkit_->SetMainWindow(GTK_WINDOW(window_));
    gtk_widget_show_all(window_);
    core_ = std::make_unique<AppCore>(*toolkit_);
    core_->Start();
    // The page as the editor receiver would load it.
    const fs::path editor = work_ / "editor";
    // Also creates editor/ itself, which the copy below needs as its target.
    fs::create_directories(editor / "users/templates/default/stylesheets");
    gf::test::CopyFile(std::string(GF_SOURCE_DIR) + "/tests/fixtures/bridge-page/editor/index.html",
                       (editor / "index.html").string());
    // The temporary stream closes at the end of this statement, so the word is on disk before the
    // page loads.
    std::ofstream((editor / "users/templates/default/stylesheets/template.css").string())
        << "vertical";
    toolkit_->LoadPage(AssembleEditorPage(read(editor / "index.html")), editor.string());
    // Polled, because the page answers only once it has loaded. A timeout here keeps the test body
    // from running.
    ASSERT_TRUE(runUntil([&] { return Page(13, "0") == std::optional<std::string>("vertical"); },
                         20s))
        << "the page did not come up with its orientation";
  }
  void TearDown() override {
    // The core was built on a reference to the toolkit, so it has to go first.
    core_.reset();
    toolkit_.reset();
    gtk_widget_destroy(window_);
    runFor(50ms);
    home_.reset();
  }

  // Params is pasted in as raw JSON: "0" gives {"method":13,"params":0}, while a string must bring
  // its own quotes.
  std::optional<std::string> Page(int method, const std::string& params) {
    return toolkit_->CallPage("{\"method\":" + std::to_string(method) + ",\"params\":" + params + "}");
  }
  std::string Log() const {
    return read(home_->Root() / "data/Quillfern Software/Glintforge/gflog.txt");
  }

  std::unique_ptr<ScratchHome> home_;
  fs::path work_;
  std::unique_ptr<platform::gtk::GtkToolkit> toolkit_;
  std::unique_ptr<AppCore> core_;
  // A plain pointer, as GTK holds the toplevel until TearDown destroys it.
  GtkWidget* window_ = nullptr;
};

TEST_F(CoreViewTest, PageReachesTheReceiversThroughTheBridge) {
  // The page asks the file system for the working folder.
  const auto folder = Page(5, R"("{\"controller\":13000,\"method\":13102,\"params\":{\"path_id\":13201}}")");
  ASSERT_TRUE(folder.has_value());
  EXPECT_NE(std::string::npos, folder->find(work_.string())) << *folder;

  // A receiver that is not attached: the page gets its body back, the log
  // says why.
  EXPECT_EQ(std::optional<std::string>("{}\n"),
            Page(5, R"("{\"controller\":99000,\"method\":1,\"params\":{}}")"));
  // Read without waiting, so the entry must be written by the time Page returns.
  EXPECT_NE(std::string::npos,
            Log().find("DispatcherManager has not the controller/interface with code 99000 attached"));

  // The page keeps its journal with the file system.
  const fs::path journal = work_ / "journal.json";
  EXPECT_TRUE(Page(12, "\"" + journal.string() + "\"").has_value());
  EXPECT_NE(std::string::npos, read(journal).find("\"method\":12")) << read(journal);
}

TEST_F(CoreViewTest, TerminationClosesTheBridgeFirst) {
  core_->Terminate();
  EXPECT_EQ(std::nullopt, Page(1, "\"late\""));
  // The title carries the result out of the page. The brackets tell an empty answer, "got[]", from
  // a script that has not run.
  toolkit_->EvaluateInPage("document.title = 'got[' + nativeApp.getLinkCss_('x') + ']';");
  EXPECT_TRUE(runUntil(
      [&] {
        const char* title = webkit_web_view_get_title(toolkit_->WebView().View());
        return title != nullptr && std::string(title) == "got[]";
      },
      10s));
}

}  // namespace
}  // namespace gf::test
