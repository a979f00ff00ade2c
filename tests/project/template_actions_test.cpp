/*
 * Checks the template, upload and delete actions on real folders: a test routes a message to the
 * app controller through a CoreRig, then compares the file tree, the messages sent on the way and
 * the error lines. In the fixtures the page is a stub, so what it would be told is read from the
 * rig's log; the last test puts the real web view over a scripted page instead. UploadTest and
 * DeleteTest add request builders to the common fixture. Tests that check exact lists after some
 * setup clear the log first, since the log also holds what the setup sent.
 */
#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include "Controllers/AppController.h"
#include "Controllers/ProjectController.h"
#include "Interfaces/WebBrowser.h"
#include "CoreRig.h"
#include "Dispatcher/MessageTypes.h"

namespace gf::test {
namespace {

namespace fs = boost::filesystem;

// Every file and folder below root, relative, with the files' contents.
std::map<std::string, std::string> TreeWithFolders(const std::string& root) {
  std::map<std::string, std::string> entries;
  // The iterator throws on a missing root, so a missing folder gives the same empty map as an
  // empty one.
  if (!fs::exists(root)) return entries;
  for (fs::recursive_directory_iterator it(root), end; it != end; ++it) {
    // Names keep their leading slash: below root "/a", the path "/a/b/c" becomes "/b/c", ready to
    // be appended to another folder.
    const std::string name = it->path().string().substr(root.size());
    // Folders get an entry of their own, so an empty folder left behind or lost also makes two
    // trees differ.
    entries[name] = fs::is_regular_file(it->path()) ? CoreRig::ReadFile(it->path().string()) : "<dir>";
  }
  return entries;
}

// The controller on real files: the working folder of a fresh HOME and the
// shipped templates; the page at 14000 only records.
struct TemplateActionsTest : ::testing::Test {
  TemplateActionsTest() {
    rig.Attach<AppController>(eControllerApp);
    rig.Stub(eInterfaceWebBrowser);
  }
  std::string Send(int message, const std::string& text = "") {
    return rig.Route(eControllerApp, message, text);
  }
  std::string Templates() const { return rig.Working() + "/editor/users/templates"; }
  std::string Uploads(const std::string& kind) const {
    return Templates() + "/images/uploads/" + kind;
  }
  // Path look-ups are left out, so a test can fix the order of the other file operations without
  // fixing how often a path is asked for.
  std::vector<std::string> FileSends() {
    std::vector<std::string> sends;
    for (const Sent& sent : rig.Log())
      if (sent.receiver == eInterfaceFileSystem && sent.message != eMsgFileSystemPathTo)
        sends.push_back(std::to_string(sent.message));
    return sends;
  }

  CoreRig rig;
};

// ---- orientation ----------------------------------------------------------------

TEST_F(TemplateActionsTest, ApplyingTheHorizontalTemplateInstallsItThenReloads) {
  CoreRig::WriteFile(Templates() + "/stale.css", "old");
  CoreRig::WriteFile(rig.Working() + "/preview/index.html", "old preview");
  EXPECT_EQ(Send(eMsgAppApplyTemplate, R"({"params":"horizontal_menu"})"), "");

  // The order is part of the check: the one message in the 14000 range comes last, so the page
  // reloads only after the file work.
  std::vector<std::string> sent;
  for (const Sent& s : rig.Log())
    if (s.message != eMsgFileSystemPathTo) sent.push_back(std::to_string(s.message));
  EXPECT_EQ(sent, (std::vector<std::string>{"11118", "13122", "19103", "13106", "13106", "19103",
                                            "19103", "13105", "13105", "13111", "13104", "13104",
                                            "14103"}));
  // The first text is the request's "params" value written back as JSON, hence its quotes and
  // newline; the other two are the source and target folders.
  EXPECT_EQ(rig.Logged(19103),
            (std::vector<std::string>{"\"horizontal_menu\"\n",
                                      rig.Resources() + "/editor/templates/horizontal", Templates()}));
  EXPECT_EQ(rig.SentTo(eMsgWebBrowserLoadContent)[0].text, " ");

  // The expected tree is put together from the shipped sources: the orientation's template, its
  // theme below /themes, the marker and two settings files. Comparing whole trees also proves that
  // stale.css went.
  const std::string b = rig.Resources() + "/editor";
  auto expected = TreeWithFolders(b + "/templates/horizontal");
  for (const auto& [name, content] : TreeWithFolders(b + "/themes/horizontal")) expected["/themes" + name] = content;
  // Walking the theme folder lists only what lies below it, so the folder's own entry is added by
  // hand.
  expected["/themes"] = "<dir>";
  // The marker of the installed orientation is the bare word; with a newline after it, restoring
  // would refuse it.
  expected["/stylesheets/template.css"] = "horizontal";
  expected["/settings.json"] = CoreRig::ReadFile(b + "/javascript/settings.json");
  expected["/defaultSettings.json"] = CoreRig::ReadFile(b + "/javascript/defaultSettings.json");
  EXPECT_EQ(TreeWithFolders(Templates()), expected);
  EXPECT_FALSE(CoreRig::Exists(rig.Working() + "/preview/index.html"));
  EXPECT_EQ(Send(eMsgAppGetCurrentTemplate), "{\"var\":\"horizontal\"}\n");
}

TEST_F(TemplateActionsTest, AnUnknownOrientationLeavesTheProjectAsItIs) {
  Send(eMsgAppApplyTemplate, R"({"params":"vertical_menu"})");
  CoreRig::WriteFile(Templates() + "/images/uploads/icons/mine.png", "png");
  const auto before = TreeWithFolders(Templates());
  // Near misses as well as nonsense: one extra character, a missing value, an object in place of
  // the text, and input that does not parse.
  for (const char* request : {R"({"params":"diagonal"})", R"({"params":"horizontal_menu!"})", "{}",
                              R"({"params":{"a":"horizontal"}})", "not json"}) {
    rig.ClearLog();
    EXPECT_EQ(Send(eMsgAppApplyTemplate, request), "") << request;
    // The trail holds the request alone, so the refusal comes before any message to the file
    // system.
    EXPECT_EQ(rig.Trail(), std::vector<std::string>{"11000/11118"}) << request;
    EXPECT_EQ(rig.Logged(), std::vector<std::string>{"Unknown template orientation on ApplyTemplateAction"});
  }
  EXPECT_EQ(TreeWithFolders(Templates()), before);
  EXPECT_EQ(Send(eMsgAppGetCurrentTemplate), "{\"var\":\"vertical\"}\n");
}

// Every uploaded picture, used by an item or not, is still offered after
// the switch; nothing is left behind in the staging folders.
TEST_F(TemplateActionsTest, UploadedPicturesSurviveAnOrientationSwitch) {
  Send(eMsgAppApplyTemplate, R"({"params":"horizontal_menu"})");
  CoreRig::WriteFile(Uploads("icons") + "/My_Logo.png", "png bytes");
  CoreRig::WriteFile(Uploads("icons") + "/unused(2).png", "other png");
  CoreRig::WriteFile(Uploads("backgrounds") + "/sky.jpg", "jpg bytes");
  const auto uploaded = TreeWithFolders(Templates() + "/images/uploads");

  // The switch goes to the other orientation and back, so the pictures have to survive twice, the
  // second time from the result of the first.
  for (const char* orientation : {R"({"params":"vertical_menu"})", R"({"params":"horizontal_menu"})"}) {
    EXPECT_EQ(Send(eMsgAppApplyTemplate, orientation), "");
    EXPECT_EQ(TreeWithFolders(Templates() + "/images/uploads"), uploaded) << orientation;
  }
  EXPECT_EQ(CoreRig::ReadFile(Templates() + "/stylesheets/template.css"), "horizontal");
  EXPECT_TRUE(rig.Logged(19105).empty());
  const std::string staging = rig.Working() + "/decompress_folder";
  // The staging folder may be gone or empty. Existence is tested first because is_empty fails on a
  // missing path.
  EXPECT_TRUE(!fs::exists(staging) || fs::is_empty(staging));
}

TEST_F(TemplateActionsTest, RestoringCopiesTheCurrentOrientationsDefaultsAgain) {
  Send(eMsgAppApplyTemplate, R"({"params":"vertical_menu"})");
  const auto installed = TreeWithFolders(Templates());
  // Three edits with two fates: the first two are undone by restoring, while defaultSettings.json
  // keeps its edited text.
  CoreRig::WriteFile(Templates() + "/stylesheets/style.css", "edited");
  CoreRig::WriteFile(Templates() + "/settings.json", "{\"edited\":true}");
  CoreRig::WriteFile(Templates() + "/defaultSettings.json", "{\"kept\":true}");
  rig.ClearLog();

  EXPECT_EQ(Send(eMsgAppRestoreDefaultTemplate, "ignored"), "");
  EXPECT_EQ(FileSends(), (std::vector<std::string>{"13103", "13110", "13105", "13105", "13104"}));
  // The log was cleared after the install, so copies 0 and 1 belong to the restore: the template
  // first, then the theme.
  EXPECT_EQ(Parse(rig.SentTo(eMsgFileSystemCopyDir)[0].text)["source"],
            rig.Resources() + "/editor/templates/vertical");
  EXPECT_EQ(Parse(rig.SentTo(eMsgFileSystemCopyDir)[1].text)["source"],
            rig.Resources() + "/editor/themes/vertical");
  auto expected = installed;
  expected["/defaultSettings.json"] = "{\"kept\":true}";
  EXPECT_EQ(TreeWithFolders(Templates()), expected);
  // Restoring, unlike applying, does not ask the page to load.
  EXPECT_TRUE(rig.SentTo(eMsgWebBrowserLoadContent).empty());
}

TEST_F(TemplateActionsTest, RestoringTakesOnlyTheTwoKnownWordsFromTheMarker) {
  // The marker's word ends up in the path of the folder to copy from, so a text such as "../x"
  // would lead out of the templates folder. Only an exact match counts: an empty marker or a
  // trailing newline is logged as an error. A missing marker is passed over without a log line.
  const struct {
    const char* marker;  // nullptr: no marker file
    const char* error;
  } cases[] = {
      {nullptr, nullptr},
      {"../x", "Unknown template orientation on RestoreDefaultTemplate"},
      {"../../../../../../etc", "Unknown template orientation on RestoreDefaultTemplate"},
      {"horizontal\n", "Unknown template orientation on RestoreDefaultTemplate"},
      {"", "Unknown template orientation on RestoreDefaultTemplate"},
  };
  for (const auto& c : cases) {
    // Starting from nothing keeps one case's marker out of the next; in the nullptr case the
    // folder does not exist at all.
    fs::remove_all(Templates());
    if (c.marker != nullptr) CoreRig::WriteFile(Templates() + "/stylesheets/template.css", c.marker);
    const auto before = TreeWithFolders(Templates());
    rig.ClearLog();
    EXPECT_EQ(Send(eMsgAppRestoreDefaultTemplate), "");
    EXPECT_TRUE(rig.SentTo(eMsgFileSystemCopyDir).empty());
    EXPECT_TRUE(rig.SentTo(eMsgFileSystemCopyFile).empty());
    EXPECT_EQ(rig.Logged(), c.error ? std::vector<std::string>{c.error} : std::vector<std::string>{});
    EXPECT_EQ(TreeWithFolders(Templates()), before);
  }
}

// ---- uploads ----------------------------------------------------------------------

struct UploadTest : TemplateActionsTest {
  // The "type" member is JSON held in a text, not an object: kind "icons" gives the text
  // {"type":"icons"}. The kind is pasted in unescaped, so it must hold no quote or backslash;
  // tests of odd kinds build the request themselves.
  std::string Upload(const std::string& file, const std::string& kind) {
    Json::Value request(Json::objectValue);
    request["file"] = file;
    request["type"] = "{\"type\":\"" + kind + "\"}";
    return rig.Route(eControllerApp, eMsgAppUploadFile, request);
  }
  // The content is made from the name, so a copy can be traced to its source.
  std::string Picture(const std::string& name) {
    const std::string path = rig.home.Root() + "/Pictures/" + name;
    CoreRig::WriteFile(path, "image " + name);
    return path;
  }
  // What the page was told last: the uploaded file's path.
  std::string ToldPath() {
    // Two layers to undo: the message is JSON, and its "params" is a text that holds JSON again.
    // At least one message must have been sent, or back() has nothing to return.
    const Json::Value call = Parse(rig.SentTo(eMsgWebBrowserSendMessage).back().text);
    EXPECT_EQ(call["method"], 14210);
    return Parse(call["params"].asString())["path"].asString();
  }
};

TEST_F(UploadTest, AFileGoesIntoItsKindsFolderUnderAFreeName) {
  const std::string logo = Picture("My Logo.png");
  // One picture is uploaded three times. The space becomes an underscore, and once My_Logo.png is
  // taken the numbers start at 2, not 1.
  const char* told[] = {"My_Logo.png", "My_Logo(2).png", "My_Logo(3).png"};
  for (const char* name : told) {
    EXPECT_EQ(Upload(logo, "icons"), "");
    // The page is given the path relative to the editor folder, while the file itself is looked up
    // by its full path.
    EXPECT_EQ(ToldPath(), std::string("/users/templates/images/uploads/icons/") + name);
    EXPECT_EQ(CoreRig::ReadFile(Uploads("icons") + "/" + name), "image My Logo.png");
  }
  // The page gets its own request text back beside the path.
  const auto last = rig.SentTo(eMsgWebBrowserSendMessage).back().text;
  EXPECT_EQ(Parse(last)["params"],
            "{\"path\":\"/users/templates/images/uploads/icons/My_Logo(3).png\","
            "\"type\":\"{\\\"type\\\":\\\"icons\\\"}\"}\n");
  EXPECT_TRUE(rig.Logged().empty());
}

TEST_F(UploadTest, TheNumberGoesBeforeTheExtension) {
  // The number goes before the last dot, so "x.tar.gz" gives "x.tar(2).gz". A dot at the very
  // start does not begin an extension: ".hidden" is numbered at its end, like a name without a
  // dot.
  const struct {
    const char* name;
    const char* second;
  } cases[] = {
      {"a.png", "a(2).png"},
      {"photo.jpeg", "photo(2).jpeg"},
      {"README", "README(2)"},
      {".hidden", ".hidden(2)"},
      {"x.tar.gz", "x.tar(2).gz"},
      {"ab", "ab(2)"},
  };
  for (const auto& c : cases) {
    const std::string file = Picture(c.name);
    Upload(file, "backgrounds");
    // The repeat is what forces a number, as the first upload has taken the plain name.
    Upload(file, "backgrounds");
    EXPECT_EQ(ToldPath(), std::string("/users/templates/images/uploads/backgrounds/") + c.second)
        << c.name;
    EXPECT_TRUE(CoreRig::Exists(Uploads("backgrounds") + "/" + c.second)) << c.name;
  }
}

// A picture whose copy fails is not announced to the page (its icon would
// point at nothing): the user is told, and the uploads keep no piece of it.
TEST_F(UploadTest, APictureThatCannotBeCopiedIsReportedAndNotAnnounced) {
  rig.Stub(eInterfaceAlerts);
  const std::string pictures = rig.home.Root() + "/Pictures";
  // A folder with a picture's name exists but cannot be read as a file.
  fs::create_directories(pictures + "/folder.png");
  // With a plain file in the folder's place, creating anything below it fails whatever the user's
  // permissions are.
  CoreRig::WriteFile(Uploads("backgrounds"), "a file where the kind's folder goes");
  const struct {
    const char* label;
    std::string file;
    const char* kind;
  } cases[] = {
      {"the picture vanished", pictures + "/gone.png", "icons"},
      {"the picture cannot be read", pictures + "/folder.png", "icons"},
      {"the folder cannot be written", Picture("sky.jpg"), "backgrounds"},
  };
  for (const auto& c : cases) {
    // Taken anew for each case, because an earlier failure may already have left the icons folder.
    const auto uploads = TreeWithFolders(Templates() + "/images/uploads");
    rig.ClearLog();
    EXPECT_EQ(Upload(c.file, c.kind), "") << c.label;
    EXPECT_TRUE(rig.SentTo(eMsgWebBrowserSendMessage).empty()) << c.label;
    const auto alerts = rig.SentTo(eMsgAlertsDisplayEditorAlertDialog);
    ASSERT_EQ(alerts.size(), 1u) << c.label;
    const std::string name = c.file.substr(c.file.rfind('/') + 1);
    // The user sees only the file name, in curly quotes; the full path goes to the log.
    EXPECT_NE(Parse(alerts[0].text)["message"].asString().find("\u201c" + name + "\u201d"),
              std::string::npos)
        << c.label << ": " << alerts[0].text;
    EXPECT_EQ(Parse(alerts[0].text)["okButton"], "OK") << c.label;
    EXPECT_EQ(rig.Logged(), std::vector<std::string>{"The picture " + c.file +
                                                     " could not be copied on UploadFileAction"})
        << c.label;
    auto expected = uploads;
    // The first case adds this folder even though its copy fails; later cases find it in their
    // snapshot, so nothing is added.
    if (!expected.count("/icons")) expected["/icons"] = "<dir>";  // made for the copy
    EXPECT_EQ(TreeWithFolders(Templates() + "/images/uploads"), expected) << c.label;
  }
}

TEST_F(UploadTest, AKindOrFileThatWouldLeaveItsFolderIsRefused) {
  const std::string logo = Picture("logo.png");
  const struct {
    std::string file;
    std::string typeText;  // the "type" member as the page sends it
  } cases[] = {
      {logo, R"({"type":"../../../../escape"})"},
      {logo, R"({"type":"a/b"})"},
      {logo, R"({"type":".."})"},
      {logo, R"({"type":"."})"},
      {logo, R"({"type":""})"},
      {logo, R"({"type":"a\\b"})"},
      {logo, R"({"type":"tab\there"})"},
      {logo, R"({"type":5})"},
      {logo, R"({"kind":"icons"})"},
      {logo, "not json"},
      {"logo.png", R"({"type":"icons"})"},
      {rig.home.Root() + "/Pictures/", R"({"type":"icons"})"},
      {rig.home.Root() + "/Pictures/..", R"({"type":"icons"})"},
      {"", R"({"type":"icons"})"},
  };
  for (const auto& c : cases) {
    Json::Value request(Json::objectValue);
    request["file"] = c.file;
    request["type"] = c.typeText;
    rig.ClearLog();
    EXPECT_EQ(rig.Route(eControllerApp, eMsgAppUploadFile, request), "") << c.typeText << c.file;
    EXPECT_EQ(rig.Logged(),
              std::vector<std::string>{"Invalid \"type\" or \"file\" param on UploadFileAction"})
        << c.typeText << " " << c.file;
    EXPECT_EQ(rig.Trail(), std::vector<std::string>{"11000/11117"}) << c.typeText << c.file;
  }
  // Not even the uploads folder exists, so the checks run before any folder is made.
  EXPECT_FALSE(CoreRig::Exists(rig.Working() + "/editor/users/templates/images"));
  EXPECT_FALSE(CoreRig::Exists(rig.home.Root() + "/escape"));
  // Not a text at all.
  rig.ClearLog();
  // The kind itself would be accepted, but "type" is an object here instead of a text holding
  // JSON.
  rig.Route(eControllerApp, eMsgAppUploadFile, Parse("{\"file\":\"" + logo + "\",\"type\":{\"type\":\"icons\"}}"));
  EXPECT_EQ(rig.Trail(), std::vector<std::string>{"11000/11117"});
}

// ---- deleting ----------------------------------------------------------------------

struct DeleteTest : TemplateActionsTest {
  // Takes a JSON value and not a string, so that a number or null can be sent too.
  std::string Delete(const Json::Value& relative) {
    Json::Value request(Json::objectValue);
    request["params"] = relative;
    return rig.Route(eControllerApp, eMsgAppDeleteFile, request);
  }
};

TEST_F(DeleteTest, OnlyWhatLiesStrictlyInsideTheEditorFolderIsDeleted) {
  const std::string editor = rig.Working() + "/editor";
  const std::string outside = rig.home.Root() + "/outside";
  CoreRig::WriteFile(outside + "/victim.txt", "keep me");
  CoreRig::WriteFile(rig.Working() + "/sibling.txt", "keep me");
  CoreRig::WriteFile(editor + "/users/templates/images/uploads/icons/a.png", "png");
  // A path through this link lies inside the editor folder by its text but outside once resolved,
  // so comparing text alone would let it pass.
  fs::create_directory_symlink(outside, editor + "/users/out");

  // Paths that climb out, one through the link, four spellings of the editor folder itself, a
  // control character, and values that are no text. For example, "/users/../../sibling.txt" climbs
  // from users to the editor folder and on to the working folder, where sibling.txt lies.
  const Json::Value refused[] = {"../sibling.txt",   "/../sibling.txt", "/users/../../sibling.txt",
                                 "/users/out/victim.txt", "",            "/",
                                 "/.",               "//",              "/users/a\x01.png",
                                 5,                  Json::Value()};
  for (const Json::Value& relative : refused) {
    rig.ClearLog();
    EXPECT_EQ(Delete(relative), "") << Compact(relative);
    EXPECT_EQ(rig.Logged(), std::vector<std::string>{"Invalid \"params\" param on DeleteFileAction"})
        << Compact(relative);
    EXPECT_TRUE(rig.SentTo(eMsgFileSystemDeleteFileWithPath).empty()) << Compact(relative);
  }
  EXPECT_EQ(CoreRig::ReadFile(outside + "/victim.txt"), "keep me");
  EXPECT_EQ(CoreRig::ReadFile(rig.Working() + "/sibling.txt"), "keep me");
  EXPECT_TRUE(CoreRig::Exists(editor));

  rig.ClearLog();
  // A valid path goes through, which shows that the refusals above depend on the path.
  EXPECT_EQ(Delete("/users/templates/images/uploads/icons/a.png"), "");
  // The file system puts every deletion on record.
  EXPECT_EQ(rig.Logged(), std::vector<std::string>{editor + "/users/templates/images/uploads/icons/a.png"});
  EXPECT_FALSE(CoreRig::Exists(editor + "/users/templates/images/uploads/icons/a.png"));
  EXPECT_EQ(Parse(rig.SentTo(eMsgFileSystemDeleteFileWithPath)[0].text)["path"],
            editor + "/users/templates/images/uploads/icons/a.png");
}

TEST_F(TemplateActionsTest, UploadsFoldersAndSavedStylesGo) {
  CoreRig::WriteFile(Templates() + "/uploads/a.png", "png");
  EXPECT_EQ(Send(eMsgAppRemoveUploadFolder, "ignored"), "");
  EXPECT_FALSE(CoreRig::Exists(Templates() + "/uploads"));
  const auto removed = rig.SentTo(eMsgFileSystemRemoveDir);
  // The preview folder was not made by this test, yet its removal is asked for all the same.
  ASSERT_EQ(removed.size(), 2u);
  EXPECT_EQ(Parse(removed[1].text)["path"], rig.Working() + "/preview/uploads");

  CoreRig::WriteFile(Templates() + "/stylesheets/saved_style.css", "saved");
  // The neighbour that has to stay: only the saved style is deleted.
  CoreRig::WriteFile(Templates() + "/stylesheets/style.css", "style");
  EXPECT_EQ(Send(eMsgAppDeleteFileSaveCSS), "");
  EXPECT_FALSE(CoreRig::Exists(Templates() + "/stylesheets/saved_style.css"));
  EXPECT_TRUE(CoreRig::Exists(Templates() + "/stylesheets/style.css"));
}

// With the real web view over the scripted page: what the page is asked
// shows in the journal, and its answers reach the model.
TEST(PageCallsTest, ThePageIsAskedForItsProjectAndToldOfUploads) {
  CoreRig rig;
  rig.Attach<WebBrowser>(eInterfaceWebBrowser, rig.toolkit);
  rig.Attach<ProjectController>(eControllerProject);
  rig.Attach<AppController>(eControllerApp);
  ASSERT_EQ(rig.toolkit.AddScript(Parse(R"({"page":{
      "14201":{"returns":"{\"html\":\"<nav>menu</nav>\"}"},
      "14210":{"returns":"{\"response\":true}"}}})")), "");
  // The app controller asks the page through 14201, and the "html" of the answer ends up in the
  // project, where the next line reads it.
  rig.Route(eControllerApp, eMsgAppUpdateProject);
  EXPECT_EQ(Parse(rig.Route(eControllerProject, eMsgProjectGetData))["html"], "<nav>menu</nav>");

  const std::string picture = rig.home.Root() + "/bg.jpg";
  CoreRig::WriteFile(picture, "jpg");
  Json::Value upload(Json::objectValue);
  upload["file"] = picture;
  upload["type"] = R"({"type":"backgrounds"})";
  rig.Route(eControllerApp, eMsgAppUploadFile, upload);
  const auto calls = rig.Calls("CallPage");
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0]["request"], "{\"method\":14201}\n");
  EXPECT_EQ(Parse(calls[1]["request"].asString())["method"], 14210);
  EXPECT_EQ(calls[1]["result"], "{\"response\":true}");
}

}  // namespace
}  // namespace gf::test
