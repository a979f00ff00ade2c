// The assembled editor page in WebKitGTK, answering the application's
// requests and calling the bridge as the application expects.
#include <json/json.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <vector>
#include <memory>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "PageHarness.h"
#include "ResourceFiles.h"
#include "StylesheetRules.h"
#include "TempFolder.h"

namespace fs = std::filesystem;

namespace {

// The outcome of the parse and the error text are both dropped, so text that is not JSON raises no
// failure here. A caller that must tell good input from bad looks at the value it gets back, as
// accessibleLines does with isObject().
Json::Value parsed(const std::string& text) {
  Json::Value value;
  Json::CharReaderBuilder builder;
  std::string errors;
  std::istringstream in(text);
  Json::parseFromStream(builder, in, &value, &errors);
  return value;
}

// Bytes of the compact JSON text with its closing newline, as the core
// writes the "params" it picks a template by.
std::size_t compactLength(const Json::Value& value) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  // The writer ends without a newline, so 1 is added for it. For the string horizontal_menu that
  // makes 15 letters, 2 quotes and 1 newline, 18 in all; vertical_menu gives 13 + 2 + 1 = 16. The
  // tests below check both numbers.
  return Json::writeString(builder, value).size() + 1;
}

// Gives each test its own working folder and a page over it. A test builds the project's files as
// a JSON object (path to text) with the helpers here, hands it to load(), acts on the page through
// run() for scripts or receive() for the application's requests, and then reads back what the page
// asked of the application with calls() or callsOf(). What files() returns can be changed and
// loaded again, which is how the tests play a reload or a reopened project.
class EditorPage : public ::testing::Test {
 protected:
  void SetUp() override { startIn(""); }

  // A fresh working folder (named inner below the temporary folder when
  // given) with the editor's files, and a page over it.
  void startIn(const std::string& inner) {
    // Needed because startIn is also called in the middle of a test, when a page over the previous
    // folder is still open: the page goes first, then the folder it was built over is replaced.
    page_.reset();
    scratch_ = std::make_unique<gf::test::TempFolder>("gf page", inner);
    working_ = scratch_->path();
    // The page works over a copy, so a test may write into the folder, as the background test does
    // under users/templates, without touching the shared files that the other tests start from.
    fs::copy(gf::test::shareDir() / "editor", fs::path(working_) / "editor", fs::copy_options::recursive);
    page_ = std::make_unique<gf::test::PageHarness>(working_, gf::test::shareDir().string());
  }
  // Same order as in startIn: the page is closed before the folder under it is given up.
  void TearDown() override {
    page_.reset();
    scratch_.reset();
  }

  // Worked out from working_ at each call, so it stays right after startIn has moved to another
  // folder. There is no slash at the end; callers add their own.
  std::string templates() const { return working_ + "/editor/users/templates"; }

  // What every start finds: snippets, stock backgrounds, the editor settings.
  Json::Value baseFiles() const {
    // Starts as an empty object rather than null, so that callers get a map of files even if a
    // folder listed below held nothing.
    Json::Value files(Json::objectValue);
    const fs::path share = gf::test::shareDir();
    for (const auto& entry : fs::directory_iterator(share / "draggable_snippets")) {
      // Snippets keep their path in the share folder, unlike the files below, which are named by
      // their place in the working folder. The harness is given both folders when it is built.
      files[entry.path().string()] = gf::test::readBytes(entry.path());
    }
    for (const auto& entry : fs::directory_iterator(share / "editor/images/backgrounds")) {
      // Pictures are listed by name with an empty text. The bytes that the browser draws come from
      // the copy startIn made on disk, not from this map.
      files[working_ + "/editor/images/backgrounds/" + entry.path().filename().string()] = "";
    }
    return files;
  }

  // The files after the application applied a template (11118).
  Json::Value withTemplate(Json::Value files, const std::string& orientation) const {
    // The orientation is the name of a folder under editor/templates, "horizontal" or "vertical".
    // The files come in by value, so the caller's own map is left as it was.
    const fs::path source = gf::test::shareDir() / "editor/templates" / orientation;
    for (const auto& entry : fs::recursive_directory_iterator(source)) {
      if (!entry.is_regular_file()) continue;
      // The map holds JSON strings, which are no place for picture bytes, so files ending in .png
      // or .jpg are entered with an empty text. The test is on the exact extension in lower case.
      const bool text = entry.path().extension() != ".png" && entry.path().extension() != ".jpg";
      // The path below the template's folder is kept below users/templates:
      // editor/templates/horizontal/images/checkbox_on_16.png becomes
      // users/templates/images/checkbox_on_16.png in the working folder, here with an empty text
      // because it is a picture.
      files[templates() + "/" + fs::relative(entry.path(), source).string()] =
          text ? gf::test::readBytes(entry.path()) : "";
    }
    // Both settings files come from editor/javascript and not from the orientation's folder. They
    // are entered after the loop, so they would take the place of files with these names in the
    // template itself.
    for (const char* name : {"settings.json", "defaultSettings.json"}) {
      files[templates() + "/" + name] = gf::test::readBytes(gf::test::shareDir() / "editor/javascript" / name);
    }
    return files;
  }

  // The files after the application removed the template for another one.
  Json::Value withoutTemplate(const Json::Value& files) const {
    Json::Value kept(Json::objectValue);
    for (const auto& path : files.getMemberNames()) {
      // rfind with position 0 can match only at the start, so this is a test for a prefix. The
      // slash matters: files beside the template folder, such as gf-template-request.json and
      // gf-unsaved.json in editor/users, are kept, and the reload tests depend on that.
      if (path.rfind(templates() + "/", 0) != 0) kept[path] = files[path];
    }
    return kept;
  }

  // The template's files with its settings.json changed by edit.
  template <typename Edit>
  Json::Value withSettings(Edit edit) const {
    // Only the horizontal template is used here. The settings are parsed out of the map, changed
    // in place by edit, which takes them by reference, and written back as text, since the page
    // reads its files as text.
    Json::Value files = withTemplate(baseFiles(), "horizontal");
    Json::Value settings = parsed(files[templates() + "/settings.json"].asString());
    edit(settings);
    files[templates() + "/settings.json"] = Json::writeString(Json::StreamWriterBuilder(), settings);
    return files;
  }

  // A failed ASSERT leaves this helper only, not the test that called it: the test counts as
  // failed but runs on, so later failures in the same test may only follow from this one. The
  // page's own last error is printed to show why it did not get ready.
  void loadWithTemplate(const std::string& orientation = "horizontal") {
    ASSERT_TRUE(page_->load(withTemplate(baseFiles(), orientation)));
    ASSERT_EQ("true", page_->run("String(GF.ready === true)")) << page_->run("String(GF.lastError)");
  }

  // Picks from the page's messageDispatch_ calls those for one controller and method. The result
  // is an array even when nothing matches, so size() gives 0. A new load starts the record afresh,
  // which the tests use when they expect 0 calls after a reload.
  Json::Value dispatched(int controller, int method) {
    Json::Value found(Json::arrayValue);
    for (const auto& request : page_->callsOf("messageDispatch_")) {
      if (request["controller"].asInt() == controller && request["method"].asInt() == method) found.append(request);
    }
    return found;
  }

  // Declared before page_, so even without TearDown the page would be destroyed before its folder,
  // members being destroyed in reverse order.
  std::unique_ptr<gf::test::TempFolder> scratch_;
  // The working folder's path as text. The keys of the file maps are built from it, so a map made
  // before a call of startIn does not fit the page made after it.
  std::string working_;
  std::unique_ptr<gf::test::PageHarness> page_;
};

int countOf(const std::string& text, const std::string& what) {
  int count = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++count;
  return count;
}

// Builds a request with no "params" member at all. As the tests use the codes, 14203 copies, 14204
// cuts, 14206 undoes, 14207 redoes, 14212 asks for unsaved changes, 14213 clears them, 14215
// saves, 14216 returns the menu's markup and 14220 the image names.
Json::Value request(int method) {
  Json::Value value;
  value["method"] = method;
  return value;
}
// Whether "params" is there can change what a request means: 14205 with markup pastes it, while
// 14205 without params deletes the selected item.
Json::Value request(int method, const Json::Value& params) {
  Json::Value value = request(method);
  value["params"] = params;
  return value;
}

// Loads a project with no template twice. The first start must ask for one and leave a request
// file behind; the second start, given that file and still no template, must take it as a failed
// try instead of asking again, which would reload the page without end.
TEST_F(EditorPage, NewProjectAsksForTheHorizontalTemplateOnceAndNeverLoops) {
  ASSERT_TRUE(page_->load(baseFiles()));
  const Json::Value asked = page_->callsOf("applyTemplates_");
  ASSERT_EQ(1U, asked.size());
  // What reaches the application is a JSON text and not an object, so it is compared as a string
  // and parsed once more for the length check.
  EXPECT_EQ("{\"params\":\"horizontal_menu\"}", asked[0].asString());
  EXPECT_EQ(18U, compactLength(parsed(asked[0].asString())["params"])) << "the core picks the template by this length";

  // The template is still missing after the reload: say so, ask no more.
  const Json::Value files = page_->files();
  // This file is the page's memory across the reload. Without it the second load would look just
  // like the first, and the test would not show that the loop is broken.
  ASSERT_TRUE(files.isMember(working_ + "/editor/users/gf-template-request.json"));
  ASSERT_TRUE(page_->load(files));
  EXPECT_EQ(0U, page_->callsOf("applyTemplates_").size());
  // The failure is told in two ways, by one message to the application and by a text in the page's
  // own alert line.
  EXPECT_EQ(1U, dispatched(19000, 19105).size());
  EXPECT_NE(std::string::npos, page_->run("document.getElementById('gf-alert').textContent").find("could not"));
  // The request file is used up by the second start, so a later start is again free to ask for the
  // template.
  EXPECT_FALSE(page_->files().isMember(working_ + "/editor/users/gf-template-request.json"));
}

// Follows the unsaved-changes flag through its whole course: clear after a load, set by adding a
// palette item, and cleared again by request 14213.
TEST_F(EditorPage, StartsWithTheTemplateMenuSnippetsAndNoChanges) {
  loadWithTemplate();
  EXPECT_EQ("Home|About|Services|Contact",
            page_->run("$('#gf-menu-host a.button').map(function(){return this.textContent}).get().join('|')"));
  EXPECT_EQ("About us|Blog|Contact|FAQ|Home|Portfolio|Services|Shop",
            page_->run("$('#gf-palette button').map(function(){return this.textContent}).get().join('|')"))
      << "snippets come in any order and are listed by name";
  // The false here is the base for the next check: only because the fresh page reports no change
  // does the true after the click prove that the click made one.
  EXPECT_EQ(Json::Value(false), page_->receive(request(14212, "{\"type\":\"\"}\n"))["response"]);

  page_->run("$('#gf-palette button:contains(Blog)').click(); ''");
  EXPECT_EQ(Json::Value(true), page_->receive(request(14212, "{\"type\":\"\"}\n"))["response"]);
  // The call reads the wrong way round: disableAction_ with the value false makes the action
  // available. So this one call is the page offering Save after the first change.
  const Json::Value enabled = page_->callsOf("disableAction_");
  ASSERT_EQ(1U, enabled.size());
  EXPECT_EQ("saveAction", enabled[0]["params"].asString());
  EXPECT_FALSE(enabled[0]["value"].asBool());
  // Stands for the application telling the page that its work has been stored; the next answer
  // must be false again, although the added item is still in the menu.
  page_->receive(request(14213, ""));
  EXPECT_EQ(Json::Value(false), page_->receive(request(14212, "{\"type\":\"\"}\n"))["response"]);
}

TEST_F(EditorPage, AnswersProjectDataAndExportCodeWithTheMenu) {
  loadWithTemplate();
  // An item is selected on purpose. The preview then carries the class gf-selected, and only so
  // does its absence from the exported markup further down mean anything.
  page_->run("GF.menu.selected = GF.menu.items[0].id; GF.render(); ''");
  const Json::Value data = page_->receive(request(14201));
  ASSERT_TRUE(data["html"].isString());
  EXPECT_NE(std::string::npos, data["html"].asString().find("<nav id=\"gf-menu\""));
  EXPECT_NE(std::string::npos, data["html"].asString().find("stylesheets/layout.css"));
  const std::string markup = page_->receive(request(14216))["response"].asString();
  // Position 0 means that the answer is the bare menu and nothing before it, while 14201 above
  // returns a whole page with the menu somewhere inside.
  EXPECT_EQ(0U, markup.find("<nav id=\"gf-menu\""));
  EXPECT_NE(std::string::npos, markup.find(">Home</a>"));
  EXPECT_EQ(std::string::npos, markup.find("gf-selected")) << "editor-only classes stay out";
  // No attribute may be written out with an empty value.
  EXPECT_EQ(std::string::npos, markup.find("=\"\""));
}

// Checks both the order of the calls a save makes and the form of what it hands over, so it looks
// at the complete list of calls and not only at those of one name.
TEST_F(EditorPage, SaveWritesSettingsThenASnapshotInTheBlockForm) {
  loadWithTemplate();
  page_->run("GF.setBackground('images/backgrounds/dusk.jpg'); ''");
  page_->receive(request(14215, "{\"type\":\"Save\"}\n"));
  const Json::Value calls = page_->calls();
  // -1 stands for "not called". The loop keeps the last position of each name, and the two ASSERTs
  // after it make sure that both positions are real before they are used as indexes.
  int json = -1, snapshot = -1;
  for (Json::ArrayIndex i = 0; i < calls.size(); ++i) {
    if (calls[i]["name"] == "createJsonBackup_") json = static_cast<int>(i);
    if (calls[i]["name"] == "createFileBackup_") snapshot = static_cast<int>(i);
  }
  ASSERT_GE(json, 0);
  ASSERT_GT(snapshot, json) << "the snapshot copies the settings, so they go first";

  const Json::Value backup = calls[snapshot]["arg"];
  const std::string index = backup["content_index"].asString();
  EXPECT_EQ(0U, index.find("<head>"));
  // "</html>" has 7 characters, so a last match at size - 7 means that the text ends right there,
  // with no newline or anything else behind it.
  EXPECT_EQ(index.size() - 7, index.rfind("</html>"));
  EXPECT_NE(std::string::npos, index.find("id=\"plovane\"><"));
  EXPECT_NE(std::string::npos, index.find(">Services</a>"));
  const std::string css = backup["string_save"].asString();
  // The widths are those the stylesheet must have blocks for, widest first. In the check below,
  // front() is evaluated only when the list is not empty, because a failure message is built only
  // on failure.
  const auto problems = gf::test::stylesheetProblems(css, {768, 480});
  EXPECT_TRUE(problems.empty()) << problems.front() << "\n" << css;
  // The picture was chosen from images/backgrounds but is named in the template's own images
  // folder, where the application puts its copy. The folder name asked for in startIn has a space
  // in it, which must appear as %20 in the address.
  EXPECT_NE(std::string::npos,
            css.find("background-image:url(file://" + page_->run("GF.workingFolder().replace(/ /g,'%20')") +
                     "/editor/users/templates/images/dusk.jpg)"));
  // The widths come as one text, separated by spaces, widest first, without the base slot.
  EXPECT_EQ("768 480", backup["list_width"].asString());

  // The settings travel as JSON text inside the JSON argument, so they have to be parsed a second
  // time. Nothing was added to or taken from the template's menu, hence four entries.
  const Json::Value settings = parsed(calls[json]["arg"]["json"].asString());
  EXPECT_EQ(1, settings["version"].asInt());
  EXPECT_EQ(4U, settings["menu"].size());
}

// Checks the lists that the preview build takes. Their entries are ended, not merely separated, by
// "$$", so a missing last mark or an empty entry would change how the list is split.
TEST_F(EditorPage, PreviewSendsTheWholeMenuCssPerBreakpoint) {
  loadWithTemplate();
  page_->receive(request(14219, "{\"type\":\"Preview\"}\n"));
  const Json::Value built = page_->callsOf("getLinkHtml_");
  ASSERT_EQ(1U, built.size());
  const Json::Value payload = built[0];
  // The base comes first under the name default, then the widths from wide to narrow, each name
  // followed by its own "$$".
  EXPECT_EQ("default$$768$$480$$", payload["list_breakpoint"].asString());
  EXPECT_EQ("#gf-menu", payload["re_selector"].asString());
  const std::string states = payload["states"].asString();
  // "$$" has 2 characters, so this says that the list of states ends with the mark. The two checks
  // after it rule out an empty name in the middle and at the front.
  EXPECT_EQ(states.size() - 2, states.rfind("$$"));
  EXPECT_EQ(std::string::npos, states.find("$$$$")) << "an empty state name would drop every rule";
  EXPECT_NE(0U, states.find("$$"));
  const std::string css = payload["list_css"].asString();
  // Two dollar signs make one mark, so three marks mean one piece of CSS for each of the three
  // names in list_breakpoint: default, 768 and 480. A stray pair of dollar signs in a value would
  // raise the count.
  EXPECT_EQ(3U, std::count(css.begin(), css.end(), '$') / 2);
  EXPECT_NE(std::string::npos, css.find("#gf-menu a.button{")) << css;
  EXPECT_NE(std::string::npos, payload["content_mainmenu"].asString().find("<nav id=\"gf-menu\""));

  // Opened through the preview receiver, which checks that the build left
  // a current page, never straight through the launcher.
  EXPECT_EQ(0U, dispatched(13000, 13100).size());
  const Json::Value opened = dispatched(15000, 15101);
  ASSERT_EQ(1U, opened.size());
  EXPECT_EQ("", opened[0]["params"]["title"].asString());
  EXPECT_TRUE(opened[0]["params"].isMember("allready"));
  // The same build is asked for with the other code. The number of builds goes from 1 to 2, while
  // the number of opened previews stays at 1.
  page_->receive(request(14211, "{\"type\":\"Preview\"}\n"));
  EXPECT_EQ(2U, page_->callsOf("getLinkHtml_").size());
  EXPECT_EQ(1U, dispatched(15000, 15101).size()) << "14211 builds without opening";
}

TEST_F(EditorPage, NamesEveryUsedImageForTheExport) {
  loadWithTemplate();
  // With no picture in use the answer is an empty text, not a lone end mark.
  EXPECT_EQ("", page_->receive(request(14220))["list_images"].asString());
  page_->run("GF.setBackground('images/backgrounds/dusk.jpg'); ''");
  // Choosing a stock picture makes the page ask the application to copy it. The path given is the
  // one relative to the editor, as the thumbnail has it.
  const Json::Value copied = page_->callsOf("setBackgroundImage_");
  ASSERT_EQ(1U, copied.size());
  EXPECT_EQ("images/backgrounds/dusk.jpg", copied[0]["image_path"].asString());
  // Each name in the list is the bare file name, without a folder, and is followed by "**".
  EXPECT_EQ("dusk.jpg**", page_->receive(request(14220))["list_images"].asString());
}

// An empty answer tells the application that the page did not handle the command, so the native
// edit command can act on the text field. The test goes through the commands with a field focused
// and without.
TEST_F(EditorPage, ClipboardCommandsWorkOnTheSelectedItemUnlessATextFieldHasFocus) {
  loadWithTemplate();
  // Selects the second item, About, so the copied markup can be told from that of the first item.
  page_->run("GF.menu.selected = GF.menu.items[1].id; GF.render(); ''");
  const std::string copied = page_->receive(request(14203))["response"].asString();
  EXPECT_NE(std::string::npos, copied.find(">About</a>"));

  page_->run("document.getElementById('gf-item-label').focus(); ''");
  EXPECT_EQ("", page_->receive(request(14203))["response"].asString());
  // Even with usable markup in its params the paste is left to the field while that has the focus;
  // the menu must not get a new item from it.
  EXPECT_EQ("", page_->receive(request(14205, copied))["response"].asString());
  page_->run("document.activeElement.blur(); ''");

  EXPECT_NE(std::string::npos, page_->receive(request(14205, copied))["response"].asString().find(">About</a>"));
  // Four items of the template and the pasted one. From here the count tells the steps apart:
  // delete brings 4, undo 5 and redo 4 again.
  EXPECT_EQ("5", page_->run("String(GF.menu.items.length)"));
  EXPECT_NE("", page_->receive(request(14205))["response"].asString()) << "Delete removes the selection";
  EXPECT_EQ("4", page_->run("String(GF.menu.items.length)"));
  // The delete before this one left nothing selected, so a second delete has no item to work on
  // and answers with an empty text.
  EXPECT_EQ("", page_->receive(request(14205))["response"].asString()) << "nothing selected: native deletes";
  page_->receive(request(14206));
  EXPECT_EQ("5", page_->run("String(GF.menu.items.length)")) << "undo";
  page_->receive(request(14207));
  EXPECT_EQ("4", page_->run("String(GF.menu.items.length)")) << "redo";
}

// A click on a theme must change the styles, have the theme's files copied and bring its pictures
// into the export list. A click on the last entry must open an address through the application and
// leave the editor page where it is.
TEST_F(EditorPage, ThemePanelAppliesThemesAndOpensMoreThroughTheApplication) {
  loadWithTemplate();
  EXPECT_EQ(Json::Value(true), page_->receive(request(14200, "{\"type\":\"Theme\"}\n"))["response"]);
  EXPECT_EQ(1U, page_->callsOf("getListThemes_").size());
  // Three themes, aqua, coral and graphite, and the get_more link, which is an entry of the same
  // list.
  EXPECT_EQ("4", page_->run("String($('#gf-theme-list a').length)"));

  page_->run("$('#gf-theme-list a#coral').click(); ''");
  const Json::Value copied = page_->callsOf("copyCss_");
  ASSERT_EQ(1U, copied.size());
  EXPECT_EQ("coral", copied[0]["id_theme"].asString());
  EXPECT_EQ("theme.css", copied[0]["css_apply"].asString());
  EXPECT_NE(std::string::npos, page_->run("document.getElementById('gf-live').textContent").find("#d9564a"));
  // Nobody chose this picture by hand: it comes with the theme's styles and still has to be named,
  // or the export would lack it.
  EXPECT_EQ("coral-bar.png**", page_->receive(request(14220))["list_images"].asString());

  // Kept to compare with after the click: had the link been followed in the ordinary way, the
  // editor itself would have gone to that address.
  const std::string before = page_->run("location.href");
  page_->run("$('#get_more').click(); ''");
  const Json::Value opened = dispatched(13000, 13101);
  ASSERT_EQ(1U, opened.size());
  EXPECT_EQ("http://127.0.0.1:9/designs", opened[0]["params"]["url"].asString());
  EXPECT_EQ(before, page_->run("location.href"));
}

TEST_F(EditorPage, BreakpointBarNamesPlainStylesheets) {
  loadWithTemplate();
  // One width is moved and the other removed in the same script, so the save at the end can show
  // both results at once: from 768 and 480 only 800 is left.
  page_->run("GF.slider.moveBreakPoint_(768, 800); GF.slider.removeBreakPoint_(480); ''");
  const Json::Value moved = page_->callsOf("moveBreakPoint_");
  ASSERT_EQ(1U, moved.size());
  // The old width is sent as text and the new one as a number, and the two expectations keep it
  // so.
  EXPECT_EQ("768", moved[0]["old_style"].asString());
  EXPECT_EQ(800, moved[0]["newname"].asInt());
  const Json::Value removed = page_->callsOf("removeBreakPoint_");
  ASSERT_EQ(1U, removed.size());
  EXPECT_EQ("480", removed[0]["breakpoint_removed"].asString());
  // The members whose names start with "path" are file paths for the application. A "?" in one, as
  // an address may carry, would make it name something other than the stylesheet on disk.
  for (const auto& payload : {moved[0], removed[0]}) {
    for (const auto& name : payload.getMemberNames()) {
      if (name.rfind("path", 0) == 0) {
        EXPECT_EQ(std::string::npos, payload[name].asString().find('?')) << name;
      }
    }
  }
  page_->receive(request(14215, "{\"type\":\"Save\"}\n"));
  const Json::Value backup = page_->callsOf("createFileBackup_")[0];
  EXPECT_EQ("800", backup["list_width"].asString());
  EXPECT_TRUE(gf::test::stylesheetProblems(backup["string_save"].asString(), {800}).empty());
}

// The orientation is changed by the application giving the project another template and loading
// the page again. The menu and the items' own rules must come through that, though the files they
// were first read from are replaced.
TEST_F(EditorPage, SwitchingOrientationKeepsTheUsersItems) {
  loadWithTemplate();
  // About's own colours go with it, at every width.
  page_->run("GF.menu.selected = GF.menu.items[1].id; GF.setStyle('item', 'color', '#abcdef');"
             "GF.slider.select('480'); GF.setStyle('itemHover', 'background-color', '#123456');"
             "GF.menu.selected = 0; ''");
  page_->run("$('#gf-palette button:contains(Blog)').click(); $('#gf-switch-orientation').click(); ''");
  const Json::Value asked = page_->callsOf("applyTemplates_");
  ASSERT_EQ(1U, asked.size());
  EXPECT_EQ("{\"params\":\"vertical_menu\"}", asked[0].asString());
  // 13 letters of vertical_menu, 2 quotes and 1 newline; a different length from the 18 of the
  // horizontal one.
  EXPECT_EQ(16U, compactLength(parsed(asked[0].asString())["params"]));

  // What the application does for it: a fresh vertical template, then a reload.
  ASSERT_TRUE(page_->load(withTemplate(withoutTemplate(page_->files()), "vertical")));
  // Blog was added while nothing was selected and stands last, and the four items from before the
  // switch keep their order.
  EXPECT_EQ("Home|About|Services|Contact|Blog",
            page_->run("$('#gf-menu-host a.button').map(function(){return this.textContent}).get().join('|')"));
  EXPECT_EQ("vertical", page_->run("GF.menu.orientation"));
  // The vertical template is there now, so the new page has nothing to ask for.
  EXPECT_EQ(0U, page_->callsOf("applyTemplates_").size());
  // An item's own rules hang on a class made from its id, gf-item-2 for About. The id must
  // therefore come over with the item, or the colours would belong to another one.
  EXPECT_EQ("#abcdef", page_->run("GF.styles.get('default', '#gf-menu a.button.gf-item-2', 'color')"));
  EXPECT_EQ("#123456", page_->run("GF.styles.get('480', '#gf-menu a.button.gf-item-2:hover', 'background-color')"));
}

// A request file is the page's own, but it is read as any file: only the
// items' rules come back from it, and their values cannot leave their
// declarations.
TEST_F(EditorPage, CarriedItemRulesAreItemRulesOnly) {
  // Builds the state in which a switch has been answered: the template is there, and a request
  // file with items and rules waits beside it.
  Json::Value files = withTemplate(baseFiles(), "horizontal");
  Json::Value carried(Json::objectValue);
  // The name matches the template in the map, so the load takes what the file carries.
  carried["requested"] = "horizontal_menu";
  carried["items"] = parsed("[{\"id\": 2, \"label\": \"About\", \"href\": \"about.html\", \"icon\": \"\"}]");
  // Four things are mixed here: a rule for body, a colour value that tries to end its declaration,
  // a block for the width 0, and an icon rule at 600, a width the template itself does not have.
  carried["item_rules"] = parsed(
      "{\"default\": [{\"sel\": \"body\", \"decls\": [[\"display\", \"none\"]]},"
      " {\"sel\": \"#gf-menu a.button.gf-item-2\", \"decls\": [[\"color\", \"red;}body{display:none\"], [\"x y\", \"1\"]]}],"
      " \"0\": [{\"sel\": \"#gf-menu a.button.gf-item-2\", \"decls\": [[\"color\", \"blue\"]]}],"
      " \"600\": [{\"sel\": \"#gf-menu a.button.gf-item-2 .gf-icon\", \"decls\": [[\"width\", \"20px\"]]}]}");
  files[working_ + "/editor/users/gf-template-request.json"] = Json::writeString(Json::StreamWriterBuilder(), carried);
  ASSERT_TRUE(page_->load(files));
  EXPECT_EQ("", page_->run("GF.styles.get('default', 'body', 'display')"));
  // The characters ";", "}" and "{" are taken out and the rest stays, so "red;}body{display:none"
  // becomes "redbodydisplay:none", one odd value that cannot end its declaration.
  EXPECT_EQ("redbodydisplay:none", page_->run("GF.styles.get('default', '#gf-menu a.button.gf-item-2', 'color')"));
  // The width 600 is accepted from the file, and so it shows up between 768 and 480 in the
  // stylesheet check below; the 0 is not.
  EXPECT_EQ("20px", page_->run("GF.styles.get('600', '#gf-menu a.button.gf-item-2 .gf-icon', 'width')"));
  EXPECT_EQ("undefined", page_->run("typeof GF.styles.blocks['0']"));
  EXPECT_TRUE(gf::test::stylesheetProblems(page_->run("GF.styles.stringSave()"), {768, 600, 480}).empty());
}

// The entry point must return a string whatever it is given, and an exception would leave the
// application without an answer.
TEST_F(EditorPage, MessageReceiverAlwaysAnswersAString) {
  loadWithTemplate();
  // The entries are pieces of script, not values: those with inner quotes arrive as strings, while
  // 42 and undefined arrive as something else. Between them they cover empty text, broken JSON,
  // JSON that is no object, an unknown method and known methods with unusable params.
  for (const char* argument : {"''", "'{'", "'null'", "'[]'", "'{\"method\":99999}'", "42", "undefined",
                               "'{\"method\":14210,\"params\":\"not json\"}'", "'{\"method\":14209,\"params\":\"../x.css\"}'"}) {
    EXPECT_EQ("string", page_->run("typeof window.messageReceiver(" + std::string(argument) + ")")) << argument;
  }
}

// A width is taken only if it is a whole number from 1 to 9998 that the bar does not have yet;
// 9999 is refused.
TEST_F(EditorPage, BreakpointsAreUniqueWholeWidthsBelowTheBaseSlot) {
  loadWithTemplate();
  struct Case {
    const char* typed;
    bool taken;
  };
  // The order matters. The first "600" is taken and the second refused because of the first, and
  // "768" comes last so that the note read after the loop is about 768.
  for (const Case& c : {Case{"1", true}, Case{"9998", true}, Case{"600", true}, Case{"600", false},
                        Case{"9999", false}, Case{"0", false}, Case{"-5", false}, Case{"12.5", false},
                        Case{"abc", false}, Case{"", false}, Case{"768", false}}) {
    // The quoting turns the text into a script string, so that even "abc" or an empty text reaches
    // addBreakPoint as typed text.
    EXPECT_EQ(c.taken ? "true" : "false",
              page_->run("String(GF.slider.addBreakPoint(" + Json::valueToQuotedString(c.typed) + "))"))
        << c.typed;
  }
  // 9998, 600 and 1 were added to the template's 768 and 480, and the list is kept widest first
  // whatever the order they were added in.
  EXPECT_EQ("9998 768 600 480 1", page_->run("GF.slider.listWidth()"));
  EXPECT_EQ("600", page_->run("String(GF.slider.current)")) << "the last width added is the one edited";
  EXPECT_NE(std::string::npos, page_->run("$('#gf-bp-new-note').text()").find("768 px already"))
      << "a refusal says why, beside its field";
}

// A new value typed for the width being edited keeps it the one edited:
// the next style goes to the moved width, not to every width.
TEST_F(EditorPage, RetypingTheEditedWidthKeepsEditingIt) {
  loadWithTemplate();
  // The padding is set at 480 before the width is retyped, so the moved block has a value of its
  // own by which it can be recognised at 600.
  page_->run("GF.showPanel('design'); GF.slider.select('480');"
             "$('#gf-prop-menu-padding').val('4px').trigger('change');"
             "$('#gf-bp-width-480').val('600').trigger('change'); ''");
  EXPECT_EQ("768 600", page_->run("GF.slider.listWidth()"));
  EXPECT_EQ("600", page_->run("String(GF.slider.current)"));
  EXPECT_EQ("true", page_->run("String($('.gf-bp[data-bp=600]').hasClass('gf-current'))")) << "the bar shows it chosen";
  EXPECT_EQ("4px", page_->run("$('#gf-prop-menu-padding').val()")) << "the fields show the moved width's styles";
  // Read just before the next edit, to show that this edit goes to the 600 block and leaves the
  // base alone.
  const std::string base = page_->run("GF.styles.get('default', '#gf-menu', 'padding')");
  page_->run("$('#gf-prop-menu-padding').val('9px').trigger('change'); ''");
  EXPECT_EQ("9px", page_->run("GF.styles.get('600', '#gf-menu', 'padding')"));
  EXPECT_EQ(base, page_->run("GF.styles.get('default', '#gf-menu', 'padding')")) << "the base styles are untouched";
}

// The widths of a reopened project come from two places, the list in the settings and the blocks
// of the saved stylesheet, and the bar must show both sets together.
TEST_F(EditorPage, ReopenedWidthsKeepTheirStyles) {
  Json::Value files = withSettings([](Json::Value& settings) {
    // Listed out of order on purpose, to see that the bar sorts them.
    settings["breakpoints"] = Json::arrayValue;
    for (int width : {9000, 50, 768}) settings["breakpoints"].append(width);
  });
  // Has blocks for 9000, 5000 and 50. So 768 is known from the settings alone and 5000 from this
  // text alone; joined and sorted, that gives 9000 5000 768 50.
  files[templates() + "/stylesheets/saved_style.css"] =
      "@media screen {\n#gf-menu {\nbackground-color:#101010;\n}}\n"
      "/* Begin max-width: 9000px */\n@media screen and (max-width: 9000px) {\n#gf-menu a.button {\ncolor:#900090;\n}}\n"
      "/* End max-width: 9000px */\n"
      "/* Begin max-width: 5000px */\n@media screen and (max-width: 5000px) {\n#gf-menu a.button {\ncolor:#500050;\n}}\n"
      "/* End max-width: 5000px */\n"
      "/* Begin max-width: 50px */\n@media screen and (max-width: 50px) {\n#gf-menu a.button {\ncolor:#050005;\n}}\n"
      "/* End max-width: 50px */\n";
  ASSERT_TRUE(page_->load(files));
  EXPECT_EQ("9000 5000 768 50", page_->run("GF.slider.listWidth()"))
      << "a width block the settings do not list stays a breakpoint";
  page_->receive(request(14215, "{\"type\":\"Save\"}\n"));
  const Json::Value backup = page_->callsOf("createFileBackup_")[0];
  EXPECT_EQ("9000 5000 768 50", backup["list_width"].asString());
  const std::string css = backup["string_save"].asString();
  const auto problems = gf::test::stylesheetProblems(css, {9000, 5000, 768, 50});
  EXPECT_TRUE(problems.empty()) << problems.front() << "\n" << css;
  // One colour from each of the four blocks that had a rule, the base among them, to show that
  // opening and saving lost none.
  for (const char* colour : {"#900090", "#500050", "#050005", "#101010"}) {
    EXPECT_NE(std::string::npos, css.find(colour)) << colour;
  }
}

// A theme and the template's defaults hold rules for the template's widths.
// Applied after the user removed one, they style only the widths the bar
// has: the removed one stays removed, and added again it starts empty.
TEST_F(EditorPage, ARemovedWidthStaysRemovedWhenAThemeOrTheDefaultsAreApplied) {
  // The same course is run for both ways of replacing the design, the theme and the template's own
  // defaults.
  struct Case {
    const char* name;
    const char* apply;
    const char* barColour;  // the base colour the applied styles bring
  };
  for (const Case& c : {Case{"theme", "GF.applyTheme('coral')", "#d9564a"},
                        Case{"defaults", "$('#gf-restore').click()", "#2b3a4a"}}) {
    SCOPED_TRACE(c.name);
    loadWithTemplate();
    // The user's own marks come first: the base colour #000001 and a padding of 7px at 768. Then
    // the width is removed and the design applied. Each of these is a step of its own in the undo
    // list, which the end of the loop relies on.
    page_->run("GF.showPanel('design'); $('#gf-bar-color').val('#000001').trigger('change');"
               "GF.slider.select('768');"
               "$('#gf-prop-menu-padding').val('7px').trigger('change');"
               "GF.slider.removeBreakPoint_(768); " + std::string(c.apply) + "; ''");
    EXPECT_EQ(c.barColour, page_->run("GF.styles.get('default', '#gf-menu', 'background-color')"));
    EXPECT_EQ("column", page_->run("GF.styles.get('480', '#gf-menu', 'flex-direction')"))
        << "a width the bar has takes the applied rules";
    EXPECT_EQ("480", page_->run("GF.slider.listWidth()"));
    // Looks at the rule store itself and not only at the bar, since rules left behind for a lost
    // width would come back as soon as that width is added again.
    EXPECT_EQ("", page_->run("Object.keys(GF.styles.blocks).filter(function (n) { return n !== 'default' && n !== '480'; }).join(' ')"))
        << "no rules are kept for a width the bar lacks";

    ASSERT_EQ("true", page_->run("String(GF.slider.addBreakPoint('768'))"));
    EXPECT_EQ("", page_->run("GF.styles.flatCss('768')")) << "a width added again starts empty";
    page_->receive(request(14215, "{\"type\":\"Save\"}\n"));
    const Json::Value backup = page_->callsOf("createFileBackup_")[0];
    const std::string css = backup["string_save"].asString();
    EXPECT_TRUE(gf::test::stylesheetProblems(css, {768, 480}).empty()) << css;
    EXPECT_EQ(std::string::npos, css.find("padding:10px 14px")) << css;
    // 7px was the user's value at 768 before the removal. It must not be found in the save,
    // although the width 768 is back in the bar.
    EXPECT_EQ(std::string::npos, css.find("7px")) << css;

    // Each step takes back whole: undoing the add, the apply and the removal
    // brings back the width with the user's own rules.
    page_->run("GF.menu.undo(); GF.menu.undo(); GF.menu.undo(); ''");
    // Three undos for three steps: the added width, the applied design and the removal. The 7px
    // padding is back because the removal kept the block's rules for its undo.
    EXPECT_EQ("768 480", page_->run("GF.slider.listWidth()"));
    EXPECT_EQ("7px", page_->run("GF.styles.get('768', '#gf-menu', 'padding')"));
    EXPECT_EQ("#000001", page_->run("GF.styles.get('default', '#gf-menu', 'background-color')"));
  }
}

// A page state kept by an earlier build may hold rules of a width its bar had
// lost; they were never shown or saved, and they stay out.
TEST_F(EditorPage, RecoveredStateKeepsOnlyTheRulesOfItsWidths) {
  Json::Value files = withTemplate(baseFiles(), "horizontal");
  // The state has rules for 768 and 480, but its list of widths names only 480. The three colours
  // differ, so each block can be followed.
  files[working_ + "/editor/users/gf-unsaved.json"] =
      "{\"version\":1,\"orientation\":\"horizontal\",\"settings\":{\"menu\":[{\"id\":1,\"label\":\"Kept\","
      "\"href\":\"kept.html\",\"icon\":\"\"}],\"next_id\":2},\"styles\":{\"blocks\":{"
      "\"default\":[{\"sel\":\"#gf-menu\",\"decls\":[[\"color\",\"#111111\"]]}],"
      "\"768\":[{\"sel\":\"#gf-menu\",\"decls\":[[\"color\",\"#222222\"]]}],"
      "\"480\":[{\"sel\":\"#gf-menu\",\"decls\":[[\"color\",\"#333333\"]]}]},\"widths\":[480]}}";
  ASSERT_TRUE(page_->load(files));
  // The load alone does not bring the state back; it is applied only by recover(), which answers
  // true when there was something to take.
  ASSERT_EQ("true", page_->run("String(GF.recover())"));
  EXPECT_EQ("480", page_->run("GF.slider.listWidth()"));
  EXPECT_EQ("#111111", page_->run("GF.styles.get('default', '#gf-menu', 'color')"));
  EXPECT_EQ("#333333", page_->run("GF.styles.get('480', '#gf-menu', 'color')"));
  // Adding 768 is the actual test: if the rules with #222222 had been kept out of sight, they
  // would show up now.
  ASSERT_EQ("true", page_->run("String(GF.slider.addBreakPoint('768'))"));
  EXPECT_EQ("", page_->run("GF.styles.flatCss('768')"));
}

// The old saved_style.css has to go before the snapshot is taken, or a colour the user has cleared
// would come back from it. The test fixes the order settings, removal, snapshot.
TEST_F(EditorPage, SaveDropsTheOldSavedStylesRightBeforeTheSnapshot) {
  Json::Value files = withTemplate(baseFiles(), "horizontal");
  files[templates() + "/stylesheets/saved_style.css"] =
      "@media screen {\n#gf-menu {\nbackground-color:#101010;\n}}\n";
  ASSERT_TRUE(page_->load(files));
  // An empty value takes the declaration away, and with it the colour that came from the saved
  // file.
  page_->run("$('#gf-bar-color').val('').trigger('change'); ''");
  page_->receive(request(14215, "{\"type\":\"Save\"}\n"));
  const Json::Value calls = page_->calls();
  Json::ArrayIndex snapshot = 0;
  for (Json::ArrayIndex i = 0; i < calls.size(); ++i) {
    if (calls[i]["name"] == "createFileBackup_") snapshot = i;
  }
  // The index is unsigned, so the two entries before the snapshot are read only after it is
  // certain that they exist; 0 - 1 would give a huge index.
  ASSERT_GE(snapshot, 2U);
  const Json::Value before = calls[snapshot - 1];
  EXPECT_EQ("messageDispatch_", before["name"].asString());
  EXPECT_EQ(11000, before["arg"]["controller"].asInt());
  EXPECT_EQ(11123, before["arg"]["method"].asInt());
  EXPECT_EQ("createJsonBackup_", calls[snapshot - 2]["name"].asString());
  EXPECT_FALSE(page_->files().isMember(templates() + "/stylesheets/saved_style.css"));
  EXPECT_EQ(std::string::npos, calls[snapshot]["arg"]["string_save"].asString().find("#101010"))
      << "the cleared colour stays cleared";
}

// A paste of several links goes in behind the selected item and counts as a single step to undo.
TEST_F(EditorPage, PasteInsertsEveryItemAsOneStep) {
  loadWithTemplate();
  // Home is selected, so A, B and C must land between Home and About, in the order of the markup.
  page_->run("GF.menu.selected = GF.menu.items[0].id; GF.render(); ''");
  const std::string pasted =
      "<a class=\"button\" href=\"a.html\">A</a><a class=\"button\" href=\"b.html\">B</a>"
      "<a class=\"button\" href=\"c.html\">C</a>";
  const std::string answer = page_->receive(request(14205, pasted))["response"].asString();
  EXPECT_NE(std::string::npos, answer.find(">A</a>"));
  EXPECT_NE(std::string::npos, answer.find(">C</a>"));
  // Reads the texts from the preview and not from the model, so the check covers the redrawn menu
  // too.
  auto labels = [this] {
    return page_->run("$('#gf-menu-host a.button').map(function(){return this.textContent}).get().join('|')");
  };
  EXPECT_EQ("Home|A|B|C|About|Services|Contact", labels());
  page_->receive(request(14206));
  EXPECT_EQ("Home|About|Services|Contact", labels()) << "one undo takes the whole paste back";
}

// The same two requests, 14206 and 14207, work on the field's typing while a text field has the
// focus and on the menu's steps otherwise.
TEST_F(EditorPage, UndoAndRedoBelongToAFocusedTextField) {
  loadWithTemplate();
  page_->run("GF.menu.selected = GF.menu.items[0].id; GF.render();"
             "$('#gf-palette button:contains(Blog)').click(); ''");
  // The text goes in by an edit command and not by setting the value, because only then does the
  // browser have an entry of its own to undo in the field.
  page_->run("var f = document.getElementById('gf-item-label'); f.focus(); f.select();"
             "document.execCommand('insertText', false, 'Weblog'); ''");
  ASSERT_EQ("Weblog", page_->run("document.getElementById('gf-item-label').value"));
  EXPECT_EQ(Json::Value(true), page_->receive(request(14206))["response"]);
  EXPECT_EQ("Blog", page_->run("document.getElementById('gf-item-label').value"));
  // The model has a step it could undo as well, the added Blog item. That the count stays at 5
  // shows that the request did not reach it.
  EXPECT_EQ("5", page_->run("String(GF.menu.items.length)")) << "the model keeps the added item";
  EXPECT_EQ(Json::Value(true), page_->receive(request(14207))["response"]);
  EXPECT_EQ("Weblog", page_->run("document.getElementById('gf-item-label').value"));
  page_->run("document.activeElement.blur(); ''");  // the field's change reaches the model
  // Leaving the field made the typed text a step of the model. So now there are two steps: the
  // first undo brings the text Blog back and the second takes the item away, down to 4.
  EXPECT_EQ("Weblog", page_->run("GF.menu.selectedItem().label"));
  page_->receive(request(14206));
  EXPECT_EQ("Blog", page_->run("GF.menu.selectedItem().label")) << "without focus undo is the model's";
  page_->receive(request(14206));
  EXPECT_EQ("4", page_->run("String(GF.menu.items.length)"));
}

// The model as undo must bring it back, and whether the preview's menu
// shows exactly the model's items in its order.
const char* const kModelState =
    "JSON.stringify({items: GF.menu.items, nextId: GF.menu.nextId, styles: GF.styles.state()})";
// Compares the preview's links with the model one by one, by class, text, cleaned address and
// whether there is an icon, and checks that exactly the selected item is marked. The result is a
// list of what differs, such as "3 links, item 1", and an empty text when all fits, so a failure
// names its reason.
const char* const kPreviewMismatch =
    "(function () { var links = $('#gf-menu-host nav a.button').get(), out = [];"
    "  if (links.length !== GF.menu.items.length) out.push(links.length + ' links');"
    "  GF.menu.items.forEach(function (item, i) { var a = links[i];"
    "    if (!a || !a.classList.contains('gf-item-' + item.id) || a.textContent !== item.label ||"
    "        a.getAttribute('href') !== GF.menu.cleanHref(item.href) || !!a.querySelector('.gf-icon') !== !!item.icon)"
    "      out.push('item ' + i); });"
    "  var marked = $('#gf-menu-host a.gf-selected').get();"
    "  var want = GF.menu.selectedItem() ? 1 : 0;"
    "  if (marked.length !== want) out.push(marked.length + ' marked');"
    "  return out.join(', '); })()";

// Each edit is judged by the complete state of the model before and after it, so an undo that
// forgets one part, an id counter or a rule for example, is found without a check of its own.
TEST_F(EditorPage, EveryKindOfEditUndoesAndRedoesExactly) {
  struct Case {
    const char* name;
    const char* setup;  // not part of the step undone
    const char* edit;
  };
  // Where an edit needs something to work on, the setup makes it first: an icon to take away, or
  // rules that have to vanish and return together with their item.
  static const Case cases[] = {
      {"palette add", "", "$('#gf-palette button').first().click()"},
      {"remove", "", "$('#gf-item-remove').click()"},
      {"remove with its own rules", "GF.setStyle('item', 'color', '#abcdef'); GF.setItemIcon('images/backgrounds/dusk.jpg')",
       "$('#gf-item-remove').click()"},
      {"move on", "", "$('#gf-item-right').click()"},
      {"move first to last", "", "GF.menu.moveTo(GF.menu.items[0].id, 3)"},
      {"text", "", "$('#gf-item-label').val('Team = us').trigger('change')"},
      {"link", "", "$('#gf-item-href').val('team.html').trigger('change')"},
      {"icon", "", "GF.setItemIcon('images/backgrounds/dusk.jpg')"},
      {"no icon", "GF.setItemIcon('images/backgrounds/dusk.jpg')", "$('#gf-item-noicon').click()"},
      {"style value", "", "$('#gf-bar-color').val('#123456').trigger('change')"},
      {"item colour at a width", "GF.slider.select('480')", "GF.setStyle('item', 'background-color', '#00ff00')"},
      {"breakpoint added", "", "GF.slider.addBreakPoint('600')"},
      {"breakpoint removed", "GF.setStyle('menu', 'padding', '3px')", "GF.slider.removeBreakPoint_(768)"},
      {"theme", "GF.setStyle('item', 'color', '#abcdef')", "GF.applyTheme('coral')"},
      {"paste of three",
       "", "messageReceiver(JSON.stringify({method: 14205, params: '<a class=\"button\" href=\"a.html\">A</a>"
           "<a class=\"button\" href=\"b.html\">B</a><a class=\"button\" href=\"c.html\">C</a>'}))"},
  };
  // The page is loaded anew for each case, so no step of an earlier case is left for the undo to
  // hit.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    loadWithTemplate();
    page_->run("GF.menu.selected = GF.menu.items[1].id; GF.render(); " + std::string(c.setup) + "; ''");
    // Taken after the setup, which may itself have made steps. One undo must come back to exactly
    // this point and not further.
    const std::string before = page_->run(kModelState);
    page_->run(std::string(c.edit) + "; ''");
    const std::string after = page_->run(kModelState);
    // An edit without effect would let the undo and redo checks pass for nothing, so the case ends
    // here.
    ASSERT_NE(before, after) << "the edit changed nothing";
    EXPECT_EQ("", page_->run(kPreviewMismatch)) << "after the edit";

    EXPECT_EQ(Json::Value(true), page_->receive(request(14206))["response"]);
    EXPECT_EQ(before, page_->run(kModelState)) << "undo";
    EXPECT_EQ("", page_->run(kPreviewMismatch)) << "after undo";
    EXPECT_EQ(Json::Value(true), page_->receive(request(14207))["response"]);
    EXPECT_EQ(after, page_->run(kModelState)) << "redo";
    EXPECT_EQ("", page_->run(kPreviewMismatch)) << "after redo";
    // Undo and redo must not make the page look saved: after the redo the edit is in place and
    // still has to be offered for saving.
    EXPECT_EQ(Json::Value(true), page_->receive(request(14212))["response"]) << "a change to save";
  }
}

TEST_F(EditorPage, UndoKeepsTheLastFiftyStepsAndANewEditDropsRedo) {
  loadWithTemplate();
  // Makes 55 real changes, L1 to L55, and then sets L55 once more, which changes nothing and must
  // not use up a step.
  page_->run("GF.menu.selected = GF.menu.items[0].id; GF.render();"
             "for (var i = 1; i <= 55; i++) GF.menu.updateItem(GF.menu.selected, {label: 'L' + i});"
             "GF.menu.updateItem(GF.menu.selected, {label: 'L55'}); ''");
  // Undoes until the page says that there is nothing more. The limit of 60 keeps the loop finite
  // if the page should never say so.
  int undone = 0;
  while (undone < 60 && page_->receive(request(14206))["response"].asBool()) ++undone;
  EXPECT_EQ(50, undone) << "an edit that changes nothing is no step";
  // 50 steps back from L55 is L5. The five oldest steps have been dropped, so the text the item
  // had at the start cannot be reached any more.
  EXPECT_EQ("L5", page_->run("GF.menu.items[0].label"));
  EXPECT_EQ("", page_->run(kPreviewMismatch));

  page_->receive(request(14207));
  page_->receive(request(14207));
  // Two redos lead from L5 over L6 to L7. The steps from L8 on are still waiting when the move
  // below is made, and that move must throw them away.
  EXPECT_EQ("L7", page_->run("GF.menu.items[0].label"));
  page_->run("GF.menu.moveItem(GF.menu.selected, 1); ''");
  EXPECT_EQ(Json::Value(false), page_->receive(request(14207))["response"]) << "a new edit drops what was undone";
  page_->receive(request(14206));
  EXPECT_EQ("L7", page_->run("GF.menu.items[0].label"));
  EXPECT_EQ("", page_->run(kPreviewMismatch));
}

// Runs once with an edit before the switch and once without, because the switch alone has to count
// as a change too.
TEST_F(EditorPage, ChangesSurviveTheOrientationReload) {
  for (const bool edited : {true, false}) {
    loadWithTemplate();
    if (edited) page_->run("$('#gf-palette button:contains(Blog)').click(); ''");
    page_->run("$('#gf-switch-orientation').click(); ''");
    // Plays the application's part: the old template's files go, the vertical ones come, and the
    // page's own request file stays.
    ASSERT_TRUE(page_->load(withTemplate(withoutTemplate(page_->files()), "vertical")));
    EXPECT_EQ(Json::Value(true), page_->receive(request(14212, "{\"type\":\"\"}\n"))["response"])
        << "the switch itself is a change; edited " << edited;
    EXPECT_EQ(1U, page_->callsOf("disableAction_").size()) << "Save is offered again after the reload";
  }
}

// The same rule is tried on three ways in: settings read at load, pasted markup and the link
// field. What is not a web, mail, relative or fragment address becomes "#".
TEST_F(EditorPage, LinksKeepOnlyWebMailRelativeAndFragmentAddresses) {
  struct Case {
    const char* given;
    const char* kept;
  };
  const Case cases[] = {
      {"http://example.com/a?b=c", "http://example.com/a?b=c"},
      {"HTTPS://example.com/", "HTTPS://example.com/"},
      {"mailto:me@example.com", "mailto:me@example.com"},
      {"page.html", "page.html"},
      {"../up/page.html?x=a:b", "../up/page.html?x=a:b"},
      {"/root.html", "/root.html"},
      {"#top", "#top"},
      {"", "#"},
      {"javascript:alert(1)", "#"},
      {" JaVaScRiPt:alert(1)", "#"},
      {"java\tscript:alert(1)", "#"},
      {"java\nscript:alert(1)", "#"},
      {"data:text/html,<b>x</b>", "#"},
      {"vbscript:x", "#"},
      {"file:///etc/passwd", "#"},
  };
  // Reopened settings, pasted markup and the link field all go through the same rule.
  ASSERT_TRUE(page_->load(withSettings([&cases](Json::Value& settings) {
    // All the cases go into one menu, one item each with the same text, so a single load tests the
    // lot.
    settings["menu"] = Json::arrayValue;
    for (const Case& c : cases) {
      Json::Value item;
      item["label"] = "L";
      item["href"] = c.given;
      settings["menu"].append(item);
    }
  })));
  const std::string hrefs =
      "$('#gf-menu-host a.button').map(function(){return this.getAttribute('href')}).get().join('\\n')";
  // Built in the order of the cases and joined by newlines, just as the script joins the links, so
  // one comparison covers them all and a failure shows which line differs.
  std::string expected;
  for (const Case& c : cases) expected += std::string(expected.empty() ? "" : "\n") + c.kept;
  EXPECT_EQ(expected, page_->run(hrefs));

  for (const Case& c : cases) {
    // The menu is emptied before each paste, so the script then returns the address of the one
    // pasted link and nothing else.
    page_->run("GF.menu.setItems([]); GF.menu.selected = 0; GF.render(); ''");
    // The address is put into an attribute in double quotes, so a quote in it has to be written as
    // an entity or it would end the attribute. The search goes on behind the "&" just written.
    std::string attribute = c.given;
    for (auto at = attribute.find('"'); at != std::string::npos; at = attribute.find('"', at + 1)) {
      attribute.replace(at, 1, "&quot;");
    }
    page_->receive(request(14205, "<a class=\"button\" href=\"" + attribute + "\">P</a>"));
    EXPECT_EQ(c.kept, page_->run(hrefs)) << "pasted " << c.given;
    // The pasted item is now used again for the typed address: the field is filled and its change
    // event sent, as leaving it by hand would do.
    page_->run("var f = $('#gf-item-href'); f.val(" + Json::valueToQuotedString(c.given) + ").trigger('change'); ''");
    EXPECT_EQ(c.kept, page_->run(hrefs)) << "typed " << c.given;
  }
}

TEST_F(EditorPage, EqualsSignsInMenuTextSurviveThePagesCleanUp) {
  loadWithTemplate();
  // The text holds both patterns that are looked for below, an equals sign between spaces and a
  // quoted one followed by two quotes. It must come out in a form without either, with the equals
  // sign as the entity &#61;, as the reopening test further down shows.
  page_->run("GF.menu.updateItem(GF.menu.items[0].id, {label: 'a = b \"=\"\"'}); ''");
  const std::string markup = page_->receive(request(14216))["response"].asString();
  EXPECT_EQ(std::string::npos, markup.find(" = ")) << markup;
  EXPECT_EQ(std::string::npos, markup.find("\"=\"\"")) << markup;
  // The encoding belongs to the export only; in the preview the text reads as it was typed.
  EXPECT_EQ("a = b \"=\"\"", page_->run("$('#gf-menu-host a.button').first().text()"));
}

// Two pictures of the same name lie in different upload folders. Since used pictures end up side
// by side in one folder under their bare names, the second one has to be refused.
TEST_F(EditorPage, UploadedImageNamesAreEncodedInAddressesAndListedDecoded) {
  Json::Value files = withTemplate(baseFiles(), "horizontal");
  files[templates() + "/images/uploads/icons/a(2) b.png"] = "";
  files[templates() + "/images/uploads/backgrounds/a(2) b.png"] = "";
  files[templates() + "/images/uploads/backgrounds/sky's.jpg"] = "";
  ASSERT_TRUE(page_->load(files));
  page_->run("GF.menu.selected = GF.menu.items[0].id; GF.render(); ''");
  // The answer to a finished upload. Its "type" is itself a JSON text, the same one the page
  // passed when it asked for the file, hence the doubled escaping.
  page_->receive(request(14210, "{\"type\":\"{\\\"type\\\":\\\"icons\\\"}\",\"path\":"
                                "\"users/templates/images/uploads/icons/a(2) b.png\"}"));
  const std::string live = page_->run("document.getElementById('gf-live').textContent");
  // In the address the parentheses are %28 and %29 and the space is %20; a plain ")" would end the
  // url( early. The export list below has the name as it is on disk.
  EXPECT_NE(std::string::npos, live.find("/editor/users/templates/images/a%282%29%20b.png)")) << live;
  EXPECT_EQ("a(2) b.png**", page_->receive(request(14220))["list_images"].asString());

  // The icon's file would be replaced by a background of the same name.
  page_->run("GF.slider.select('default'); ''");
  EXPECT_EQ("false", page_->run("String(GF.setBackground('users/templates/images/uploads/backgrounds/a(2) b.png'))"));
  // The one copy is the icon's. The refused background must not have caused a second, which would
  // have overwritten the icon's file.
  EXPECT_EQ(1U, page_->callsOf("setBackgroundImage_").size());
  EXPECT_NE(std::string::npos,
            page_->run("document.getElementById('gf-alert').textContent").find("a(2) b.png"));
  EXPECT_EQ("true", page_->run("String(GF.setBackground('users/templates/images/uploads/backgrounds/sky\\'s.jpg'))"));
  // Both pictures are in use now, and both names are listed in decoded form, the apostrophe
  // included.
  EXPECT_EQ("sky's.jpg**a(2) b.png**", page_->receive(request(14220))["list_images"].asString());
  // And the other way round.
  page_->run("GF.menu.selected = GF.menu.items[1].id; GF.render(); ''");
  EXPECT_EQ("false", page_->run("String(GF.setItemIcon('users/templates/images/uploads/backgrounds/sky\\'s.jpg'))"));
}

// A background's address names the picture whatever the working folder's
// path holds: "#" would start a fragment, "?" a query, "%41" read as "A".
TEST_F(EditorPage, BackgroundsShowWhateverTheWorkingFolderIsCalled) {
  for (const char* folder : {"my#home", "what?", "100%41", "Mein Ordner \u00fc"}) {
    SCOPED_TRACE(std::string("working folder \"") + folder + "\"");
    // Replaces the folder and the page that SetUp made, so working_ and templates() mean the new
    // folder from here on, and the template is loaded for it.
    startIn(folder);
    loadWithTemplate();
    // The application copies the picture into the template's images.
    fs::create_directories(templates() + "/images");
    // The harness records the page's wish to have the picture copied; for this test the file must
    // really be there, because the browser is going to load it. The folder is new each time, so
    // the target does not exist yet.
    fs::copy_file(fs::path(working_) / "editor/images/backgrounds/dusk.jpg", templates() + "/images/dusk.jpg");
    ASSERT_EQ("true", page_->run("String(GF.setBackground('images/backgrounds/dusk.jpg'))"));

    const std::string address = page_->run("GF.styles.get('default', '#gf-menu', 'background-image')");
    EXPECT_EQ(0U, address.find("url(file://")) << address;
    EXPECT_NE(std::string::npos, page_->run("document.getElementById('gf-live').textContent").find(address));
    // Loads the very address that went into the stylesheet. slice(4, -1) cuts off "url(" in front,
    // 4 characters, and the ")" at the end. Either handler sets the variable, so the wait below
    // ends for a missing picture as well.
    page_->run("(function () {"
               "  var picture = new Image();"
               "  picture.onload = function () { window.__picture = 'shown ' + picture.naturalWidth; };"
               "  picture.onerror = function () { window.__picture = 'not found'; };"
               "  picture.src = " + Json::valueToQuotedString(address.c_str()) + ".slice(4, -1);"
               "  return '';"
               "})()");
    ASSERT_TRUE(page_->waitFor("window.__picture !== undefined"));
    // 320 is the picture's own width, so the check tells a decoded picture from a mere answer
    // without an error.
    EXPECT_EQ("shown 320", page_->run("window.__picture")) << address;
  }
}

TEST_F(EditorPage, IconsShowWhileEditing) {
  Json::Value files = withTemplate(baseFiles(), "horizontal");
  files[working_ + "/editor/users/templates/images/uploads/icons/home.png"] = "";
  ASSERT_TRUE(page_->load(files));
  page_->run("GF.menu.selected = GF.menu.items[0].id; GF.render(); ''");
  ASSERT_EQ("true", page_->run("String(GF.setItemIcon('users/templates/images/uploads/icons/home.png'))"));
  // Measures the icon as the browser lays it out. A rule that is in the stylesheet but leaves the
  // element with no size would not show the user anything.
  const Json::Value box = page_->value(
      "(function(){var i=document.querySelector('#gf-menu-host .gf-icon'); var r=i.getBoundingClientRect();"
      "return {w:r.width,h:r.height,bg:getComputedStyle(i).backgroundImage};})()");
  EXPECT_EQ(16, box["w"].asInt());
  EXPECT_EQ(16, box["h"].asInt());
  EXPECT_NE(std::string::npos, box["bg"].asString().find("home.png"));
}

// Plants script in each text the page reads from outside: labels, addresses, icons and the theme
// name in the settings, a snippet file, and pasted markup. Each place sets window.__pwned to a
// number of its own, and the variable must stay undefined after the links have been hovered and
// clicked.
TEST_F(EditorPage, HostileMarkupAndSettingsRunNothing) {
  const char* evil = "<img src=x onerror=\"window.__pwned=1;nativeApp.alert_('x')\">"
                     "<script>window.__pwned=2</script>";
  Json::Value files = withSettings([evil](Json::Value& settings) {
    settings["menu"] = Json::arrayValue;
    Json::Value item;
    item["label"] = evil;
    item["href"] = "\" onmouseover=\"window.__pwned=4";
    item["icon"] = "\"><img src=x onerror=window.__pwned=5>";
    settings["menu"].append(item);
    settings["theme"] = "</style><img src=x onerror=window.__pwned=6>";
  });
  // This snippet exists only in the map given to the page; nothing is written to the share folder.
  files[gf::test::shareDir().string() + "/draggable_snippets/evil.html"] =
      std::string("<a class=\"button\" title=\"Evil") + evil + "\" href=\"javascript:window.__pwned=3\">E" +
      evil + "</a>";
  ASSERT_TRUE(page_->load(files));
  page_->receive(request(14205, std::string("<a class=\"button\" href=\"#\" onclick=\"window.__pwned=7\">P") + evil +
                                    "</a><script>window.__pwned=8</script>"));
  // Remembered before the clicks, to show afterwards that no link, not even one with a script
  // address, took the page elsewhere.
  const std::string editor = page_->run("location.href");
  // Each click renders the menu again, so every link is looked up afresh.
  page_->run("$('#gf-palette button').each(function(){ $(this).click(); });"
             "for (var i = 0; i < $('#gf-menu-host a.button').length; i++) {"
             "  var a = $('#gf-menu-host a.button')[i]; a.dispatchEvent(new MouseEvent('mouseover', {bubbles:true}));"
             "  $('#gf-menu-host a.button')[i].click(); } ''");
  // A broken image reports its error later and not while it is inserted, so the checks wait 300 ms
  // for handlers that might still run.
  page_->run("setTimeout(function () { window.__settled = true; }, 300); ''");
  page_->waitFor("window.__settled === true");  // image errors would have fired by now
  EXPECT_EQ("undefined", page_->run("typeof window.__pwned"));
  EXPECT_EQ(editor, page_->run("location.href")) << "no link leaves the editor";
  EXPECT_EQ(0U, page_->callsOf("alert_").size());
  // Complements the check of the variable: the markup must not have become elements at all,
  // neither in the preview nor in the palette.
  EXPECT_EQ("0", page_->run("String(document.querySelectorAll('#gf-menu-host img, #gf-menu-host script, "
                            "#gf-palette img, #gf-palette script').length)"));

  // Values that would break out of a declaration, a rule or a comment stay inside it.
  page_->run("GF.slider.select('default'); ''");
  // Each value holds something with a meaning of its own in a stylesheet or in the page around it:
  // the end of a rule, the start or end of a comment, an open quote, a backslash, a closing style
  // tag, or the "$$" that ends list entries.
  for (const char* value : {"red;} body{display:none", "/* x", "red*/", "red}", "url(x);color:red", "</style><b>",
                            "red\\", "'Open Sans", "a$$b"}) {
    page_->run("$('#gf-bar-color').val(" + Json::valueToQuotedString(value) + ").trigger('change'); ''");
    page_->receive(request(14215, "{\"type\":\"Save\"}\n"));
    // The saves of the earlier values are in this list too, so the newest, the last one, is
    // examined.
    const Json::Value saves = page_->callsOf("createFileBackup_");
    ASSERT_FALSE(saves.empty()) << page_->run("String(GF.lastError)");
    const std::string css = saves[saves.size() - 1]["string_save"].asString();
    const auto problems = gf::test::stylesheetProblems(css, {768, 480});
    EXPECT_TRUE(problems.empty()) << value << ": " << problems.front() << "\n" << css;
    std::size_t comments = 0;
    for (auto at = css.find("/*"); at != std::string::npos; at = css.find("/*", at + 1)) ++comments;
    // Two widths with a Begin and an End comment each make 4. One more would mean that the value
    // opened a comment, one fewer that it swallowed one.
    EXPECT_EQ(4U, comments) << value << " opens no comment\n" << css;
    EXPECT_EQ(std::string::npos, css.find('<')) << value;
    EXPECT_EQ(std::string::npos, css.find('\\')) << value;
    const std::string html = page_->receive(request(14201))["html"].asString();
    // The page's one style element is closed once. A second closing tag would mean that the value
    // had ended the styles and that the rest was read as markup.
    EXPECT_EQ(1, countOf(html, "</style>")) << value;
  }
}

// Goes through the stylesheets that come with a template and looks for a control in the Design
// panel for each pair of selector and property. A design that uses a property without a control,
// or a selector outside the three listed, is reported by file, selector and property.
TEST_F(EditorPage, EveryPropertyOfTheShippedDesignsHasAControl) {
  for (const char* orientation : {"horizontal", "vertical"}) {
    ASSERT_TRUE(page_->load(withTemplate(baseFiles(), orientation)));
    // Pictures come from the thumbnails and the family from the web font field.
    const std::string missing = page_->run(
        "(function(){ var parts = {'#gf-menu':'menu','#gf-menu a.button':'button','#gf-menu a.button:hover':'hover'};"
        "var out = []; Object.keys(__gfFs).filter(function(p){ return /(style|theme)\\.css$/.test(p) &&"
        "  p.indexOf('/users/templates/') > 0; }).forEach(function(p){"
        "  var blocks = GF.styles.parse(__gfFs[p]);"
        "  Object.keys(blocks).forEach(function(b){ blocks[b].forEach(function(rule){"
        "    rule.decls.forEach(function(d){"
        "      if (d[0] === 'background-image' || d[0] === 'font-family') return;"
        "      var part = parts[rule.sel];"
        "      if (!part || !$('.gf-prop[data-part=' + part + '][data-property=' + d[0] + ']').length)"
        "        out.push(p.slice(p.lastIndexOf('templates/')) + ' ' + rule.sel + ' ' + d[0]); }); }); }); });"
        "return out.join('\\n'); })()");
    EXPECT_EQ("", missing) << orientation;
    // Guards the check above: if the pattern for the file names matched nothing, there would be no
    // missing control to report either, and the test would pass without having looked.
    EXPECT_EQ("4", page_->run("String(Object.keys(__gfFs).filter(function(p){ return /(style|theme)\\.css$/.test(p) &&"
                              "  p.indexOf('/users/templates/') > 0; }).length)"))
        << "the template's style.css and three themes were looked at";
  }
}

TEST_F(EditorPage, EachControlSetsAndClearsItsPropertyAtTheChosenBreakpoint) {
  loadWithTemplate();
  // An item has to be selected, or the controls for a single button would have no rule to write
  // to. The width 480 is chosen so that a value landing in the base block by mistake can be told.
  page_->run("GF.menu.selected = GF.menu.items[1].id; GF.slider.select('480'); ''");
  // Every control: a value goes into the 480 block only; emptying it removes the declaration.
  const std::string wrong = page_->run(
      "(function(){ var out = []; $('.gf-prop').each(function(){"
      "  var f = $(this), part = f.attr('data-part'), prop = f.attr('data-property');"
      "  var value = this.tagName === 'SELECT' ? $(this).find('option').last().val() : f.attr('placeholder');"
      "  var before = JSON.stringify(GF.styles.blocks['default']);"
      "  $('#' + this.id).val(value).trigger('change');"
      "  var sel = {menu:'#gf-menu', button:'#gf-menu a.button', hover:'#gf-menu a.button:hover',"
      "    item:'#gf-menu a.button.gf-item-' + GF.menu.selected,"
      "    itemHover:'#gf-menu a.button.gf-item-' + GF.menu.selected + ':hover'}[part];"
      "  if (GF.styles.get('480', sel, prop) !== value) out.push(this.id + ' not set');"
      "  if (GF.styles.flatCss('480').indexOf(prop + ':' + value) < 0) out.push(this.id + ' not in the css');"
      "  if (JSON.stringify(GF.styles.blocks['default']) !== before) out.push(this.id + ' changed the base');"
      "  if ($('#' + this.id).val() !== value) out.push(this.id + ' does not show the value');"
      "  $('#' + this.id).val('').trigger('change');"
      "  if (GF.styles.get('480', sel, prop) !== '') out.push(this.id + ' not cleared'); });"
      "return out.join('\\n'); })()");
  // The script takes a select's last option or a field's own placeholder as the value, so a new
  // control is covered without a change here. After each change the control is looked up again by
  // its id, so what is read is the one then in the page.
  EXPECT_EQ("", wrong);
  // At least 21 controls must be there; without any, the loop above would have found nothing
  // wrong.
  EXPECT_LT(20, std::stoi(page_->run("String($('.gf-prop').length)")));
}

TEST_F(EditorPage, ItemColoursAndBackgroundsBelongToOneItem) {
  Json::Value files = withTemplate(baseFiles(), "horizontal");
  files[templates() + "/images/uploads/backgrounds/tile.png"] = "";
  ASSERT_TRUE(page_->load(files));
  page_->run("GF.menu.selected = GF.menu.items[1].id; GF.render(); ''");
  // The background goes where the target list points, so "item" is chosen before the picture is
  // set. Otherwise it would have gone to the bar.
  page_->run("$('#gf-prop-item-color').val('#ff0000').trigger('change');"
             "$('#gf-prop-item-background-color').val('#00ff00').trigger('change');"
             "$('#gf-bg-target').val('item'); GF.setBackground('users/templates/images/uploads/backgrounds/tile.png'); ''");
  // Reads the colours the browser really applies, so a rule for the single item that lost to the
  // general button rule would be noticed.
  const Json::Value colours = page_->value(
      "$('#gf-menu-host a.button').map(function(){ var s = getComputedStyle(this);"
      "  return s.color + '/' + s.backgroundColor; }).get()");
  ASSERT_EQ(4U, colours.size());
  EXPECT_EQ("rgb(255, 0, 0)/rgb(0, 255, 0)", colours[1].asString());
  EXPECT_EQ(std::string::npos, colours[0].asString().find("rgb(255, 0, 0)"));
  EXPECT_NE(std::string::npos, page_->run("GF.styles.get('default', '#gf-menu a.button.gf-item-' + GF.menu.selected,"
                                          "'background-image')").find("tile.png"));
  // The bar itself must have no picture from this; the target decided.
  EXPECT_EQ("", page_->run("GF.styles.get('default', '#gf-menu', 'background-image')"));
  EXPECT_EQ("tile.png**", page_->receive(request(14220))["list_images"].asString());

  // "No icon" takes the icon only.
  page_->run("GF.setItemIcon('images/backgrounds/dusk.jpg'); $('#gf-item-noicon').click(); ''");
  EXPECT_EQ("#ff0000", page_->run("GF.styles.get('default', '#gf-menu a.button.gf-item-' + GF.menu.selected, 'color')"));
  // Only the icon had a rule with this selector, so once it is gone no ".gf-icon" may be left in
  // the stylesheet.
  EXPECT_EQ(std::string::npos, page_->run("GF.styles.stringSave()").find(".gf-icon"));

  // A theme keeps item rules; removing the item takes them along.
  page_->run("GF.applyTheme('aqua'); ''");
  EXPECT_EQ("#ff0000", page_->run("GF.styles.get('default', '#gf-menu a.button.gf-item-' + GF.menu.selected, 'color')"));
  page_->run("$('#gf-item-remove').click(); ''");
  // A rule left behind would sit in each save for an item that no longer exists.
  EXPECT_EQ(std::string::npos, page_->run("GF.styles.stringSave()").find("gf-item-"));
}

// Bad input is refused, or kept in a cleaned form, with a word right under
// its field: nothing is changed silently.
TEST_F(EditorPage, BadInputIsRefusedOrExplainedUnderItsField) {
  // Goes through three kinds of input, texts and links that are kept in a cleaned form, style
  // values that are refused, and an uploaded file that is no picture, and expects a note at the
  // right field each time.
  loadWithTemplate();
  page_->run("GF.menu.selected = GF.menu.items[1].id; GF.render(); GF.showPanel('elements'); ''");
  // The note of a field: its text, whether it is an error, and whether it
  // sits right under the field, tied to it for a screen reader.
  const auto note = [this](const std::string& id) {
    // Gives null when the field has no note. "under" wants the note to start within 24 px below
    // the field and to have a height, so a note in a hidden panel does not count. "tied" is the
    // aria-describedby link by which a screen reader finds it.
    return page_->value(
        "(function(){ var f = document.getElementById('" + id + "'), n = document.getElementById('" + id +
        "-note'); if (!n) return null; var a = f.getBoundingClientRect(), b = n.getBoundingClientRect();"
        "return {text: n.textContent, error: n.classList.contains('gf-note-error') && n.getAttribute('role') === 'alert',"
        "  under: b.top >= a.bottom - 1 && b.top - a.bottom < 24 && b.height > 0,"
        "  tied: f.getAttribute('aria-describedby') === n.id}; })()");
  };
  // Sets the value and sends the change event, which is what the page reacts to when a user leaves
  // a field.
  const auto type = [this](const std::string& id, const std::string& text) {
    page_->run("$('#" + id + "').val(" + Json::valueToQuotedString(text.c_str()) + ").trigger('change'); ''");
  };

  // Texts and links that are kept in another form say so.
  const struct {
    const char* field;
    const char* typed;
    const char* kept;
    const char* says;  // "" for no note
  } items[] = {
      {"gf-item-label", "", "Item", "\u201cItem\u201d"},
      {"gf-item-label", "   ", "Item", "\u201cItem\u201d"},
      {"gf-item-label", "Our team", "Our team", ""},
      {"gf-item-href", "javascript:alert(1)", "#", "\u201c#\u201d"},
      {"gf-item-href", "", "#", "\u201c#\u201d"},
      {"gf-item-href", " team.html ", "team.html", ""},
  };
  // The rows follow each other on the same item. A row with a note stands before one without, so
  // the good value also shows that an earlier note is taken away.
  for (const auto& c : items) {
    type(c.field, c.typed);
    const std::string member = std::string(c.field) == "gf-item-label" ? "label" : "href";
    EXPECT_EQ(c.kept, page_->run("GF.menu.selectedItem()." + member)) << c.field << " " << c.typed;
    EXPECT_EQ(c.kept, page_->run("$('#" + std::string(c.field) + "').val()")) << "the field shows what was kept";
    const Json::Value shown = note(c.field);
    // Such a row must leave no note at all, so the remaining checks, which read the note, are
    // skipped.
    if (*c.says == '\0') {
      EXPECT_TRUE(shown.isNull()) << c.field << " " << c.typed << ": " << shown.toStyledString();
      continue;
    }
    ASSERT_FALSE(shown.isNull()) << c.field << " " << c.typed;
    EXPECT_NE(std::string::npos, shown["text"].asString().find(c.says)) << shown["text"].asString();
    EXPECT_TRUE(shown["under"].asBool()) << c.field;
    EXPECT_TRUE(shown["tied"].asBool()) << c.field;
  }
  type("gf-item-href", "javascript:x");
  page_->run("GF.menu.selected = GF.menu.items[0].id; GF.render(); ''");
  EXPECT_TRUE(note("gf-item-href").isNull()) << "another button: the note went";

  // Colours (and every other property) the browser would drop are refused.
  page_->run("GF.showPanel('design'); ''");
  const std::string colour = "gf-prop-button-background-color";
  // Puts a known good colour in first, so that a refusal has something to fall back to and the
  // comparison below is not between two empty texts.
  type(colour, "#123456");
  const struct {
    const char* typed;
    bool taken;
  } colours[] = {
      {"notacolour", false}, {"#12345g", false}, {"red;", false}, {"12px", false},
      {"navy", true},        {"rgb(1, 2, 3)", true}, {"transparent", true}, {"#abc", true},
  };
  for (const auto& c : colours) {
    // The complete stylesheet is kept, not just this one property, so a refused value that ended
    // up anywhere in it would be found.
    const std::string before = page_->run("GF.styles.stringSave()");
    const std::string value = page_->run("GF.styles.get('default', '#gf-menu a.button', 'background-color')");
    type(colour, c.typed);
    const Json::Value shown = note(colour);
    if (c.taken) {
      EXPECT_EQ(c.typed, page_->run("GF.styles.get('default', '#gf-menu a.button', 'background-color')"));
      EXPECT_TRUE(shown.isNull()) << c.typed;
      continue;
    }
    EXPECT_EQ(before, page_->run("GF.styles.stringSave()")) << c.typed << " changed the styles";
    // After a refusal the field goes back to the colour in force, while the refused text is quoted
    // in the note. The field and the styles thus never disagree.
    EXPECT_EQ(value, page_->run("$('#" + colour + "').val()")) << "the field shows the colour kept";
    ASSERT_FALSE(shown.isNull()) << c.typed;
    EXPECT_TRUE(shown["error"].asBool());
    EXPECT_TRUE(shown["under"].asBool());
    EXPECT_NE(std::string::npos, shown["text"].asString().find(c.typed)) << shown["text"].asString();
    EXPECT_EQ("true", page_->run("$('#" + colour + "').attr('aria-invalid')"));
  }
  // The same check holds for a call from script, so the refusal does not depend on the field.
  EXPECT_EQ("false", page_->run("String(GF.setStyle('button', 'color', 'notacolour'))"));
  EXPECT_TRUE(note("gf-prop-menu-width").isNull()) << "a note belongs to its own field";

  // A chosen file that is no picture: the application says so through the
  // page, next to the button that asked; nothing of it is used.
  const std::size_t copies = page_->callsOf("setBackgroundImage_").size();
  const std::string styles = page_->run("GF.styles.stringSave()");
  // The first argument is the text the page itself passed when it asked for the file; it tells
  // which of the two upload buttons the note belongs to.
  page_->run("GF.refuseUpload('{\"type\":\"backgrounds\"}', 'fake.png'); ''");
  const Json::Value refused = note("gf-upload-bg");
  ASSERT_FALSE(refused.isNull());
  EXPECT_TRUE(refused["error"].asBool());
  EXPECT_TRUE(refused["under"].asBool());
  EXPECT_NE(std::string::npos, refused["text"].asString().find("\u201cfake.png\u201d is not a picture"));
  // Neither a copy was asked for nor a style changed, compared with the values noted before the
  // refusal.
  EXPECT_EQ(copies, page_->callsOf("setBackgroundImage_").size());
  EXPECT_EQ(styles, page_->run("GF.styles.stringSave()"));
  // The next upload that works takes the note away.
  page_->receive(request(14210, "{\"type\":\"{\\\"type\\\":\\\"backgrounds\\\"}\",\"path\":"
                                "\"images/backgrounds/dusk.jpg\"}"));
  EXPECT_TRUE(note("gf-upload-bg").isNull());
  // The icon button is in the other panel, which has to be shown first: the position check needs a
  // note that is laid out.
  page_->run("GF.showPanel('elements'); GF.refuseUpload('{\"type\":\"icons\"}', 'a.png'); ''");
  const Json::Value icon = note("gf-upload-icon");
  ASSERT_FALSE(icon.isNull());
  EXPECT_TRUE(icon["under"].asBool());
}

// The font field names the buttons' family, in the preview and in what the
// export is made from; the web-font import comes only with Web font ticked.
TEST_F(EditorPage, TheFontFieldSetsTheFamilyAndWebFontAloneAddsTheImport) {
  loadWithTemplate();
  // The editor's own load of a web font stays on this machine.
  page_->run("GF.webFontAddress = 'http://127.0.0.1:9/css?family='; GF.showPanel('design'); ''");
  EXPECT_EQ("Helvetica", page_->run("$('#gf-font-family').val()")) << "the template's family";
  const std::string button = "$('#gf-menu-host a.button')[0]";
  // The width of a button serves as proof of the font. Another family draws the same text in
  // another width, while the name in the style would read the same if the font were not used.
  const std::string width = "String(" + button + ".getBoundingClientRect().width)";
  const std::string plainWidth = page_->run(width);
  // The box is set before the family, each with its own change event, so the family is taken with
  // the box already in the wanted state.
  const auto setFont = [this](const std::string& family, bool web) {
    page_->run("$('#gf-google-font').prop('checked', " + std::string(web ? "true" : "false") + ").trigger('change');"
               "$('#gf-font-family').val(" + Json::valueToQuotedString(family.c_str()) + ").trigger('change'); ''");
  };
  // Asks the page anew at each use, so the checks see the payload as it is after the latest
  // change.
  const auto payload = [this] { return page_->value("GF.previewPayload()"); };
  const auto note = [this] { return page_->run("$('#gf-font-family-note').text()"); };

  // An installed family: the preview's buttons are set in it.
  setFont("DejaVu Serif", false);
  EXPECT_NE(std::string::npos, page_->run("getComputedStyle(" + button + ").fontFamily").find("DejaVu Serif"));
  EXPECT_NE(plainWidth, page_->run(width)) << "the buttons' text is set in another font";
  // The chosen name is put in front of the template's families, which remain as a fallback for
  // visitors who do not have it.
  EXPECT_NE(std::string::npos, payload()["list_css"].asString().find("font-family:'DejaVu Serif', Helvetica"));
  EXPECT_EQ("", payload()["google_font_css"].asString()) << "no import without Web font";
  EXPECT_EQ("", note());

  // A family this computer lacks: named all the same, and the field says
  // why the preview cannot show it.
  setFont("Glintforge Nofont", false);
  // An unknown family still goes into the styles, since it may be there on a visitor's machine;
  // only the preview cannot show it, and the note says so.
  EXPECT_NE(std::string::npos, payload()["list_css"].asString().find("font-family:'Glintforge Nofont', Helvetica"));
  EXPECT_EQ("", payload()["google_font_css"].asString());
  EXPECT_NE(std::string::npos, note().find("not installed")) << note();
  EXPECT_EQ(0, std::stoi(page_->run("String($('#gf-web-font').length)")));

  // Asked for as a web font: imported by the export and by the preview.
  setFont("Glintforge Nofont", true);
  // Spaces in the family's name become "+", as in the query of an address.
  EXPECT_EQ("Glintforge+Nofont", payload()["google_font_css"].asString());
  EXPECT_EQ("Glintforge+Nofont", page_->value("JSON.parse(GF.settingsJson())")["google_font"].asString());
  EXPECT_EQ("http://127.0.0.1:9/css?family=Glintforge+Nofont", page_->run("$('#gf-web-font').attr('href')"));
  EXPECT_EQ("", note());
  EXPECT_EQ("Glintforge Nofont", page_->run("$('#gf-font-family').val()"));
  setFont("Glintforge Nofont", false);
  EXPECT_EQ("", payload()["google_font_css"].asString()) << "unticked, the import goes";
  EXPECT_EQ(0, std::stoi(page_->run("String($('#gf-web-font').length)")));

  // Only a family name is kept; an empty field brings the template's stack back.
  setFont("Evil'; } body {", true);
  // The quote, the semicolon and the braces are dropped and the spaces drawn together, which
  // leaves two words that cannot end the declaration they are put into.
  EXPECT_EQ("Evil body", page_->run("$('#gf-font-family').val()"));
  EXPECT_NE(std::string::npos, note().find("\u201cEvil body\u201d")) << note();
  setFont("", true);
  EXPECT_EQ("Helvetica, Arial, sans-serif", page_->run("GF.styles.get('default', '#gf-menu a.button', 'font-family')"));
  EXPECT_EQ("", payload()["google_font_css"].asString());
  // Back at the width measured first, so the buttons are really set in the template's font again
  // and not only named so.
  EXPECT_EQ(plainWidth, page_->run(width));
}

// A theme brings its own font. The web-font import follows the family the
// buttons are set in, in the export, the saved settings, the preview and
// the Web font box; the theme panel and the font field say what the theme
// changed. Undoing the theme brings the family and its import back.
TEST_F(EditorPage, AThemeThatReplacesTheFontTakesItsWebFontImportWithIt) {
  loadWithTemplate();
  page_->run("GF.webFontAddress = 'http://127.0.0.1:9/css?family='; GF.showPanel('design');"
             "$('#gf-google-font').prop('checked', true).trigger('change');"
             "$('#gf-font-family').val('DejaVu Serif').trigger('change'); ''");
  // What the page would export, save and show for the import.
  const auto imports = [this] {
    // Collects the four places that have to agree about the import: the build's payload, the saved
    // settings, the link element in the page and the box. Compared as one value, they cannot drift
    // apart unnoticed.
    return page_->value(
        "({payload: GF.previewPayload().google_font_css, saved: JSON.parse(GF.settingsJson()).google_font,"
        "  link: $('#gf-web-font').attr('href') || '', ticked: $('#gf-google-font').prop('checked')})");
  };
  // JSON objects are compared by their members, so the order and the line break in this text do
  // not matter.
  const Json::Value dejaVu = parsed(R"({"payload":"DejaVu+Serif","saved":"DejaVu+Serif",
      "link":"http://127.0.0.1:9/css?family=DejaVu+Serif","ticked":true})");
  const Json::Value none = parsed(R"({"payload":"","saved":"","link":"","ticked":false})");
  ASSERT_EQ(dejaVu, imports());

  page_->run("GF.showPanel('theme'); $('#gf-theme-list a#graphite').click(); ''");
  EXPECT_EQ("Helvetica", page_->run("GF.fontFamily()"));
  // The note is compared word for word because it has to name three things: the theme, the new
  // family and the lost one with its import.
  const std::string said =
      "The theme \u201cgraphite\u201d set the buttons\u2019 font to \u201cHelvetica\u201d in place of "
      "\u201cDejaVu Serif\u201d, which is no longer loaded from the web-font service.";
  EXPECT_EQ(said, page_->run("$('#gf-theme-list-note').text()")) << "the theme panel says what changed";
  EXPECT_EQ("status", page_->run("$('#gf-theme-list-note').attr('role')"));
  page_->run("GF.showPanel('design'); ''");
  // Choosing the theme unticked the box and emptied the other three. An import for a family that
  // no button uses would only slow the page down.
  EXPECT_EQ(none, imports());
  EXPECT_EQ("Helvetica", page_->run("$('#gf-font-family').val()"));
  EXPECT_EQ(said, page_->run("$('#gf-font-family-note').text()")) << "so does the font field";

  // A theme that leaves the family as it is says nothing of it.
  page_->run("GF.showPanel('theme'); $('#gf-theme-list a#coral').click(); ''");
  // Also shows that the notes of the theme before are gone and not left standing next to the new
  // choice.
  EXPECT_EQ("0", page_->run("String($('#gf-theme-list-note').length + $('#gf-font-family-note').length)"));

  // Undone, the user's family and its import come back; the notes go.
  page_->run("GF.menu.undo(); GF.menu.undo(); GF.showPanel('design'); ''");
  // Two undos, one for coral and one for graphite, lead back to the state before the first theme.
  EXPECT_EQ("DejaVu Serif", page_->run("GF.fontFamily()"));
  EXPECT_EQ(dejaVu, imports());
  EXPECT_EQ("0", page_->run("String($('#gf-theme-list-note').length + $('#gf-font-family-note').length)"));

  // Restoring the template's design likewise.
  page_->run("GF.restoreDefaults(); ''");
  EXPECT_EQ(none, imports());
  EXPECT_NE(std::string::npos, page_->run("$('#gf-font-family-note').text()").find("The template\u2019s design set"));
}

// A bar colour under the bar's picture changes nothing a visitor sees: the
// field says so while the picture that applies at the chosen width is
// there, and no longer once it has gone.
TEST_F(EditorPage, ABarColourUnderTheBarsPictureIsSaidToBeCovered) {
  // The theme graphite is applied first because it gives the bar a picture; with the plain
  // template there would be nothing to cover the colour.
  loadWithTemplate();
  page_->run("GF.showPanel('theme'); $('#gf-theme-list a#graphite').click(); GF.showPanel('design'); ''");
  // Null stands for no note. The error flag is read too, because this note is a hint and must not
  // look like a refusal.
  const auto note = [this] {
    return page_->value(
        "(function(){ var n = document.getElementById('gf-bar-color-note'); return n ? {text: n.textContent,"
        " error: n.classList.contains('gf-note-error'),"
        " tied: document.getElementById('gf-bar-color').getAttribute('aria-describedby') === n.id} : null; })()");
  };
  const auto type = [this](const std::string& text) {
    page_->run("$('#gf-bar-color').val(" + Json::valueToQuotedString(text.c_str()) + ").trigger('change'); ''");
  };
  const std::string covered = "The menu bar\u2019s picture (see Background) is drawn over this colour";

  type("#5b2a86");
  ASSERT_EQ("#5b2a86", page_->run("GF.styles.get('default', '#gf-menu', 'background-color')"));
  Json::Value shown = note();
  ASSERT_FALSE(shown.isNull());
  EXPECT_NE(std::string::npos, shown["text"].asString().find(covered)) << shown["text"].asString();
  // The colour was taken, as the check before shows, so the note only informs.
  EXPECT_FALSE(shown["error"].asBool());
  EXPECT_TRUE(shown["tied"].asBool());

  // A refused colour says why; a colour taken afterwards is covered again.
  type("notacolour");
  EXPECT_TRUE(note()["error"].asBool());
  type("#5b2a86");
  EXPECT_NE(std::string::npos, note()["text"].asString().find(covered));

  // At a narrower width the base block's picture still applies.
  page_->run("GF.slider.select('480'); GF.render(); ''");
  // The 480 block has no picture of its own; the one from the base block applies there as well, so
  // a colour set at this width is covered just the same.
  type("#112233");
  EXPECT_NE(std::string::npos, note()["text"].asString().find(covered));
  type("");
  EXPECT_TRUE(note().isNull()) << "no colour of this width, nothing covered";

  // Without the picture the colour shows, and the note goes.
  page_->run("GF.slider.select('default'); GF.render(); $('#gf-bg-target').val('menu'); $('#gf-bg-none').click(); ''");
  EXPECT_EQ("", page_->run("GF.styles.get('default', '#gf-menu', 'background-image')"));
  // The colour has been in place all along; taking the picture away is enough for the hint to go,
  // without the field being touched.
  EXPECT_TRUE(note().isNull());
  type("#445566");
  EXPECT_TRUE(note().isNull());
}

// The Design panel reads as a form: fields in one column, placeholders
// whole, and what is chosen (breakpoint, theme) plainly marked.
TEST_F(EditorPage, TheDesignPanelLinesUpItsFieldsAndMarksWhatIsChosen) {
  loadWithTemplate();
  page_->run("GF.slider.select('480'); GF.showPanel('design'); ''");
  // Collects the left edges of the fields, rounded to whole pixels, with the number of fields at
  // each. One entry means one column. The tick boxes are left out because their labels are laid
  // out differently.
  const Json::Value lefts = page_->value(
      "(function(){ var at = {}; $('#gf-panel-design label').not('.gf-check').each(function(){"
      "  var f = $(this).find('input[type=text], select')[0];"
      "  if (f) at[Math.round(f.getBoundingClientRect().left)] = (at[Math.round(f.getBoundingClientRect().left)] || 0) + 1; });"
      "return at; })()");
  EXPECT_EQ(1U, lefts.size()) << "every field starts in one column: " << lefts.toStyledString();
  // Each placeholder fits its field.
  const std::string cut = page_->run(
      "(function(){ var c = document.createElement('canvas').getContext('2d'), cut = [];"
      "$('#gf-sidebar input[placeholder], #gf-breakpoints input[placeholder]').filter(':visible').each(function(){"
      "  var s = getComputedStyle(this); c.font = s.fontSize + ' ' + s.fontFamily;"
      "  var room = this.clientWidth - parseFloat(s.paddingLeft) - parseFloat(s.paddingRight);"
      "  if (c.measureText(this.placeholder).width > room) cut.push(this.id + ': ' + this.placeholder); });"
      "return cut.join('\\n'); })()");
  // The script draws nothing: it measures each visible placeholder in the field's own font and
  // compares it with the field's inner width less its padding. What does not fit is listed by id.
  EXPECT_EQ("", cut);

  // The chosen breakpoint's remove button stands out from its tab.
  const Json::Value contrast = page_->value(
      "(function(){ function rgb(t){ return t.match(/\\d+(\\.\\d+)?/g).slice(0, 3).map(Number); }"
      "function lum(c){ return c.map(function(v){ v /= 255; return v <= 0.03928 ? v / 12.92 : Math.pow((v + 0.055) / 1.055, 2.4); })"
      "  .reduce(function(a, v, i){ return a + v * [0.2126, 0.7152, 0.0722][i]; }, 0); }"
      "var tab = $('.gf-bp.gf-current')[0], x = $(tab).find('.gf-bp-remove')[0];"
      "var a = lum(rgb(getComputedStyle(x).color)), b = lum(rgb(getComputedStyle(tab).backgroundColor));"
      "return (Math.max(a, b) + 0.05) / (Math.min(a, b) + 0.05); })()");
  // The script works out the contrast ratio of WCAG: the lighter luminance plus 0.05 divided by
  // the darker plus 0.05. White on black would give 1.05 / 0.05 = 21, equal colours 1; 4.5 is the
  // least WCAG asks for text of ordinary size.
  EXPECT_GE(contrast.asDouble(), 4.5) << "the \u00d7 of the chosen breakpoint";

  // The new breakpoint's suggestion is a width the bar lacks; a refusal
  // shows beside the field, on its row.
  for (const char* add : {"", "600", "1024", "320"}) {
    // The empty first entry adds nothing and tests the suggestion for the template's own widths.
    // After it each round has one width more, so the suggestion has to move out of the way.
    if (*add != '\0') {
      ASSERT_EQ("true", page_->run(std::string("String(GF.slider.addBreakPoint('") + add + "'))"));
    }
    const std::string suggested = page_->run("$('#gf-bp-new').attr('placeholder')");
    // The suggestion must be a width the bar would accept and one it does not have; otherwise
    // following it would end in a refusal.
    EXPECT_EQ("true", page_->run("String(GF.slider.validWidth('" + suggested + "') > 0 && GF.slider.widths.indexOf(" +
                                 suggested + ") < 0)"))
        << suggested << " among " << page_->run("GF.slider.listWidth()");
  }
  page_->run("$('#gf-bp-new').val('768'); $('.gf-bp-addbutton').click(); ''");
  const Json::Value beside = page_->value(
      "(function(){ var f = $('#gf-bp-new')[0].getBoundingClientRect(), n = $('#gf-bp-new-note')[0];"
      "if (!n) return null; var r = n.getBoundingClientRect();"
      "return {text: n.textContent, row: r.top < f.bottom && r.bottom > f.top, near: r.left >= f.right && r.left - f.right < 160}; })()");
  // Stops before the members are read: the script returns null when there is no note.
  ASSERT_TRUE(beside.isObject());
  EXPECT_NE(std::string::npos, beside["text"].asString().find("768 px already"));
  EXPECT_TRUE(beside["row"].asBool());
  EXPECT_TRUE(beside["near"].asBool());
  EXPECT_EQ("", page_->run("$('#gf-alert').text()")) << "not far away in the tool bar";
  // A width typed over another tab's width is refused there.
  page_->run("$('#gf-bp-width-480').val('768').trigger('change'); ''");
  EXPECT_EQ("768", page_->run("$('#gf-bp-width-480').val()")) << "the refused text stays with its note";
  // The four widths from the loop and the template, 1024, 600 and 320 among them, are all still
  // there, so neither the refused new width nor the refused move changed the list.
  EXPECT_EQ("1024 768 600 480 320", page_->run("GF.slider.listWidth()")) << "nothing moved";
  EXPECT_NE(std::string::npos, page_->run("$('#gf-bp-width-480-note').text()").find("768 px already"));


  // The theme in use is marked in the list.
  page_->run("GF.showPanel('theme'); GF.applyTheme('coral'); ''");
  // A theme counts as marked only if three things agree: the class, the aria-current attribute and
  // a background that is not transparent. So the mark exists for the eye as well as for a screen
  // reader.
  EXPECT_EQ("aqua:false|coral:true|graphite:false|get_more:false",
            page_->run("$('#list_themes a').map(function(){ return this.id + ':' + ($(this).parent().hasClass('gf-current') &&"
                       "  this.getAttribute('aria-current') === 'true' &&"
                       "  getComputedStyle(this.parentNode).backgroundColor !== 'rgba(0, 0, 0, 0)'); }).get().join('|')"));
  page_->run("$('#gf-restore').click(); ''");
  // The design of the template is none of the listed themes, so no entry may keep the mark.
  EXPECT_EQ(0, std::stoi(page_->run("String($('#list_themes .gf-current').length)"))) << "a restore has no theme";
}

// A declaration that the user emptied must not come back from the template's own stylesheet when
// the project is opened again.
TEST_F(EditorPage, AClearedPropertyStaysClearedAfterSaveAndReopen) {
  loadWithTemplate();
  // Two declarations of the template are cleared, one at 480 and one in the base, and one value is
  // set, to show that the save is read back at all.
  page_->run("GF.slider.select('480'); $('#gf-prop-menu-flex-direction').val('').trigger('change');"
             "GF.slider.select('default'); $('#gf-prop-button-text-decoration').val('').trigger('change');"
             "$('#gf-prop-button-border-radius').val('9px').trigger('change'); ''");
  page_->receive(request(14215, "{\"type\":\"Save\"}\n"));
  // Puts the saved styles where the application would leave them, so that the next load is that of
  // a saved project.
  Json::Value files = page_->files();
  files[templates() + "/stylesheets/saved_style.css"] =
      page_->callsOf("createFileBackup_")[0]["string_save"].asString();
  ASSERT_TRUE(page_->load(files));
  EXPECT_EQ("", page_->run("GF.styles.get('480', '#gf-menu', 'flex-direction')"));
  EXPECT_EQ("", page_->run("GF.styles.get('default', '#gf-menu a.button', 'text-decoration')"));
  EXPECT_EQ("9px", page_->run("GF.styles.get('default', '#gf-menu a.button', 'border-radius')"));
  page_->receive(request(14218, ""));
  EXPECT_EQ("9px", page_->run("$('#gf-prop-button-border-radius').val()"));

  // A theme applied after styling leaves no width-block rule of before.
  page_->run("GF.slider.select('768'); $('#gf-prop-menu-padding').val('3px 5px').trigger('change');"
             "GF.applyTheme('coral'); ''");
  page_->receive(request(14215, "{\"type\":\"Save\"}\n"));
  // The record holds the saves since the last load; the one just made is at the end.
  const Json::Value saves = page_->callsOf("createFileBackup_");
  const std::string css = saves[saves.size() - 1]["string_save"].asString();
  EXPECT_EQ(std::string::npos, css.find("3px 5px")) << css;
  EXPECT_EQ(std::string::npos, css.find("9px")) << css;
  EXPECT_NE(std::string::npos, css.find("#d9564a")) << css;
}

// Sends each code from 14200 to 14220, 21 in all, with empty params. An unused code must answer in
// proper form too.
TEST_F(EditorPage, EveryScriptCodeIsAnsweredWithJsonText) {
  loadWithTemplate();
  page_->run("GF.menu.selected = GF.menu.items[3].id; GF.render(); ''");
  for (int code = 14200; code <= 14220; ++code) {
    // messageReceiver is called directly and its text taken as it is, because here the text itself
    // is under test. It is parsed below with the result checked, which parsed() would not do.
    const std::string text = page_->run("window.messageReceiver(JSON.stringify({method: " + std::to_string(code) +
                                        ", params: ''}))");
    Json::Value answer;
    std::istringstream in(text);
    std::string errors;
    EXPECT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), in, &answer, &errors) && answer.isObject())
        << code << ": " << text;
    // These two have no task. Their answer is still an object, with nothing as its response.
    if (code == 14208 || code == 14214) {
      EXPECT_TRUE(answer["response"].isNull()) << code << " is not used";
    }
  }
}

TEST_F(EditorPage, CutPanelKeysAndWireframesAnswerTheApplication) {
  loadWithTemplate();
  page_->run("GF.menu.selected = GF.menu.items[1].id; GF.render(); ''");
  // Cutting gives back the markup of the item and takes it out of the menu, hence three items on
  // the next check.
  const std::string cut = page_->receive(request(14204))["response"].asString();
  EXPECT_NE(std::string::npos, cut.find(">About</a>"));
  EXPECT_EQ("3", page_->run("String(GF.menu.items.length)"));

  page_->receive(request(14218, ""));
  EXPECT_EQ("true", page_->run("String($('#gf-panel-design').is(':visible'))"));
  page_->receive(request(14217, ""));
  EXPECT_EQ("true", page_->run("String($('#gf-panel-elements').is(':visible'))"));

  // The wireframe shows in two places: the link in the editor page and the page built for the
  // export.
  EXPECT_EQ(Json::Value(true), page_->receive(request(14209, "wireframe/two-columns.css"))["response"]);
  EXPECT_EQ("layout/wireframe/two-columns.css", page_->run("$('#gf-wireframe').attr('href')"));
  EXPECT_NE(std::string::npos, page_->receive(request(14201))["html"].asString().find("wireframe/two-columns.css"));
  // Four ways to be no wireframe: a step up out of the folder, no folder at all, a quote that
  // would end the attribute, and another extension.
  for (const char* bad : {"wireframe/../../x.css", "x.css", "wireframe/a\".css", "wireframe/a.js"}) {
    EXPECT_EQ(Json::Value(false), page_->receive(request(14209, bad))["response"]) << bad;
  }
  // The refused names have not disturbed the wireframe chosen before them.
  EXPECT_EQ("layout/wireframe/two-columns.css", page_->run("$('#gf-wireframe').attr('href')"));
}

TEST_F(EditorPage, UploadAndRestoreGoThroughTheBridge) {
  loadWithTemplate();
  // The two upload buttons pass different texts, by which the application's answer can later be
  // matched to the button.
  page_->run("GF.menu.selected = GF.menu.items[0].id; GF.render(); GF.showPanel('design');"
             "$('#gf-upload-icon').click(); $('#gf-upload-bg').click(); ''");
  const Json::Value asked = page_->callsOf("openFileSelector_");
  ASSERT_EQ(2U, asked.size());
  EXPECT_EQ("{\"type\":\"icons\"}", asked[0].asString());
  EXPECT_EQ("{\"type\":\"backgrounds\"}", asked[1].asString());

  // The order gives each check its meaning: the theme and the bar colour must be gone after the
  // restore, while the item's own colour, set in between, must remain.
  page_->run("GF.applyTheme('coral'); $('#gf-prop-item-color').val('#abcdef').trigger('change');"
             "$('#gf-bar-color').val('#000001').trigger('change'); $('#gf-restore').click(); ''");
  EXPECT_EQ(1U, page_->callsOf("restoreDefaultTemplate_").size());
  EXPECT_EQ("#2b3a4a", page_->run("GF.styles.get('default', '#gf-menu', 'background-color')"));
  EXPECT_EQ("#abcdef", page_->run("GF.styles.get('default', '#gf-menu a.button.gf-item-' + GF.menu.selected, 'color')"))
      << "item rules survive a restore";
  // The theme's name is cleared along with its styles; otherwise the saved settings would name a
  // theme that is not in use.
  EXPECT_EQ("", page_->run("GF.settings.theme"));
  page_->receive(request(14206));
  // The bar colour was the last change before the restore, so a single undo must bring it back.
  EXPECT_EQ("#000001", page_->run("GF.styles.get('default', '#gf-menu', 'background-color')")) << "a restore undoes";
}

// A round trip: design, save, open, save again. Any difference between the two saves would mean
// that opening a project alters it.
TEST_F(EditorPage, ASavedDesignComesBackTheSameAndSavesAgainUnchanged) {
  loadWithTemplate();
  // Touches many kinds of state in one go: a text with an equals sign, a link, a new width with a
  // padding, an item colour, a cleared declaration, a theme and a base colour on top of it. The
  // padding and the item colour go to 600, which is being edited once it has been added.
  page_->run("GF.menu.selected = GF.menu.items[1].id; GF.render();"
             "GF.menu.updateItem(GF.menu.selected, {label: 'Team = us', href: 'team.html'});"
             "GF.slider.addBreakPoint('600');"
             "$('#gf-prop-menu-padding').val('2px 4px').trigger('change');"
             "$('#gf-prop-item-color').val('#fe0000').trigger('change');"
             "GF.slider.select('default'); $('#gf-prop-button-text-decoration').val('').trigger('change');"
             "GF.applyTheme('aqua'); $('#gf-text-color').val('#010203').trigger('change'); ''");
  page_->receive(request(14215, "{\"type\":\"Save\"}\n"));
  const Json::Value first = page_->callsOf("createFileBackup_")[0];
  // Taken after the save, to be compared with the settings the reopened page works out from its
  // files.
  const std::string model = page_->run("GF.settingsJson()");

  // What the save left in the project, opened again.
  Json::Value files = page_->files();
  files[templates() + "/stylesheets/saved_style.css"] = first["string_save"].asString();
  ASSERT_TRUE(page_->load(files));
  EXPECT_EQ(model, page_->run("GF.settingsJson()"));
  page_->receive(request(14215, "{\"type\":\"Save\"}\n"));
  const Json::Value second = page_->callsOf("createFileBackup_")[0];
  EXPECT_EQ(first["string_save"].asString(), second["string_save"].asString()) << "a save without edits changes nothing";
  EXPECT_EQ(first["list_width"].asString(), second["list_width"].asString());
  EXPECT_EQ(first["content_index"].asString(), second["content_index"].asString());
  EXPECT_NE(std::string::npos, second["content_index"].asString().find("Team &#61; us"));
}

TEST_F(EditorPage, HostileImageNamesStayNamesAndKeepTheStylesheetForm) {
  Json::Value files = withTemplate(baseFiles(), "horizontal");
  // The names hold quotes, parentheses, markup, the end of a rule and a backslash with a star:
  // characters that mean something in an attribute, in HTML or in a stylesheet.
  const std::vector<std::string> names = {"a\"b(1)'.png", "<img src=x onerror=window.__pwned=1>.png",
                                          "x);} body{display:none} a{b:url(.png", "c \\*d;e.png"};
  for (const auto& name : names) files[templates() + "/images/uploads/icons/" + name] = "";
  ASSERT_TRUE(page_->load(files));
  page_->run("GF.showPanel('elements'); ''");
  std::string listed;
  // One name for each of the four items of the menu, so that all of them are in use at the same
  // time.
  for (std::size_t i = 0; i < names.size(); ++i) {
    page_->run("GF.menu.selected = GF.menu.items[" + std::to_string(i) + "].id; GF.render(); ''");
    // Finds the button by comparing the attribute's value in script. Put into a selector, these
    // names would need an escaping of their own, and the test would then be about that.
    const std::string pick = "$('#gf-icon-uploads button').filter(function(){ return this.getAttribute('aria-label') === " +
                             Json::valueToQuotedString(names[i].c_str()) + "; })";
    ASSERT_EQ("1", page_->run("String(" + pick + ".length)")) << names[i];
    page_->run(pick + ".click(); ''");
    listed += names[i] + "**";
  }
  EXPECT_EQ("undefined", page_->run("typeof window.__pwned"));
  const std::string css = page_->run("GF.styles.stringSave()");
  const auto problems = gf::test::stylesheetProblems(css, {768, 480});
  EXPECT_TRUE(problems.empty()) << problems.front() << "\n" << css;
  EXPECT_EQ(4, countOf(css, "/*")) << css;
  // One icon rule for each name, so no name ended a rule early or swallowed the next.
  EXPECT_EQ(names.size(), static_cast<std::size_t>(countOf(css, ".gf-icon {")));
  // The export finds each file by its name on disk.
  const std::string images = page_->receive(request(14220))["list_images"].asString();
  for (const auto& name : names) EXPECT_NE(std::string::npos, images.find(name + "**")) << name << " in " << images;
  // The names may come in any order, so each is looked for by itself. The equal length then shows
  // that nothing else is in the list.
  EXPECT_EQ(listed.size(), images.size());
}

// Markup characters in a menu text are text: shown as typed in the
// preview, no element made of them, and escaped in what is exported.
TEST_F(EditorPage, MarkupCharactersInMenuTextStayText) {
  loadWithTemplate();
  // A "<" without an end, an "&" alone, a complete element and a written-out entity; the last must
  // be shown as the five characters typed and not as "&".
  for (const char* label : {"a<b & c", "x<i>y</i> &amp; z", "<b"}) {
    page_->run("GF.menu.selected = GF.menu.items[0].id; GF.render(); ''");
    page_->run("$('#gf-item-label').val(" + Json::valueToQuotedString(label) + ").trigger('change'); ''");
    // Reads the text and also counts the elements inside the link: the text alone could look right
    // while part of it had become an element.
    const Json::Value shown = page_->value(
        "(function(){ var a = $('#gf-menu-host a.button')[0];"
        "return {text: a.textContent, elements: a.querySelectorAll('*').length}; })()");
    EXPECT_EQ(label, shown["text"].asString());
    EXPECT_EQ(0, shown["elements"].asInt()) << label;

    // The exported menu (14216) and the export's page (14201) read back as the same text.
    const std::string markup = page_->receive(request(14216))["response"].asString();
    const std::string html = page_->receive(request(14201))["html"].asString();
    for (const std::string& exported : {markup, html}) {
      // The raw label right before the closing tag would mean that it was exported without
      // escaping.
      EXPECT_EQ(std::string::npos, exported.find(std::string(label) + "</a>")) << "escaped: " << exported;
      // Lets the browser's own parser read the exported text, as a visitor's browser would,
      // without adding it to the editor page.
      const Json::Value read = page_->value(
          "(function(){ var d = new DOMParser().parseFromString(" + Json::valueToQuotedString(exported.c_str()) +
          ", 'text/html'); var a = d.querySelector('#gf-menu a.button');"
          "return {text: a.textContent, elements: a.querySelectorAll('*').length}; })()");
      EXPECT_EQ(label, read["text"].asString()) << exported;
      EXPECT_EQ(0, read["elements"].asInt()) << exported;
    }
  }
}

// A changed page keeps its state beside the template, never in it, a
// moment after a change. The page loaded after the web process ended takes
// it back and counts as changed; any load takes the file away, and a save
// removes it.
TEST_F(EditorPage, UnsavedWorkIsKeptForThePageBroughtBackAfterItsProcessEnded) {
  const std::string unsaved = working_ + "/editor/users/gf-unsaved.json";
  // An expression that is true while the page's file map has text for the kept state. It goes to
  // waitFor as it is, and wrapped in String() to run(), whose answers are compared as text.
  const std::string kept = "!!window.__gfFs[" + Json::valueToQuotedString(unsaved.c_str()) + "]";
  const std::string isKept = "String(" + kept + ")";
  loadWithTemplate();
  // The files before any change, to show below that keeping the state wrote to none of them.
  const Json::Value saved = page_->files();
  EXPECT_EQ("false", page_->run(isKept));
  // Changes an item, a style and a width, so that the kept state has to cover the menu and the
  // stylesheet together.
  page_->run("GF.menu.addItem({label: 'Kept item', href: 'kept.html'});"
             "GF.setStyle('menu', 'background-color', '#abcdef'); GF.slider.addBreakPoint('600'); ''");
  ASSERT_TRUE(page_->waitFor(kept));
  const std::string items = page_->run("JSON.stringify(GF.menu.items)");
  const std::string styles = page_->run("GF.styles.snapshot()");
  Json::Value files = page_->files();
  for (const auto& path : saved.getMemberNames())
    EXPECT_EQ(saved[path], files[path]) << "the template stays as saved: " << path;

  // Brought back after the process ended.
  ASSERT_TRUE(page_->load(files));
  EXPECT_EQ("false", page_->run(isKept)) << "taken at load";
  // The page counts as unchanged until recover() is called. The load has taken the state out of
  // the files but has not applied it.
  EXPECT_EQ("false", page_->run("String(GF.menu.dirty)"));
  EXPECT_EQ("true", page_->run("String(GF.recover())"));
  EXPECT_EQ(items, page_->run("JSON.stringify(GF.menu.items)"));
  EXPECT_EQ(styles, page_->run("GF.styles.snapshot()"));
  EXPECT_NE(std::string::npos, page_->run("$('#gf-menu-host').text()").find("Kept item"));
  EXPECT_EQ(Json::Value(true), page_->receive(request(14212, "{\"type\":\"\"}\n"))["response"]);
  // The load removed the file, so the recovered work is kept anew; a second end of the process
  // would otherwise lose it.
  ASSERT_TRUE(page_->waitFor(kept)) << "still kept while unsaved";

  // Saved: nothing to take back any more.
  page_->receive(request(14213, ""));
  EXPECT_EQ("false", page_->run(isKept));
  // The state is written a moment after a change, so a write that was already planned could still
  // come after the save. 600 ms are given for it to show.
  page_->run("setTimeout(function () { window.__settled = true; }, 600); ''");
  page_->waitFor("window.__settled === true");
  EXPECT_EQ("false", page_->run(isKept)) << "no write was left waiting";

  // A load on purpose (another project, a revert) drops an older state; a
  // state of the other orientation is not taken back, but the page counts
  // as changed.
  const std::string old = "{\"version\":1,\"orientation\":\"horizontal\",\"settings\":{\"menu\":[{\"label\":"
                          "\"Old\"}]},\"styles\":{\"blocks\":{\"default\":[]},\"widths\":[]}}";
  // The horizontal page could use the old state, the vertical one could not; in neither case may
  // the load apply it by itself.
  for (const char* orientation : {"horizontal", "vertical"}) {
    files = withTemplate(baseFiles(), orientation);
    files[unsaved] = old;
    ASSERT_TRUE(page_->load(files));
    EXPECT_EQ("false", page_->run(isKept)) << orientation;
    EXPECT_EQ(std::string::npos, page_->run("$('#gf-menu-host').text()").find("Old")) << orientation;
  }
  // The vertical page of the last round is still open. Its orientation differs from that in the
  // state, so recover() refuses, and the page is marked as changed because there was work that was
  // not stored.
  EXPECT_EQ("false", page_->run("String(GF.recover())"));
  EXPECT_EQ(std::string::npos, page_->run("$('#gf-menu-host').text()").find("Old"));
  EXPECT_EQ("true", page_->run("String(GF.menu.dirty)"));
}

// The same page in a real window, driven by real mouse and key input.
class EditorPageByHand : public EditorPage {
 protected:
  // Does the same as startIn but passes true as the harness's last argument, for a page in a real
  // window. The base SetUp is not called, since it would open a page of the other kind first.
  // TearDown is inherited.
  void SetUp() override {
    scratch_ = std::make_unique<gf::test::TempFolder>("gf hand");
    working_ = scratch_->path();
    fs::copy(gf::test::shareDir() / "editor", fs::path(working_) / "editor", fs::copy_options::recursive);
    page_ = std::make_unique<gf::test::PageHarness>(working_, gf::test::shareDir().string(), true);
  }

  // The texts of the preview in order. It is also printed when a wait fails, to show how far the
  // menu had got.
  std::string labels() {
    return page_->run("$('#gf-menu-host a.button').map(function(){return this.textContent}).get().join('|')");
  }

  // Tabs (forward) until the element a jQuery selector finds has the focus.
  // Each Tab lands a moment after xdotool returns: the next one waits until
  // the focus has moved, else a busy page gets two and skips the element.
  bool tabTo(const std::string& selector) {
    // The selector is quoted as a script string, so selectors that contain quotes themselves, such
    // as those with aria-label, can be passed as they are.
    const std::string focused = "$(document.activeElement).is(" + Json::valueToQuotedString(selector.c_str()) + ")";
    // The limit ends the search if the element cannot be reached by Tab; the caller then gets
    // false instead of a test that never ends.
    for (int i = 0; i < 120; ++i) {
      if (page_->run("String(" + focused + ")") == "true") return true;
      page_->run("window.__gfBeforeTab = document.activeElement; ''");
      if (!page_->keys({"Tab"})) return false;
      if (!waitFor("document.activeElement !== window.__gfBeforeTab")) return false;
    }
    return false;
  }
  bool waitFor(const std::string& condition) { return page_->waitFor(condition); }
};

// A complete session with pointer input only. Each action is followed by a wait for its effect on
// the model, because the input arrives at the page some time after the call that sent it.
TEST_F(EditorPageByHand, DesignAMenuWithTheMouseAlone) {
  Json::Value files = withTemplate(baseFiles(), "horizontal");
  ASSERT_TRUE(page_->load(files));
  ASSERT_TRUE(page_->click("#gf-palette button:contains(Blog)"));
  ASSERT_TRUE(waitFor("GF.menu.items.length === 5")) << labels();
  EXPECT_EQ("Home|About|Services|Contact|Blog", labels());

  // Select About in the preview, move it on.
  ASSERT_TRUE(page_->click("#gf-menu-host a.button:contains(About)"));
  ASSERT_TRUE(waitFor("GF.menu.selectedItem() && GF.menu.selectedItem().label === 'About'"));
  ASSERT_TRUE(page_->click("#gf-item-right"));
  ASSERT_TRUE(waitFor("GF.menu.items[2].label === 'About'")) << labels();

  // Drag a palette element in front of Services; drag Contact to the front.
  int x = 0, y = 0;
  ASSERT_TRUE(page_->screenPoint("#gf-menu-host a.button:contains(Services)", x, y));
  // screenPoint gives the middle of the element, so half its width is taken off to get its left
  // edge in screen coordinates.
  const int servicesLeft = x - std::stoi(page_->run("String(Math.round($('#gf-menu-host a.button:contains(Services)')[0]"
                                                    ".getBoundingClientRect().width / 2))"));
  // Dropped 3 px inside the left edge of Services, in its left half, so FAQ goes in front of it:
  // the order was Home, Services, About, Contact, Blog after the move above.
  ASSERT_TRUE(page_->drag("#gf-palette button:contains(FAQ)", servicesLeft + 3, y));
  ASSERT_TRUE(waitFor("GF.menu.items.length === 6")) << labels();
  EXPECT_EQ("Home|FAQ|Services|About|Contact|Blog", labels());
  ASSERT_TRUE(page_->screenPoint("#gf-menu-host a.button:contains(Home)", x, y));
  // 20 px left of the middle of Home, so that Contact lands in front of the first item.
  ASSERT_TRUE(page_->drag("#gf-menu-host a.button:contains(Contact)", x - 20, y));
  ASSERT_TRUE(waitFor("GF.menu.items[0].label === 'Contact'")) << labels();
  EXPECT_EQ("Contact|Home|FAQ|Services|About|Blog", labels());
  EXPECT_EQ("6", page_->run("String(GF.menu.items.length)")) << "a move adds nothing";

  // A stock background, picked by its button; a breakpoint chosen in the bar.
  ASSERT_TRUE(page_->click("#gf-tabs button:contains(Design)"));
  ASSERT_TRUE(page_->click("#gf-bg-stock button[aria-label='dusk.jpg']"));
  ASSERT_TRUE(waitFor("GF.styles.get('default', '#gf-menu', 'background-image').indexOf('dusk.jpg') > 0"));
  ASSERT_TRUE(page_->click(".gf-bp-pick:contains(480)"));
  ASSERT_TRUE(waitFor("GF.slider.current === 480"));
  ASSERT_TRUE(page_->click(".gf-bp-remove[aria-label='Remove breakpoint 768']"));
  // 768 is removed while 480 is the width being edited, so only the list gets shorter.
  ASSERT_TRUE(waitFor("GF.slider.listWidth() === '480'"));
  EXPECT_EQ(1U, page_->callsOf("removeBreakPoint_").size());
}

// A width typed in the bar is taken when the user presses another control
// of the bar, and that press still does what the control says: taking the
// width builds the bar again (or puts a note into it) while the button is
// held, and a control replaced or moved under the pointer gets no click.
struct BarPress {
  // Also becomes the test's name in the suite, so it must be unique and made of letters and
  // digits.
  const char* key;
  const char* chosen;  // the breakpoint chosen before typing
  const char* typed;   // over the width 768
  // A jQuery selector. It has to find the control again after the bar has been rebuilt, so it goes
  // by text or label and not by position.
  const char* pressed;
  // A script expression that is waited for; it covers both the typed width being taken, or
  // refused, and the effect of the pressed control.
  const char* done;
};

// GoogleTest uses this to print the parameter; without it the bytes of the struct would be shown.
void PrintTo(const BarPress& press, std::ostream* out) { *out << press.key; }

// The first three rows take the width and press a tab, the base tab and a remove button. In the
// fourth the width is refused because 480 exists, and the press must work beside the new note. In
// the last another field is pressed and must get the focus.
const BarPress kBarPresses[] = {
    {"AnotherWidth", "default", "700", ".gf-bp-pick:contains(480)",
     "GF.slider.current === 480 && GF.slider.listWidth() === '700 480'"},
    {"AllWidths", "480", "700", ".gf-bp-pick:contains(All widths)",
     "GF.slider.current === 'default' && GF.slider.listWidth() === '700 480'"},
    {"ARemoveButton", "default", "700", ".gf-bp-remove[aria-label='Remove breakpoint 480']",
     "GF.slider.listWidth() === '700' && GF.slider.current === 'default'"},
    {"AfterARefusedWidth", "default", "480", ".gf-bp-pick:contains(480)",
     "GF.slider.current === 480 && GF.slider.listWidth() === '768 480' && $('#gf-bp-width-768').val() === '768' &&"
     " $('#gf-bp-width-768-note').text().indexOf('480 px already') >= 0"},
    {"AnotherWidthsField", "default", "700", "#gf-bp-width-480",
     "GF.slider.listWidth() === '700 480' && $(document.activeElement).is('#gf-bp-width-480')"},
};

class EditorPageBarPress : public EditorPageByHand, public ::testing::WithParamInterface<BarPress> {};

TEST_P(EditorPageBarPress, ThePressThatLeavesATypedWidthStillWorksItsControl) {
  const BarPress& c = GetParam();
  ASSERT_TRUE(page_->load(withTemplate(baseFiles(), "horizontal")));
  page_->run(std::string("GF.slider.select('") + c.chosen + "'); ''");
  ASSERT_TRUE(page_->click("#gf-bp-width-768"));
  ASSERT_TRUE(waitFor("$(document.activeElement).is('#gf-bp-width-768')"));
  ASSERT_TRUE(page_->keys({"ctrl+a"}));
  ASSERT_TRUE(page_->type(c.typed));
  // The wait makes sure that all the typed characters are in the field before it is left, since
  // keys arrive with a delay.
  ASSERT_TRUE(waitFor(std::string("$('#gf-bp-width-768').val() === '") + c.typed + "'"));

  // Held as a hand holds it: the press has moved the focus, and with it
  // the field has been left, before the button goes up.
  ASSERT_TRUE(page_->press(c.pressed));
  const std::string pressed = Json::valueToQuotedString(c.pressed);
  // Kept in a variable instead of asserted, so that the mouse button is released even when the
  // focus went wrong; a button left down would disturb the tests that follow.
  const bool focused = waitFor("$(document.activeElement).is(" + pressed + ")");
  ASSERT_TRUE(page_->release());
  EXPECT_TRUE(focused) << "the focus went to "
                       << page_->run("(function(e){ return e.getAttribute('data-gf-key') || e.nodeName; })"
                                     "(document.activeElement)");
  // Checked after the release, because the click comes only with it. That is where a control
  // replaced in the meantime would fail to react.
  EXPECT_TRUE(waitFor(c.done)) << "chosen " << page_->run("String(GF.slider.current)") << ", widths "
                               << page_->run("GF.slider.listWidth()");
}

INSTANTIATE_TEST_SUITE_P(OnTheBar, EditorPageBarPress, ::testing::ValuesIn(kBarPresses),
                         [](const ::testing::TestParamInfo<BarPress>& info) { return std::string(info.param.key); });

// The item editor's moves are offered only where the selected button can
// go: Move back not on the first, Move on not on the last; a press on one
// that is not offered moves nothing.
TEST_F(EditorPageByHand, AMoveIsOfferedOnlyWhereTheButtonCanGo) {
  // Goes through the first, a middle and the last item of the menu, then tries the button that is
  // not offered, and at last moves an item to the end to see the offer change with it.
  ASSERT_TRUE(page_->load(withTemplate(baseFiles(), "horizontal")));
  const struct {
    const char* label;
    const char* back;  // aria-disabled of Move back, "" when offered
    const char* on;
  } rows[] = {{"Home", "true", ""}, {"Services", "", ""}, {"Contact", "", "true"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    ASSERT_TRUE(page_->click(std::string("#gf-menu-host a.button:contains(") + row.label + ")"));
    // Waits for the selection before reading the buttons, which would otherwise still show the
    // state for the item before.
    ASSERT_TRUE(waitFor(std::string("GF.menu.selectedItem() && GF.menu.selectedItem().label === '") + row.label +
                        "'"));
    EXPECT_EQ(row.back, page_->run("$('#gf-item-left').attr('aria-disabled') || ''"));
    EXPECT_EQ(row.on, page_->run("$('#gf-item-right').attr('aria-disabled') || ''"));
  }
  // Contact, the last item, is still selected from the loop, so Move on is not offered here. The
  // press must be without effect, and 200 ms are waited because nothing happening cannot be waited
  // for.
  ASSERT_TRUE(page_->click("#gf-item-right"));
  page_->run("setTimeout(function () { window.__pressed = true; }, 200); ''");
  ASSERT_TRUE(waitFor("window.__pressed === true"));
  EXPECT_EQ("Home|About|Services|Contact", labels());
  // Moved to the end by hand, the button it was pressed on is no longer offered.
  ASSERT_TRUE(page_->click("#gf-menu-host a.button:contains(Services)"));
  ASSERT_TRUE(page_->click("#gf-item-right"));
  ASSERT_TRUE(waitFor("GF.menu.items[3].label === 'Services'")) << labels();
  // Services is the last item now, so the button that has just moved it is withdrawn while Move
  // back is offered.
  EXPECT_EQ("true", page_->run("$('#gf-item-right').attr('aria-disabled') || ''"));
  EXPECT_EQ("", page_->run("$('#gf-item-left').attr('aria-disabled') || ''"));
}

// A width the bar refuses stays in its field, told beside it, for as long
// as the refusal holds: building the bar again (another width chosen with
// the keyboard) keeps the note and what the field shows; the note goes once
// the refusal no longer holds (the width in the way removed, or the
// refused text typed over), and the field shows what it takes then.
struct BarRefusal {
  // Becomes the name of the test, as in the table before.
  const char* key;
  const char* field;
  const char* typed;
  const char* take;   // the key that takes the width
  const char* said;   // a piece of the note
  const char* shown;  // what the field shows after the refusal
  const char* ended;  // clicked to end the refusal
  const char* retyped;  // typed then, when not empty
  const char* after;    // what the field shows then
};

// Keeps the failure output to the row's name.
void PrintTo(const BarRefusal& refusal, std::ostream* out) { *out << refusal.key; }

// The first two rows end the refusal by removing the width that was in the way, the other two by
// typing over the refused text. Each of the two fields, the new width and the tab's own width,
// occurs in both groups. The values after it show that the field is free again.
const BarRefusal kBarRefusals[] = {
    {"ANewWidthThereAlreadyUntilItIsRemoved", "#gf-bp-new", "768", "Return", "768 px already", "768",
     ".gf-bp-remove[aria-label='Remove breakpoint 768']", "", "768"},
    // Not put back to 768 under a note about 480: the note would outlive
    // the text it is about.
    {"AWidthMovedOntoAnotherUntilThatIsRemoved", "#gf-bp-width-768", "480", "Tab", "480 px already", "480",
     ".gf-bp-remove[aria-label='Remove breakpoint 480']", "", "768"},
    {"AWidthMovedOntoAnotherUntilItIsTypedOver", "#gf-bp-width-768", "480", "Return", "480 px already", "480",
     "#gf-bp-width-768", "76", "76"},
    {"ANewWidthNotWholeUntilItIsTypedOver", "#gf-bp-new", "12.5", "Return", "whole width", "12.5", "#gf-bp-new",
     "600", "600"},
};

class EditorPageBarRefusal : public EditorPageByHand, public ::testing::WithParamInterface<BarRefusal> {};

TEST_P(EditorPageBarRefusal, ARefusalIsToldAsLongAsItHolds) {
  const BarRefusal& c = GetParam();
  ASSERT_TRUE(page_->load(withTemplate(baseFiles(), "horizontal")));
  const std::string field = Json::valueToQuotedString(c.field);
  // A note's id is the id of its field with "-note" added, which is how the script finds it for
  // whichever field the row names.
  const std::string note = "$('#' + $(" + field + ").attr('id') + '-note')";
  // A refusal counts as told only if four things hold: the note has the expected words, it is
  // visible, the field is marked invalid, and the field points to the note for a screen reader.
  const std::string told = "(" + note + ".text().indexOf(" + Json::valueToQuotedString(c.said) + ") >= 0 && " +
                           note + ".is(':visible') && $(" + field + ").attr('aria-invalid') === 'true' && $(" +
                           field + ").attr('aria-describedby') === " + note + ".attr('id'))";
  const std::string shows = "$(" + field + ").val() === " + Json::valueToQuotedString(c.shown);
  ASSERT_TRUE(page_->click(c.field));
  ASSERT_TRUE(waitFor("$(document.activeElement).is(" + field + ")"));
  ASSERT_TRUE(page_->keys({"ctrl+a"}));
  ASSERT_TRUE(page_->type(c.typed));
  ASSERT_TRUE(page_->keys({c.take}));
  ASSERT_TRUE(waitFor(told)) << page_->run("$('#gf-breakpoints').html()");
  ASSERT_TRUE(waitFor(shows));

  // Left with the keyboard, another width chosen with it: the bar is built again.
  ASSERT_TRUE(tabTo(".gf-bp-pick[data-gf-key=bp-pick-480]"));
  ASSERT_TRUE(page_->keys({"space"}));
  ASSERT_TRUE(waitFor("GF.slider.current === 480"));
  EXPECT_EQ("true", page_->run("String(" + told + ")")) << page_->run("$('#gf-breakpoints').html()");
  EXPECT_EQ("true", page_->run("String(" + shows + ")")) << page_->run("$(" + field + ").val()");
  // The role alert makes a screen reader speak up. After the rebuild the same note is shown once
  // more, so it must not be announced a second time.
  EXPECT_EQ("", page_->run("String(" + note + ".attr('role') || '')")) << "told again, the note is no new alert";

  ASSERT_TRUE(page_->click(c.ended));
  // Rows that end the refusal by removing a width have no text here; for the others the click
  // above has put the focus into the field again.
  if (*c.retyped) {
    ASSERT_TRUE(page_->keys({"ctrl+a"}));
    ASSERT_TRUE(page_->type(c.retyped));
  }
  // Looks for any note on the page, not only for this field's, so that a note moved elsewhere
  // would be found too.
  EXPECT_TRUE(waitFor("$('.gf-note').length === 0 && !$(" + field + ").attr('aria-invalid')"))
      << page_->run("$('#gf-breakpoints').html()");
  // Typed keys land a moment after xdotool returns.
  EXPECT_TRUE(waitFor("$(" + field + ").val() === " + Json::valueToQuotedString(c.after)))
      << page_->run("$(" + field + ").val()");
  EXPECT_EQ("", page_->run("$('#gf-alert').text()"));
}

INSTANTIATE_TEST_SUITE_P(OnTheBar, EditorPageBarRefusal, ::testing::ValuesIn(kBarRefusals),
                         [](const ::testing::TestParamInfo<BarRefusal>& info) { return std::string(info.param.key); });

// The breakpoint bar stays one line of whole tabs at the window's widths,
// the least the window takes among them, with a refusal told in it: a
// tab's name never breaks, and the note is in the bar's view.
TEST_F(EditorPageByHand, TheBreakpointBarKeepsOneLineOfWholeTabsWithANoteInView) {
  ASSERT_TRUE(page_->load(withTemplate(baseFiles(), "horizontal")));
  // Adds a third width and provokes a refusal, so the bar is as full as the test wants it: three
  // widths, the base tab and a note.
  page_->run("GF.slider.addBreakPoint('600'); GF.slider.select('default');"
             "$('#gf-bp-width-768').val('480').trigger('change'); ''");
  ASSERT_EQ("true", page_->run("String($('#gf-bp-width-768-note').length === 1)"));
  // Counts the rows by the different top edges of the tabs. A text that takes more than one
  // rectangle has been broken over lines and is listed. The note must lie within the bar's box,
  // with 1 px of tolerance to the sides for rounding.
  const std::string layout =
      "(function(){ var bar = $('#gf-breakpoints')[0].getBoundingClientRect(), tops = {}, broken = [];"
      "$('#gf-breakpoints .gf-bp').each(function(){ tops[Math.round(this.getBoundingClientRect().top)] = 1; });"
      "$('#gf-breakpoints button, #gf-breakpoints .gf-note').each(function(){"
      "  var r = document.createRange(); r.selectNodeContents(this);"
      "  if (r.getClientRects().length > 1) broken.push(this.textContent); });"
      "var n = $('#gf-bp-width-768-note')[0].getBoundingClientRect();"
      "return {rows: Object.keys(tops).length, broken: broken.join('|'),"
      "  inView: n.left >= bar.left - 1 && n.right <= bar.right + 1 && n.top >= bar.top && n.bottom <= bar.bottom}; })()";
  for (const int width : {1210, 785}) {
    SCOPED_TRACE(width);
    page_->resize(width, 900);
    // The resize takes effect some time after the call, so the layout is measured only when the
    // page itself reports the new width.
    ASSERT_TRUE(waitFor("window.innerWidth === " + std::to_string(width)));
    // Told again where the window is that wide.
    page_->run("$('#gf-bp-width-768').val('480').trigger('change'); ''");
    const Json::Value seen = page_->value(layout);
    EXPECT_EQ(1, seen["rows"].asInt()) << page_->run("$('#gf-breakpoints').html()");
    EXPECT_EQ("", seen["broken"].asString());
    EXPECT_TRUE(seen["inView"].asBool());
    const std::string results = std::string(GF_BIN_DIR) + "/../test-results";
    fs::create_directories(results);
    // The pictures are kept for a look by eye, one for each width; only the writing of them is
    // checked here.
    EXPECT_TRUE(page_->screenshot(results + "/breakpoint-bar-" + std::to_string(width) + ".png"));
  }
}

// A field of the panels is taken when the user leaves it by pressing a
// control, and that press still does what the control says: taking it
// redraws the menu (a longer text moves the buttons after it) or puts a
// note under the field (moving what is below), while the button is held.
struct FieldPress {
  const char* key;
  const char* setup;  // a script run after the load
  const char* field;
  // Sent as keys, not by script, so that the page sees the same events as from a user. For most
  // rows ctrl+a is enough, because the typed text replaces the selection.
  std::vector<std::string> clear;  // keys that empty the field
  const char* typed;
  const char* pressed;
  // Waited for after the release. It asks for both results, that of the field and that of the
  // pressed control.
  const char* done;
};

// As for the other tables, a failure prints the row's name.
void PrintTo(const FieldPress& press, std::ostream* out) { *out << press.key; }

// Each row combines a field whose taking changes the layout with a control that may move because
// of it: a longer label shifts the menu, an emptied one brings a note above Remove, a refused
// colour a note above the background buttons. The rows with a width check also that the colour
// went to 768 and not to the base chosen by the press.
const FieldPress kFieldPresses[] = {
    {"ALongerTextThenAnotherButton", "GF.menu.selected = 2; GF.render(); ''", "#gf-item-label", {"ctrl+a"},
     "About our whole wide team", "#gf-menu-host a.button:contains(Services)",
     "GF.menu.selectedItem().label === 'Services' && GF.menu.items[1].label === 'About our whole wide team'"},
    {"NoTextThenRemove", "GF.menu.selected = 2; GF.render(); ''", "#gf-item-label", {"ctrl+a", "BackSpace"}, "",
     "#gf-item-remove", "GF.menu.items.map(function (i) { return i.label; }).join('|') === 'Home|Services|Contact'"},
    {"AFontThenWebFont", "GF.showPanel('design'); ''", "#gf-font-family", {"ctrl+a"}, "Quillfern Sans",
     "#gf-google-font",
     "$('#gf-google-font').prop('checked') && GF.settings.google_font === 'Quillfern+Sans' &&"
     " GF.fontFamily() === 'Quillfern Sans'"},
    {"ARefusedColourThenNoBackground",
     "GF.showPanel('design'); GF.styles.set('default', '#gf-menu', 'background-image', 'url(x.png)'); GF.render(); ''",
     "#gf-bar-color", {"ctrl+a"}, "no colour", "#gf-bg-none",
     "GF.styles.get('default', '#gf-menu', 'background-image') === '' &&"
     " $('#gf-bar-color-note').text().indexOf('not a CSS colour') >= 0"},
    {"AColourAtAWidthThenAllWidths", "GF.showPanel('design'); GF.slider.select('768'); ''", "#gf-bar-color",
     {"ctrl+a"}, "#123456", ".gf-bp-pick:contains(All widths)",
     "GF.slider.current === 'default' && GF.styles.get('768', '#gf-menu', 'background-color') === '#123456' &&"
     " GF.styles.get('default', '#gf-menu', 'background-color') !== '#123456'"},
    // The template's design comes back whole: the colour is taken before it
    // (two steps to undo, the colour's first).
    {"AColourThenRestore",
     "GF.showPanel('design'); window.__gfBefore = GF.styles.get('default', '#gf-menu', 'background-color'); ''",
     "#gf-bar-color", {"ctrl+a"}, "#123456", "#gf-restore",
     "GF.menu.undoStack.length === 2 && window.__gfBefore !== '#123456' &&"
     " GF.styles.get('default', '#gf-menu', 'background-color') === window.__gfBefore"},
};

class EditorPageFieldPress : public EditorPageByHand, public ::testing::WithParamInterface<FieldPress> {};

TEST_P(EditorPageFieldPress, ThePressThatLeavesATypedFieldStillWorksItsControl) {
  const FieldPress& c = GetParam();
  ASSERT_TRUE(page_->load(withTemplate(baseFiles(), "horizontal")));
  // Brings the row's panel or item into view before the field is clicked; a field in a hidden
  // panel could not be.
  page_->run(c.setup);
  const std::string field = Json::valueToQuotedString(c.field);
  ASSERT_TRUE(page_->click(c.field));
  ASSERT_TRUE(waitFor("$(document.activeElement).is(" + field + ")"));
  ASSERT_TRUE(page_->keys(c.clear));
  // The row without a text is about the emptied field, and the wait after this then confirms that
  // the field is empty.
  if (*c.typed) {
    ASSERT_TRUE(page_->type(c.typed));
  }
  ASSERT_TRUE(waitFor("$(" + field + ").val() === " + Json::valueToQuotedString(c.typed)));

  // Held as a hand holds it: the field has been left before the button goes up.
  ASSERT_TRUE(page_->press(c.pressed));
  // Only recorded here and checked after the release, so that the mouse button does not stay down
  // if the field kept the focus.
  const bool left = waitFor("!$(document.activeElement).is(" + field + ")");
  ASSERT_TRUE(page_->release());
  // Without this the next check could pass for the wrong reason: the field would have been taken
  // by the release and not by the press.
  EXPECT_TRUE(left);
  EXPECT_TRUE(waitFor(c.done)) << "texts " << labels() << ", selected "
                               << page_->run("String(GF.menu.selected)") << ", web font "
                               << page_->run("String(GF.settings.google_font)");
}

INSTANTIATE_TEST_SUITE_P(InThePanels, EditorPageFieldPress, ::testing::ValuesIn(kFieldPresses),
                         [](const ::testing::TestParamInfo<FieldPress>& info) { return std::string(info.param.key); });

// A press that leaves a field and becomes a drag brings no click: the field
// is taken as the drag starts, so the user drags over the menu as it will be.
TEST_F(EditorPageByHand, AFieldLeftByADragIsTakenAsTheDragStarts) {
  ASSERT_TRUE(page_->load(withTemplate(baseFiles(), "horizontal")));
  // The id 2 is About, the second item, so its text is the one at index 1 below. Contact, which is
  // dragged, lies behind it and is moved by the longer text.
  page_->run("GF.menu.selected = 2; GF.render(); ''");
  ASSERT_TRUE(page_->click("#gf-item-label"));
  ASSERT_TRUE(waitFor("$(document.activeElement).is('#gf-item-label')"));
  ASSERT_TRUE(page_->keys({"ctrl+a"}));
  ASSERT_TRUE(page_->type("About our whole wide team"));
  ASSERT_TRUE(waitFor("$('#gf-item-label').val() === 'About our whole wide team'"));

  ASSERT_TRUE(page_->press("#gf-menu-host a.button:contains(Contact)"));
  // Moved with the button held, past the distance that starts a drag; the
  // button goes up whatever happens, so no later test finds it held.
  bool moved = true;
  // Four moves of 6 px make 24 px downwards. Several small ones are used, as a hand would do,
  // because a drag is recognised from movement with the button held.
  for (int step = 0; step < 4 && moved; ++step) {
    moved = page_->runTool({"/usr/bin/xdotool", "mousemove_relative", "--", "0", "6"});
  }
  // The class is the one jQuery UI gives to the element being dragged. Both waits are done before
  // the release, since the text has to be in the menu while the drag is still going on.
  const bool dragging = waitFor("$('.ui-draggable-dragging').length === 1");
  const bool taken = waitFor("GF.menu.items[1].label === 'About our whole wide team'");
  ASSERT_TRUE(page_->release());
  ASSERT_TRUE(moved);
  EXPECT_TRUE(dragging);
  EXPECT_TRUE(taken) << labels();
  // The drag has to end with the release; an element left hanging on the pointer would mean that
  // the page missed it.
  EXPECT_TRUE(waitFor("$('.ui-draggable-dragging').length === 0"));
}

// The same kind of session as with the mouse, but the controls are reached with Tab only, so a
// control that cannot get the focus makes tabTo fail.
TEST_F(EditorPageByHand, DesignAMenuWithTheKeyboardAlone) {
  ASSERT_TRUE(page_->load(withTemplate(baseFiles(), "horizontal")));
  // Keys go to the window that has the focus, so the window must have it before the first Tab.
  ASSERT_TRUE(page_->focusWindow());
  ASSERT_TRUE(tabTo("#gf-palette button:contains(Blog)"));
  ASSERT_TRUE(page_->keys({"space"}));
  ASSERT_TRUE(waitFor("GF.menu.items.length === 5")) << labels();

  // Select About in the preview with Return and rename it.
  ASSERT_TRUE(tabTo("#gf-menu-host a.button:contains(About)"));
  ASSERT_TRUE(page_->keys({"Return"}));
  ASSERT_TRUE(waitFor("GF.menu.selectedItem() && GF.menu.selectedItem().label === 'About'"));
  EXPECT_EQ("true", page_->run("String($(document.activeElement).is('#gf-menu-host a.gf-selected'))"))
      << "the focus stays on the selected item";
  ASSERT_TRUE(tabTo("#gf-item-label"));
  ASSERT_TRUE(page_->keys({"ctrl+a"}));
  ASSERT_TRUE(page_->type("Team = us"));
  // Leaving the field is what takes the text into the model; the typing alone does not.
  ASSERT_TRUE(page_->keys({"Tab"}));
  ASSERT_TRUE(waitFor("GF.menu.items[1].label === 'Team = us'")) << labels();
  ASSERT_TRUE(tabTo("#gf-item-right"));
  ASSERT_TRUE(page_->keys({"space"}));
  ASSERT_TRUE(waitFor("GF.menu.items[2].label === 'Team = us'")) << labels();

  // A stock background, picked by its button.
  ASSERT_TRUE(tabTo("#gf-tabs button:contains(Design)"));
  ASSERT_TRUE(page_->keys({"space"}));
  ASSERT_TRUE(waitFor("$('#gf-panel-design').is(':visible')"));
  ASSERT_TRUE(tabTo("#gf-bg-stock button[aria-label='dusk.jpg']"));
  ASSERT_TRUE(page_->keys({"Return"}));
  ASSERT_TRUE(waitFor("GF.styles.get('default', '#gf-menu', 'background-image').indexOf('dusk.jpg') > 0"));

  // A breakpoint typed in the bar, then a colour for it.
  ASSERT_TRUE(tabTo("input[aria-label='New breakpoint width']"));
  ASSERT_TRUE(page_->type("600"));
  ASSERT_TRUE(page_->keys({"Return"}));
  ASSERT_TRUE(waitFor("GF.slider.current === 600")) << page_->run("GF.slider.listWidth()");
  // The bar colour belongs to the width being edited, which is the 600 just added. The last two
  // checks tell that block from the base.
  ASSERT_TRUE(tabTo("#gf-bar-color"));
  ASSERT_TRUE(page_->type("#123456"));
  ASSERT_TRUE(page_->keys({"Tab"}));
  ASSERT_TRUE(waitFor("GF.styles.get('600', '#gf-menu', 'background-color') === '#123456'"));
  EXPECT_NE("#123456", page_->run("GF.styles.get('default', '#gf-menu', 'background-color')"));
}

// What AT-SPI reports of the page, one accessible a line.
std::vector<Json::Value> accessibleLines(const std::string& dump) {
  // Reads the output of gf-atspi-dump, one JSON object a line. Lines that do not parse to an
  // object are passed over, so other output in between does no harm.
  std::vector<Json::Value> lines;
  std::istringstream in(dump);
  std::string line;
  while (std::getline(in, line)) {
    Json::Value node = parsed(line);
    if (node.isObject()) lines.push_back(node);
  }
  return lines;
}

// Takes blanks, tabs and newlines off both ends; "  a " becomes "a". A text of nothing else has no
// first character to find, and the answer is then empty.
std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\n");
  const auto last = text.find_last_not_of(" \t\n");
  return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

// One control that must be found in the accessible tree. Several roles are allowed because a
// button that can stay pressed may be reported as either kind.
struct Widget {
  std::string roles;  // accepted role names, separated by "|"
  std::string name;
};

// Reads the window as a screen reader would, through a second process, and holds it against lists
// of the controls each panel should offer: each must be shown, usable, inside the window and clear
// of the others.
TEST_F(EditorPageByHand, ControlsReadThroughAccessibilityAreShownUsableAndApart) {
  page_->resize(1280, 1000);
  Json::Value files = withTemplate(baseFiles(), "horizontal");
  // The picture on disk too, so the screenshot shows it.
  files[templates() + "/images/uploads/icons/star.png"] = "";
  // Any small picture will do; this one is at hand in the template. The copy in the images folder
  // stands for the one the application would make when the icon is chosen.
  const fs::path picture = gf::test::shareDir() / "editor/templates/horizontal/images/checkbox_on_16.png";
  for (const char* folder : {"/images/uploads/icons", "/images"}) {
    fs::create_directories(templates() + folder);
    fs::copy_file(picture, templates() + folder + "/star.png");
  }
  ASSERT_TRUE(page_->load(files));
  // A selected item with an icon, and a breakpoint chosen.
  ASSERT_TRUE(page_->click("#gf-menu-host a.button:contains(About)"));
  ASSERT_TRUE(waitFor("GF.menu.selectedItem() !== null"));
  ASSERT_TRUE(page_->click("#gf-icon-uploads button[aria-label='star.png']"));
  ASSERT_TRUE(waitFor("$('#gf-menu-host .gf-icon').length === 1"));
  ASSERT_TRUE(page_->click(".gf-bp-pick:contains(480)"));
  ASSERT_TRUE(waitFor("GF.slider.current === 480"));

  // These are there whichever panel is open: the panel tabs, the breakpoint bar and the menu in
  // the preview. The names are what the accessible tree gives, so they include labels that are not
  // visible as text.
  const std::vector<Widget> common = {
      {"push button", "Elements"}, {"push button", "Design"}, {"push button", "Theme"},
      {"push button|toggle button", "All widths"}, {"push button|toggle button", "\u2264 768 px"},
      {"push button|toggle button", "\u2264 480 px"}, {"entry", "Width of breakpoint 768"},
      {"push button", "Remove breakpoint 768"}, {"entry", "New breakpoint width"}, {"push button", "Add breakpoint"},
      {"link", "Home"}, {"link", "About"}, {"link", "Services"}, {"link", "Contact"}};
  const std::map<std::string, std::vector<Widget>> panels = {
      {"Elements",
       {{"push button", "Blog"}, {"push button", "Shop"}, {"entry", "Text"}, {"entry", "Link"},
        {"push button", "Move back"}, {"push button", "Move on"}, {"push button", "Remove"},
        {"push button", "star.png"}, {"push button", "Upload icon\u2026"}, {"push button", "No icon"}}},
      {"Design",
       {{"push button", "Switch"}, {"entry", "Menu bar: Bar colour"}, {"combo box", "Menu bar: Layout"},
        {"entry", "Menu bar: Padding"}, {"entry", "Buttons: Padding"}, {"entry", "Buttons: Text colour"},
        {"entry", "Buttons: Font size"}, {"combo box", "Buttons: Text decoration"},
        {"entry", "Buttons on hover: Hover colour"}, {"entry", "Buttons on hover: Hover text colour"},
        {"entry", "Selected button only: Text colour"}, {"entry", "Selected button only: Button colour"},
        {"entry", "Selected button only: Hover colour"}, {"entry", "Font"}, {"check box", "Web font"},
        {"combo box", "Background of"},
        {"push button", "dusk.jpg"}, {"push button", "None"}, {"push button", "Restore the template's design"}}},
      {"Theme", {{"link", "aqua"}, {"link", "coral"}, {"link", "graphite"}, {"link", "More designs"}}}};

  const std::string results = std::string(GF_BIN_DIR) + "/../test-results";
  fs::create_directories(results);
  // Left, top, width and height of the window on the screen, the same coordinates in which the
  // dump gives its boxes.
  const std::vector<int> window = page_->windowBox();
  ASSERT_EQ(4U, window.size());
  for (const auto& [panel, own] : panels) {
    ASSERT_TRUE(page_->click("#gf-tabs button:contains(" + panel + ")"));
    ASSERT_TRUE(waitFor("$('#gf-panel-" + std::string(panel == "Elements" ? "elements" : panel == "Design" ? "design" : "theme") +
                        "').is(':visible')"));
    // Gives the panel 300 ms after it has become visible, so that the screenshot and the dump do
    // not catch it half drawn. The variable holds the panel's name, so the value of an earlier
    // round does not end the wait.
    page_->run("setTimeout(function () { window.__shown = '" + panel + "'; }, 300); ''");
    ASSERT_TRUE(waitFor("window.__shown === '" + panel + "'"));
    EXPECT_TRUE(page_->screenshot(results + "/editor-page-" + panel + ".png"));

    // The order counts in the overlap check below, where each control is compared with those
    // before it in this list.
    std::vector<Widget> expected = common;
    expected.insert(expected.end(), own.begin(), own.end());
    // A long panel scrolls: each control is checked where the sidebar shows it.
    std::vector<bool> seen(expected.size(), false);
    // Reads the panel at its top and at its bottom; the second value is far beyond any height and
    // is cut by the browser to the last position.
    for (const char* scroll : {"0", "1e6"}) {
      page_->run("$('#gf-sidebar').scrollTop(" + std::string(scroll) + "); ''");
      // The side bar's visible box on the screen: a control it shows only in
      // part (scrolled half out of it) is checked at the other scroll.
      const Json::Value side = page_->value(
          "(function(){ var r = $('#gf-sidebar')[0].getBoundingClientRect(); return [r.left, r.top, r.right, r.bottom]; })()");
      // True for a control that one edge of the side bar cuts through. With an edge at 400, a box
      // from 380 to 410 is cut, while one from 380 to 401 still counts as whole, 1 px being
      // allowed for rounding. The window's origin is taken off first, because the page measures
      // from there.
      const auto halfScrolledOut = [&](const Json::Value& node) {
        const int x = node["x"].asInt() - window[0], y = node["y"].asInt() - window[1];
        const auto across = [&](int edge) { return y < edge && y + node["h"].asInt() > edge + 1; };
        return x >= side[0].asInt() && x < side[2].asInt() && (across(side[1].asInt()) || across(side[3].asInt()));
      };
      std::vector<Json::Value> found;
      std::string dump;
      for (int attempt = 0; attempt < 12; ++attempt) {
        dump.clear();
        // The dump runs as its own process and is given this process's id, so the test's window
        // can answer while its tree is read.
        ASSERT_TRUE(page_->runTool({std::string(GF_BIN_DIR) + "/gf-atspi-dump", std::to_string(getpid())}, &dump));
        const auto nodes = accessibleLines(dump);
        found.clear();
        // The list found keeps one entry for each expected control, in the same order, with null
        // where nothing fits, so that both lists can be read with one index.
        for (const Widget& widget : expected) {
          Json::Value match;
          for (const auto& node : nodes) {
            // The first match in the tree counts. The name must be equal after trimming, the node
            // must be showing and not cut by the side bar. The bars around the role keep "button"
            // from matching within "push button".
            if (trimmed(node["name"].asString()) == widget.name && node["showing"].asBool() && !halfScrolledOut(node) &&
                ("|" + widget.roles + "|").find("|" + node["role"].asString() + "|") != std::string::npos) {
              match = node;
              break;
            }
          }
          found.push_back(match);
        }
        std::size_t missing = 0;
        // Only controls that have not been seen at an earlier scroll are counted, each true adding
        // 1, so what was found at the top is not waited for at the bottom.
        for (std::size_t i = 0; i < found.size(); ++i) missing += !found[i].isObject() && !seen[i];
        // Some controls cannot be seen at a given scroll, so a missing one is no failure here.
        // After the fourth reading the loop goes on with what it has, and the check at the end of
        // the panel decides.
        if (missing == 0 || attempt >= 3) break;  // the tree fills in shortly after a change
        page_->run("setTimeout(function () { window.__tick = (window.__tick || 0) + 1; }, 250); ''");
        page_->waitFor("window.__tick > " + std::to_string(attempt));
      }
      // Keeps the raw tree beside the screenshots, one file for each panel and scroll, so that a
      // failure can be looked into afterwards.
      std::ofstream(results + "/editor-page-" + panel + "-" + (scroll[0] == '0' ? "top" : "bottom") + ".atspi.jsonl")
          << dump;
      for (std::size_t i = 0; i < expected.size(); ++i) {
        const Json::Value& node = found[i];
        // Not in view at this scroll; the other one may still show it.
        if (!node.isObject()) continue;
        seen[i] = true;
        const std::string what = panel + ": " + expected[i].roles + " \"" + expected[i].name + "\"";
        EXPECT_TRUE(node["sensitive"].asBool()) << what;
        const int x = node["x"].asInt(), y = node["y"].asInt(), w = node["w"].asInt(), h = node["h"].asInt();
        // The whole box must lie in the window and have a size; a control with no width or height
        // could neither be seen nor be pressed.
        EXPECT_TRUE(w > 0 && h > 0 && x >= window[0] && y >= window[1] && x + w <= window[0] + window[2] &&
                    y + h <= window[1] + window[3])
            << what << " at " << x << "," << y << " " << w << "x" << h << " is not inside the window";
        // Going only up to i compares each pair once. Both boxes come from the same reading, so
        // the scroll position is the same for the two.
        for (std::size_t j = 0; j < i; ++j) {
          const Json::Value& other = found[j];
          if (!other.isObject()) continue;
          const int ox = other["x"].asInt(), oy = other["y"].asInt();
          // Two boxes are apart if one ends before the other begins, across or down; boxes that
          // just touch are allowed. One at x 10 with width 20 and another at x 30 pass, since 10 +
          // 20 <= 30.
          const bool apart = x + w <= ox || ox + other["w"].asInt() <= x || y + h <= oy || oy + other["h"].asInt() <= y;
          EXPECT_TRUE(apart) << what << " overlaps \"" << expected[j].name << "\"";
        }
      }
    }
    for (std::size_t i = 0; i < expected.size(); ++i) {
      // The final word on each control: it must have been found whole at the top or at the bottom
      // of the panel.
      EXPECT_TRUE(seen[i]) << panel << ": " << expected[i].roles << " \"" << expected[i].name
                           << "\" is not shown";
    }
  }
}

}  // namespace
