/*
 * Tests MyWebViewDelegate between a fake desktop and a real dispatcher with fake receivers
 * attached. A test plays the web page through the page handler, or the web view through the event
 * handler, both of which the toolkit has kept. The delegate turns these into messages, the
 * dispatcher routes them by receiver id, and each fake receiver writes them to one shared journal
 * and answers from its table. Checks then compare the journal, the returned text, and the
 * toolkit's dialogs, scripts and clipboard. Page empties the journal before each call but events
 * do not, so tests clear it themselves where it matters.
 */
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include <boost/filesystem.hpp>
#include <cairo.h>
#include <gtest/gtest.h>

#include "TempHome.h"
#include "Delegates/MyWebViewDelegate.h"
#include "Dispatcher/DispatcherManager.h"
#include "Dispatcher/MessageReceiver.h"
#include "FakeToolkit.h"
#include "Platform/bridge/BridgeMethods.h"
#include "JsonHelper.h"

namespace gf::test {
namespace {

namespace fs = boost::filesystem;
using Kind = platform::PageEvent::Kind;

// One journal entry: receiver id, message id and the exact request text, including the newline
// that ends JSON written by the delegate.
struct Sent {
  int receiver;
  int message;
  std::string text;
  bool operator==(const Sent& other) const {
    return std::tie(receiver, message, text) == std::tie(other.receiver, other.message, other.text);
  }
};

// Lets GoogleTest print readable entries when two journals differ.
std::ostream& operator<<(std::ostream& out, const Sent& sent) {
  return out << sent.receiver << "/" << sent.message << " " << sent.text;
}

// Stands in for one receiver: answers each message from a table (else with
// the request) and writes every request into a shared journal.
class FakeReceiver final : public MessageReceiver {
 public:
  FakeReceiver(DispatcherManager* router, int id, std::vector<Sent>& journal)
      : MessageReceiver(router), id_(id), journal_(journal) {
    // Covers the 30 numbers from id + 100 to id + 129, for 13000 thus 13100 to 13129. A test that
    // uses a higher number needs a wider range here.
    for (int message = id + 100; message < id + 130; ++message)
      RegisterHandler(message, &FakeReceiver::Answer);
  }
  void TreatMessage(int messageId, std::string& text) override {
    // A handler is given only the text, so the number is noted here before the base class calls
    // Answer, which needs it for the journal and the table.
    current_ = messageId;
    MessageReceiver::TreatMessage(messageId, text);
  }
  std::map<int, std::string> replies;

 private:
  std::string Answer(const std::string& text) {
    journal_.push_back({id_, current_, text});
    const auto reply = replies.find(current_);
    // Without a table entry the request itself comes back, so a method expected to return nothing
    // also proves that it does not pass the receiver's text on.
    return reply == replies.end() ? text : reply->second;
  }
  int id_;
  int current_ = 0;
  std::vector<Sent>& journal_;
};

class DelegateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The space in the folder name makes each expected path also check that spaces survive
    // unescaped.
    work_ = home_.Root() + "/W x";
    fs::create_directories(work_ + "/editor/users/templates/default/themes/blue");
    fs::create_directories(work_ + "/editor/users/templates/default/stylesheets");
    fs::create_directories(work_ + "/editor/users/templates/images");
    for (const int id : {10000, 11000, 13000, 14000, 19000, 22000, 24000}) {
      receivers_[id] = std::make_unique<FakeReceiver>(&dispatcher_, id, journal_);
      dispatcher_.AttachReceiver(id, receivers_[id].get());
    }
    // The delegate asks for the working folder with 13102 and for the layout name with 10100. Both
    // replies are in place before it is built, so a look-up at any moment finds them.
    Fake(13000).replies[13102] = "{\"path\":\"" + work_ + "\"}\n";
    Fake(10000).replies[10100] = "{\"layout_name\":\"My Menu\"}\n";
    delegate_ = std::make_unique<MyWebViewDelegate>(toolkit_, &dispatcher_);
  }
  void TearDown() override {
    // The delegate goes first, while the dispatcher it points to is intact. The receivers are then
    // detached, because the dispatcher was given raw pointers and, as an earlier member, is
    // destroyed after them.
    delegate_.reset();
    for (auto& [id, receiver] : receivers_) dispatcher_.DeAttachReceiver(id);
  }

  FakeReceiver& Fake(int id) { return *receivers_.at(id); }

  // A small real PNG in the home folder.
  std::string WritePicture(const std::string& name) const {
    const std::string path = home_.Root() + "/" + name;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 4, 3);
    EXPECT_EQ(CAIRO_STATUS_SUCCESS, cairo_surface_write_to_png(surface, path.c_str()));
    cairo_surface_destroy(surface);
    return path;
  }

  // What the delegate sent, without the working-folder and layout look-ups
  // and the dispatcher's own debug lines.
  std::vector<Sent> Effects() const {
    std::vector<Sent> out;
    for (const auto& sent : journal_)
      if (sent.message != 13102 && sent.message != 10100 && sent.message != 19102)
        out.push_back(sent);
    return out;
  }
  std::vector<std::string> Errors() const {
    std::vector<std::string> out;
    for (const auto& sent : journal_)
      if (sent.message == 19105) out.push_back(sent.text);
    return out;
  }

  // Clearing first means that Effects and Errors afterwards describe this one call only. Tests
  // that combine both must read them before the next Page.
  std::string Page(const std::string& method, const std::string& argument) {
    journal_.clear();
    return toolkit_.pageHandler(method, argument);
  }

  TempHome home_;
  std::string work_;
  DispatcherManager dispatcher_;
  std::vector<Sent> journal_;
  std::map<int, std::unique_ptr<FakeReceiver>> receivers_;
  FakeToolkit toolkit_;
  std::unique_ptr<MyWebViewDelegate> delegate_;
};

// Walks the bridge's own table, so a method added there without a counterpart in the delegate
// fails here by name. An unknown method gives an empty answer and sends nothing.
TEST_F(DelegateTest, AnswersEveryPageMethodOfTheBridge) {
  for (std::size_t i = 0; i < bridge::kBridgeMethodCount; ++i)
    EXPECT_TRUE(MyWebViewDelegate::HasMethod(bridge::kBridgeMethods[i].name))
        << bridge::kBridgeMethods[i].name;
  EXPECT_FALSE(MyWebViewDelegate::HasMethod("cleanCache_"));
  EXPECT_FALSE(MyWebViewDelegate::HasMethod("applyTheme_"));
  EXPECT_EQ("", Page("applyTheme_", "x"));
  EXPECT_TRUE(Effects().empty());
  EXPECT_EQ("902", Page("isBrowserMode", ""));
}

TEST_F(DelegateTest, MessageDispatchRoutesTheParamsAndReturnsWhatIsLeft) {
  Fake(13000).replies[13110] = "{\"content\":\"x\"}\n";
  struct Case {
    const char* argument;
    Sent sent;
    const char* result;
  };
  // The params are written out again as JSON with a closing newline, and missing params become
  // null. The first row has a reply in the table; the other two get their own request back, which
  // shows that the result is what the receiver left in the text.
  const Case cases[] = {
      {R"({"controller":13000,"method":13110,"params":{"path":"/a"}})",
       {13000, 13110, "{\"path\":\"/a\"}\n"}, "{\"content\":\"x\"}\n"},
      {R"({"controller":11000,"method":11118,"params":"text"})",
       {11000, 11118, "\"text\"\n"}, "\"text\"\n"},
      {R"({"controller":11000,"method":11118})", {11000, 11118, "null\n"}, "null\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.result, Page("messageDispatch_", c.argument)) << c.argument;
    EXPECT_EQ(std::vector<Sent>{c.sent}, Effects()) << c.argument;
  }
  // Nothing attached under the id: the body comes back, the dispatcher logs it.
  EXPECT_EQ("{}\n", Page("messageDispatch_", R"({"controller":99000,"method":1,"params":{}})"));
  ASSERT_EQ(1u, Errors().size());
  EXPECT_NE(std::string::npos,
            Errors()[0].find("has not the controller/interface with code 99000 attached"));
  // Not JSON, or members of the wrong type: routed to nothing, no crash.
  EXPECT_EQ("null\n", Page("messageDispatch_", "not json"));
  // A number given as a string is not converted: "13000" must not reach receiver 13000.
  EXPECT_EQ("null\n", Page("messageDispatch_", R"({"controller":"13000","method":[]})"));
}

TEST_F(DelegateTest, FixedMethodsSendTheirMessages) {
  const std::string templ = work_ + "/editor/users/templates";
  auto& fs13 = Fake(13000);
  // Replies with a named member, to show which methods unpack one: getListThemes_ returns the html
  // value, restoreBackup_ the css value, getMenuType_ the content and getLisFileName_ the result.
  fs13.replies[13116] = "{\"html\":\"<li>blue</li>\"}\n";
  fs13.replies[13121] = "{\"css\":\"a{}\"}\n";
  fs13.replies[13110] = "{\"content\":\"vertical\"}\n";
  fs13.replies[13128] = "{\"result\":\"a.png|b.png\"}\n";
  // Not JSON on purpose: setBackgroundImage_ hands the reply back as it is, without looking for a
  // member.
  fs13.replies[13129] = "plain reply";
  auto path = [](const std::string& p) { return "{\"path\":\"" + p + "\"}\n"; };
  struct Case {
    const char* method;
    std::string argument;
    std::vector<Sent> sent;
    std::string result;
  };
  // Rows with "t" pass the argument on unread, since it is no JSON. getLinkHtml_ does parse it:
  // the keys come out sorted, the spaces go and a newline is added. For getLisFileName_ the type
  // picks the folder, and an unknown type sends the separator without a path. deleteFile_ puts a
  // plain file name under the templates' images folder, but takes "images/x.png" from the editor
  // folder. The spinner methods send nothing.
  const std::vector<Case> cases = {
      {"applyTemplates_", "t", {{11000, 11118, "t"}}, ""},
      {"getListThemes_", "", {{13000, 13116, path(templ + "/default/themes")}}, "<li>blue</li>"},
      {"logMessage_", "hi \"you\"", {{19000, 19103, "{\"message\":\"hi \\\"you\\\"\"}\n"}}, ""},
      {"getLinkHtml_", "{ \"b\": 1, \"a\": 2 }", {{13000, 13118, "{\"a\":2,\"b\":1}\n"}}, ""},
      {"openHelpExport_", "x", {{24000, 24103, ""}}, ""},
      {"openExportPath_", "{\"params\":\"/p/x\"}", {{13000, 13100, path("/p/x")}}, ""},
      {"exportAction_", "x", {{22000, 22109, ""}}, ""},
      {"createFileBackup_", "t", {{13000, 13120, "t"}}, ""},
      {"restoreBackup_", "t", {{13000, 13121, "t"}}, "a{}"},
      {"removeBreakPoint_", "t", {{13000, 13123, "t"}}, ""},
      {"moveBreakPoint_", "t", {{13000, 13124, "t"}}, ""},
      {"deleteFileCss_", "{}",
       {{13000, 13115, path(templ + "/default/stylesheets/saved_style.css")}}, ""},
      {"showSpinner_", "x", {}, ""},
      {"hideSpinner_", "x", {}, ""},
      {"createJsonBackup_", "t", {{13000, 13125, "t"}}, ""},
      {"deleteCss_", "t", {{13000, 13126, "t"}}, ""},
      {"deleteCssStyle_", "t", {{13000, 13127, "t"}}, ""},
      {"restoreDefaultTemplate_", "t", {{11000, 11122, "t"}}, ""},
      {"getMenuType_", "", {{13000, 13110, path(templ + "/default/stylesheets/template.css")}},
       "vertical"},
      {"openUrl_", "",
       {{13000, 13101, std::string("{\"url\":\"") + MyWebViewDelegate::kGettingStartedUrl + "\"}\n"}},
       ""},
      {"disableAction_", "{\"params\":\"saveAction\",\"value\":true}",
       {{22000, 22110, "{\"params\":\"saveAction\",\"value\":true}"}}, ""},
      {"getLisFileName_", "{\"type\":\"iconUpload\",\"separator\":\"|\"}",
       {{13000, 13128,
         "{\"path\":\"" + templ + "/images/uploads/icons\",\"separator\":\"|\"}\n"}},
       "a.png|b.png"},
      {"getLisFileName_", "{\"type\":\"bgDefault\",\"separator\":\",\"}",
       {{13000, 13128, "{\"path\":\"" + work_ + "/editor/images/backgrounds\",\"separator\":\",\"}\n"}},
       "a.png|b.png"},
      {"getLisFileName_", "{\"type\":\"other\",\"separator\":\",\"}",
       {{13000, 13128, "{\"separator\":\",\"}\n"}}, "a.png|b.png"},
      {"setBackgroundImage_", "t", {{13000, 13129, "t"}}, "plain reply"},
      {"deleteFile_", "{\"type\":\"isFileName\",\"path\":\"a b.png\"}",
       {{13000, 13115, path(templ + "/images/a b.png")}}, ""},
      {"deleteFile_", "{\"type\":\"other\",\"path\":\"images/x.png\"}",
       {{13000, 13115, path(work_ + "/editor/images/x.png")}}, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.result, Page(c.method, c.argument)) << c.method << " " << c.argument;
    // The whole list is compared, so an extra message or another order fails as well.
    EXPECT_EQ(c.sent, Effects()) << c.method << " " << c.argument;
  }
}

TEST_F(DelegateTest, LinkAndExportPathUseTheLayoutName) {
  EXPECT_EQ("<!-- Start of the headers for Quillfern Glintforge -->\n"
            "<link rel='stylesheet' type='text/css' href ='My%20Menu/stylesheets/style.css'/>\n"
            "<!-- End of the headers for Quillfern Glintforge -->",
            Page("getLinkCss_", ""));

  // Encoded as the exported page's own link: "#", "?", "%" or a quote in
  // the name would change the address or end the attribute.
  const struct {
    const char* name;
    const char* href;
  } names[] = {
      {"Menu #2?", "Menu%20%232%3F"},
      {"100% & more", "100%25%20%26%20more"},
      {"Tom's", "Tom%27s"},
      {"Men\u00fc_1.x", "Men%C3%BC_1.x"},
  };
  for (const auto& c : names) {
    // Written by the JSON helper so that a name with special characters still makes a valid reply.
    Fake(10000).replies[10100] = JsonHelper::WriteMember("layout_name", c.name);
    EXPECT_EQ("<!-- Start of the headers for Quillfern Glintforge -->\n"
              "<link rel='stylesheet' type='text/css' href ='" + std::string(c.href) +
                  "/stylesheets/style.css'/>\n"
                  "<!-- End of the headers for Quillfern Glintforge -->",
              Page("getLinkCss_", ""))
        << c.name;
  }
  Fake(10000).replies[10100] = "{\"layout_name\":\"My Menu\"}\n";

  // A file path, not an address, so the space in the layout name is not encoded here. Without a
  // user-dirs file the folder is Documents in the home folder.
  EXPECT_EQ(home_.Root() + "/Documents/My Menus/My Menu_exported", Page("getPathExport_", ""));
  home_.Set("XDG_CONFIG_HOME", home_.Root() + "/config");
  fs::create_directories(home_.Root() + "/config");
  // The temporary stream closes at the end of the statement, so the file is complete before the
  // next call. The same delegate must then answer with Dokumente, which shows that the folder is
  // looked up anew for each call.
  std::ofstream(home_.Root() + "/config/user-dirs.dirs")
      << "# written by xdg-user-dirs-update\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n";
  EXPECT_EQ(home_.Root() + "/Dokumente/My Menus/My Menu_exported", Page("getPathExport_", ""));
}

TEST_F(DelegateTest, PageNamesCannotLeaveTheirFolder) {
  // One name for each way out: a leading parent step, an absolute path, a parent step in the
  // middle, a control character, and no name at all.
  const char* const names[] = {"../secret", "/etc/hosts", "a/../../b", "bad\nname", ""};
  for (const char* name : names) {
    const std::string argument =
        std::string("{\"type\":\"isFileName\",\"path\":") +
        JsonHelper::WriteJsonToString(Json::Value(name)) + "}";
    EXPECT_EQ("", Page("deleteFile_", argument)) << name;
    // Effects keeps error messages, so the refusal itself may appear, but it has to come first: a
    // delete request ahead of it would fail the check.
    EXPECT_TRUE(Effects().empty() || Effects()[0].message == 19105) << name;
    EXPECT_EQ(1u, Errors().size()) << name;

    // The theme and the stylesheet name both become parts of a path, so each is tried with the bad
    // name while the other one is good.
    Json::Value copy(Json::objectValue);
    copy["id_theme"] = name;
    copy["css_apply"] = "style.css";
    EXPECT_EQ("", Page("copyCss_", JsonHelper::WriteJsonToString(copy))) << name;
    EXPECT_EQ(1u, Errors().size()) << name;
    copy["id_theme"] = "blue";
    copy["css_apply"] = name;
    EXPECT_EQ("", Page("copyCss_", JsonHelper::WriteJsonToString(copy))) << name;
    EXPECT_EQ(1u, Errors().size()) << name;
  }
  Fake(13000).replies[13110] = "{\"content\":\"b{}\"}\n";
  const std::string styles = work_ + "/editor/users/templates/default";
  // The same call with two good names, so the refusals above are not just a method that always
  // fails. It copies the theme's sheet over the one in use and then returns the content read from
  // the copy.
  EXPECT_EQ("b{}", Page("copyCss_", R"({"id_theme":"blue","css_apply":"style.css"})"));
  EXPECT_EQ((std::vector<Sent>{{13000, 13104,
                                "{\"source\":\"" + styles + "/themes/blue/style.css\",\"target\":\"" +
                                    styles + "/stylesheets/style.css\"}\n"},
                               {13000, 13110, "{\"path\":\"" + styles + "/stylesheets/style.css\"}\n"}}),
            Effects());
}

TEST_F(DelegateTest, LoadStylePrefersTheSavedStylesheet) {
  // This folder sits directly under templates, unlike the default/stylesheets folder that the
  // other tests expect.
  const std::string sheets = work_ + "/editor/users/templates/stylesheets";
  Fake(13000).replies[13110] = "{\"content\":\"css\"}\n";
  Fake(13000).replies[13103] = "{\"exists\":true}\n";
  EXPECT_EQ("css", Page("loadStyle_", ""));
  // Only the last message counts here, because the existence check is in the journal too. When the
  // file exists the saved sheet is read, otherwise style.css.
  EXPECT_EQ("{\"path\":\"" + sheets + "/saved_style.css\"}\n", Effects().back().text);
  Fake(13000).replies[13103] = "{\"exists\":false}\n";
  Page("loadStyle_", "");
  EXPECT_EQ("{\"path\":\"" + sheets + "/style.css\"}\n", Effects().back().text);
}

TEST_F(DelegateTest, DialogsAndClipboard) {
  Page("alert_", R"({"params":{"a":"b"}})");
  ASSERT_EQ(1u, toolkit_.dialogs.size());
  // The params object is shown as its JSON text with the quotes taken out, so {"a":"b"} reads
  // {a:b}, closing newline included.
  EXPECT_EQ("{a:b}\n", toolkit_.dialogs[0].message);
  EXPECT_EQ(std::vector<std::string>{"OK"}, toolkit_.dialogs[0].buttons);
  EXPECT_EQ("", toolkit_.dialogs[0].informative);

  const std::string picture = WritePicture("a.png");
  // Two answers for two panels, used in order: the first call must send nothing, the second must
  // send the picture's path with the type the page gave.
  toolkit_.answers.push_back({1, false, ""});       // cancelled
  toolkit_.answers.push_back({0, false, picture});  // chosen
  Page("openFileSelector_", "icon");
  EXPECT_TRUE(Effects().empty());
  Page("openFileSelector_", "icon");
  EXPECT_EQ((std::vector<Sent>{{11000, 11117, "{\"file\":\"" + picture + "\",\"type\":\"icon\"}\n"}}),
            Effects());
  EXPECT_EQ(platform::DialogRequest::Kind::OpenPanel, toolkit_.dialogs.back().kind);

  EXPECT_EQ("", Page("copyData_", R"({"params":"menu code"})"));
  EXPECT_EQ("menu code", toolkit_.clipboard);
}

// The open panel filters by name: what is chosen is read before anything
// is copied. A file that does not decode goes nowhere, the page is told
// which one, and the log says why.
TEST_F(DelegateTest, AChosenFileThatIsNoPictureIsRefusedBeforeItIsCopied) {
  const std::string picture = WritePicture("real.png");
  std::string truncated;
  {
    std::ifstream in(picture, std::ios::binary);
    truncated.assign(std::istreambuf_iterator<char>(in), {});
  }
  truncated.resize(truncated.size() / 2);
  const struct {
    const char* name;
    std::string content;
  } refused[] = {
      {"fake.png", "just some text\n"},
      {"empty.png", ""},
      {"half.png", truncated},
      {"page.jpg", "<html><body>not a picture</body></html>"},
  };
  for (const auto& file : refused) {
    const std::string path = home_.Root() + "/" + file.name;
    std::ofstream(path, std::ios::binary) << file.content;
    toolkit_.scripts.clear();
    toolkit_.answers.push_back({0, false, path});
    Page("openFileSelector_", "{\"type\":\"backgrounds\"}");
    const std::vector<Sent> sent = Effects();
    // Exactly one message, the warning: 11117, which would hand the file on, must not be among
    // them.
    ASSERT_EQ(1u, sent.size()) << file.name;
    EXPECT_EQ(19104, sent[0].message) << file.name << " is logged as a warning, nothing else";
    EXPECT_NE(std::string::npos, sent[0].text.find(file.name)) << sent[0].text;
    ASSERT_EQ(1u, toolkit_.scripts.size()) << file.name;
    // The page gets its own argument back as a quoted string, and the bare file name without the
    // folder, so it can tell which upload was refused.
    EXPECT_NE(std::string::npos,
              toolkit_.scripts[0].find("GF.refuseUpload(\"{\\\"type\\\":\\\"backgrounds\\\"}\", \"" +
                                       std::string(file.name) + "\")"))
        << toolkit_.scripts[0];
  }
  // The intact picture must still get through, with the upload message and no refusal script.
  toolkit_.scripts.clear();
  toolkit_.answers.push_back({0, false, picture});
  Page("openFileSelector_", "{\"type\":\"icons\"}");
  ASSERT_EQ(1u, Effects().size());
  EXPECT_EQ(11117, Effects()[0].message);
  EXPECT_TRUE(toolkit_.scripts.empty());
}

// A path that is not UTF-8 would reach the core as another path (JSON text
// cannot carry it): a picture chosen for upload and a project file dropped
// on the page are refused with the alert that names the file, and nothing
// is sent.
TEST_F(DelegateTest, APathThatIsNotUtf8IsRefusedWithAnAlert) {
  // A lone E9 byte is the Latin-1 form of the letter and no valid UTF-8, but Linux file names may
  // hold such bytes.
  const std::string picture = WritePicture("caf\xE9.png");
  toolkit_.answers.push_back({0, false, picture});
  Page("openFileSelector_", "{\"type\":\"icons\"}");
  journal_.clear();
  // No such file is created, so the refusal must come from the path alone.
  toolkit_.eventHandler({Kind::ProjectFile, home_.Root() + "/Men\xFC.gf"});
  EXPECT_TRUE(Effects().empty());
  EXPECT_TRUE(toolkit_.scripts.empty());
  ASSERT_EQ(toolkit_.dialogs.size(), 3u);  // the panel and two alerts
  // The alerts show the names made readable: byte E9 becomes the two UTF-8 bytes C3 A9, and FC
  // becomes C3 BC.
  const std::string shown[] = {"caf\xC3\xA9.png", "Men\xC3\xBC.gf"};
  for (size_t i = 0; i < std::size(shown); ++i) {
    // Dialog 0 is the open panel, so the alerts start at 1.
    const platform::DialogRequest& alert = toolkit_.dialogs[i + 1];
    EXPECT_EQ(alert.kind, platform::DialogRequest::Kind::Alert);
    EXPECT_EQ(alert.message, "This file name cannot be used");
    EXPECT_NE(alert.informative.find(shown[i]), std::string::npos) << alert.informative;
  }
}

TEST_F(DelegateTest, WebViewEventsBecomeMessages) {
  journal_.clear();
  toolkit_.eventHandler({Kind::ExternalAddress, "https://127.0.0.1/x"});
  toolkit_.eventHandler({Kind::ProjectFile, "/p/My Menu.gf"});
  toolkit_.eventHandler({Kind::Error, "The editor page did not answer"});
  toolkit_.eventHandler({Kind::Warning, "alert ignored"});
  // One comparison for all four events, so their order is checked too. An outside address goes to
  // 13101, a project file to 22104, and the two log levels to 19105 and 19104.
  EXPECT_EQ((std::vector<Sent>{{13000, 13101, "{\"url\":\"https://127.0.0.1/x\"}\n"},
                               {22000, 22104, "{\"path\":\"/p/My Menu.gf\"}\n"},
                               {19000, 19105, "{\"message\":\"The editor page did not answer\"}\n"},
                               {19000, 19104, "{\"message\":\"alert ignored\"}\n"}}),
            Effects());
}

// A drag without file names is refused with the alert; nothing is sent.
TEST_F(DelegateTest, ADropWithoutFileNamesShowsThePasteError) {
  journal_.clear();
  toolkit_.eventHandler({Kind::DropWithoutFiles, ""});
  EXPECT_TRUE(Effects().empty());
  ASSERT_EQ(1u, toolkit_.dialogs.size());
  EXPECT_EQ("Paste Error", toolkit_.dialogs[0].title);
  EXPECT_EQ("Paste Error", toolkit_.dialogs[0].message);
  EXPECT_EQ("Sorry, but the past operation failed", toolkit_.dialogs[0].informative);
  EXPECT_EQ(std::vector<std::string>{"OK"}, toolkit_.dialogs[0].buttons);
}

TEST_F(DelegateTest, EndedWebProcessReloadsThePageOnceAndKeepsItChanged) {
  // With no stylesheet found, a finished load pushes no orientation, so the scripts below can only
  // be the mark for unsaved work.
  Fake(13000).replies[13103] = "{\"exists\":false}\n";
  toolkit_.eventHandler({Kind::LoadStarted, ""});
  // A saveAction call with value false is what tells the delegate that the page holds changes. It
  // comes after LoadStarted, which drops the mark of the page before, and LoadFinished must leave
  // it alone.
  Page("disableAction_", "{\"params\":\"saveAction\",\"value\":false}\n");
  // An edit may come before the load has finished.
  toolkit_.eventHandler({Kind::LoadFinished, ""});
  journal_.clear();
  toolkit_.eventHandler({Kind::ProcessEnded, "crashed"});
  // The reason in the event becomes part of the log text, and 14102 with no text asks for the page
  // again.
  EXPECT_EQ((std::vector<Sent>{{19000, 19105,
                                "{\"message\":\"The editor page's web process crashed; the editor "
                                "page is loaded again from the working folder\"}\n"},
                               {14000, 14102, ""}}),
            Effects());
  ASSERT_EQ(1u, toolkit_.dialogs.size());
  EXPECT_EQ("The editor stopped unexpectedly", toolkit_.dialogs[0].message);
  EXPECT_NE(std::string::npos, toolkit_.dialogs[0].informative.find("Its web process crashed. "));
  EXPECT_NE(std::string::npos, toolkit_.dialogs[0].informative.find("stays marked as unsaved"));
  EXPECT_EQ(std::vector<std::string>{"OK"}, toolkit_.dialogs[0].buttons);

  // The reloaded page is told it holds unsaved work, once.
  EXPECT_TRUE(toolkit_.scripts.empty());
  toolkit_.eventHandler({Kind::LoadStarted, ""});
  toolkit_.eventHandler({Kind::LoadFinished, ""});
  // A second LoadFinished must add no second script: the mark is pushed once for the reload, not
  // at each load.
  toolkit_.eventHandler({Kind::LoadFinished, ""});
  EXPECT_EQ(std::vector<std::string>{MyWebViewDelegate::kMarkChangedScript}, toolkit_.scripts);

  // Ending again right away: no reload loop, and the open notice is the
  // only one.
  journal_.clear();
  toolkit_.eventHandler({Kind::ProcessEnded, "ran out of memory"});
  // Only the error is logged and 14102 is missing: a page that ends straight after its reload
  // would otherwise be loaded again without end.
  EXPECT_EQ((std::vector<Sent>{{19000, 19105,
                                "{\"message\":\"The editor page's web process ran out of memory "
                                "again right after it was loaded again; it stays empty until a "
                                "project is created or opened\"}\n"}}),
            Effects());
  EXPECT_EQ(1u, toolkit_.dialogs.size());

  // Once the notice is closed, the next end shows one again.
  ASSERT_EQ(1u, toolkit_.openDialogs.size());
  // No answers were queued, so the toolkit kept the notice's callback; calling it is the user
  // closing the notice.
  toolkit_.openDialogs[0](platform::DialogAnswer{0, false, {}});
  toolkit_.eventHandler({Kind::ProcessEnded, "was ended"});
  ASSERT_EQ(2u, toolkit_.dialogs.size());
  EXPECT_NE(std::string::npos, toolkit_.dialogs[1].informative.find("Its web process was ended again"));
  // Still the one script from the first reload, as the later ends loaded nothing.
  EXPECT_EQ(1u, toolkit_.scripts.size());
}

TEST_F(DelegateTest, PageWithoutChangesComesBackUnchanged) {
  Fake(13000).replies[13103] = "{\"exists\":false}\n";
  // A change, then a new page: the change went with the old one.
  Page("disableAction_", "{\"params\":\"saveAction\",\"value\":false}\n");
  toolkit_.eventHandler({Kind::LoadStarted, ""});
  // Without a value member the call does not count as a change, so the page that then ends is an
  // unchanged one.
  Page("disableAction_", "{\"params\":\"saveAction\"}\n");
  toolkit_.eventHandler({Kind::ProcessEnded, "crashed"});
  ASSERT_EQ(1u, toolkit_.dialogs.size());
  // The notice must not speak of unsaved work, and the reloaded page must not be marked as
  // changed.
  EXPECT_EQ(std::string::npos, toolkit_.dialogs[0].informative.find("unsaved"));
  toolkit_.eventHandler({Kind::LoadFinished, ""});
  EXPECT_TRUE(toolkit_.scripts.empty());
}

TEST_F(DelegateTest, LoadPushesTheOrientationAsAStringLiteral) {
  Fake(13000).replies[13103] = "{\"exists\":false}\n";
  toolkit_.eventHandler({Kind::LoadFinished, ""});
  EXPECT_TRUE(toolkit_.scripts.empty());

  Fake(13000).replies[13103] = "{\"exists\":true}\n";
  // Once the JSON is read the content is ver"t'); alert('x, which would end a single-quoted string
  // in the script and start a second statement.
  Fake(13000).replies[13110] = "{\"content\":\"ver\\\"t'); alert('x\"}\n";
  toolkit_.eventHandler({Kind::LoadFinished, ""});
  ASSERT_EQ(1u, toolkit_.scripts.size());
  // Pushed as a double-quoted literal: the double quote inside is escaped, and the single quote
  // and bracket are then plain text. Template keeps the value without the escapes.
  EXPECT_EQ("$('#preview').attr('alt', \"ver\\\"t'); alert('x\");", toolkit_.scripts[0]);
  EXPECT_EQ("ver\"t'); alert('x", delegate_->Template());
}

TEST_F(DelegateTest, EditKeysAskThePageFirst) {
  struct Case {
    const char* command;
    const char* pageReply;  // what 14100 answers
    const char* clipboardBefore;
    std::vector<Sent> sent;
    std::vector<std::string> viewCommands;
    const char* clipboardAfter;
  };
  // The page is asked first through 14100, and for copy its response fills the clipboard. Where it
  // gives no response, the view's own command runs for cut, paste and delete; undo and redo have
  // none. Paste with an empty clipboard asks nothing. Paste and delete share 14205 and differ in
  // that paste carries the clipboard text as params.
  const std::vector<Case> cases = {
      {"copy", "{\"response\":\"item\"}", "", {{14000, 14100, "{\"method\":14203}\n"}}, {}, "item"},
      {"cut", "{\"response_fail\":true;\"}", "", {{14000, 14100, "{\"method\":14204}\n"}},
       {"Copy"}, ""},
      {"paste", "{\"response\":\"\"}", "", {}, {}, ""},
      {"paste", "{\"response\":\"\"}", "clip",
       {{14000, 14100, "{\"method\":14205,\"params\":\"clip\"}\n"}}, {"Paste"}, "clip"},
      {"paste", "{\"response\":\"ok\"}", "clip",
       {{14000, 14100, "{\"method\":14205,\"params\":\"clip\"}\n"}}, {}, "clip"},
      {"delete", "{}", "", {{14000, 14100, "{\"method\":14205}\n"}}, {"Delete"}, ""},
      {"undo", "{}", "", {{14000, 14100, "{\"method\":14206}\n"}}, {}, ""},
      {"redo", "{}", "", {{14000, 14100, "{\"method\":14207}\n"}}, {}, ""},
  };
  for (const auto& c : cases) {
    Fake(14000).replies[14100] = c.pageReply;
    // The clipboard and the recorded commands outlive a row, so they are set afresh; otherwise the
    // text copied in the first row would be found by the next ones.
    toolkit_.clipboard = c.clipboardBefore;
    toolkit_.editingCommands.clear();
    journal_.clear();
    toolkit_.eventHandler({Kind::EditCommand, c.command});
    EXPECT_EQ(c.sent, Effects()) << c.command;
    EXPECT_EQ(c.viewCommands, toolkit_.editingCommands) << c.command;
    EXPECT_EQ(c.clipboardAfter, toolkit_.clipboard) << c.command;
  }
}

}  // namespace
}  // namespace gf::test
