/*
 * Drives FileSystem through the router, as its callers would: a JSON request goes in and the reply
 * text comes back. Paths are resolved below a temporary home, and a scripted toolkit stands in for
 * the desktop, noting launches and dialogs in a journal. The tests therefore look in three places:
 * the reply, the error lines of the recording logger and the journal. Both logs grow during a
 * test, so the table tests compare against the count taken before a case.
 */
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "Interfaces/FileSystem.h"
#include "Platform/AppPaths.h"
#include "Platform/scripted/ScriptedToolkit.h"
#include "RecordingReceivers.h"
#include "TempHome.h"

namespace {

using gf::test::RecordingLogger;
using gf::test::TempHome;
using JsonHelper::ReadStringToJson;

struct FileSystemTest : ::testing::Test {
  // Declared first, so the temporary home is in place before the other members are built and is
  // the last to go.
  TempHome home;
  gf::platform::ScriptedToolkit toolkit;
  DispatcherManager router;
  RecordingLogger logger{&router};
  FileSystem files{toolkit, &router};

  FileSystemTest() {
    router.AttachReceiver(eControllerLogger, &logger);
    router.AttachReceiver(eInterfaceFileSystem, &files);
  }
  // Takes the text by value: the router overwrites this copy, so a test can pass a literal and get
  // the reply as the result.
  std::string route(int message, std::string text) {
    router.RouteMessage(eInterfaceFileSystem, message, text);
    return text;
  }
  std::string pathOf(const std::string& request) {
    return JsonHelper::GetString(ReadStringToJson(route(eMsgFileSystemPathTo, request)), "path");
  }
};

TEST_F(FileSystemTest, PathIdsNameTheXdgFoldersAndTheResources) {
  const std::string cache = home.Root() + "/cache/Quillfern Software/Glintforge";
  const std::string data = home.Root() + "/data/Quillfern Software";
  // Id 13206 is left to the next test, since its answer depends on whether a file is present. The
  // last three ids have no path: they get an empty one in a normal reply and, as the check after
  // the loop shows, no error line.
  const struct {
    int id;
    std::string path;
  } cases[] = {
      {13200, gf::platform::resourcesDir()},
      {13201, cache},
      {13202, cache + "/compress_folder"},
      {13203, cache + "/decompress_folder"},
      {13204, data + "/Glintforge"},
      {13205, data + "/Glintforge/gflog.txt"},
      {13207, data + "/Common/SharedSettings.qfs"},
      {13209, ""},
      {13210, ""},
      {0, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(route(eMsgFileSystemPathTo, JsonHelper::WriteMember("path_id", c.id)),
              JsonHelper::WriteMember("path", c.path))
        << c.id;
  EXPECT_TRUE(logger.LinesOf(eMsgLoggerError).empty());
}

TEST_F(FileSystemTest, ResourcesAnswerOnlyWhenTheyShip) {
  const std::string seed = gf::platform::resourcesDir() + "/SharedSettings.qfs";
  // Whether the seed file is there depends on the build, so the expectation is worked out at run
  // time: its full path if it can be opened, otherwise an empty path.
  const bool ships = std::ifstream(seed).good();
  EXPECT_EQ(pathOf("{\"path_id\":13206}"), ships ? seed : "");
  EXPECT_EQ(pathOf("{\"path_id\":13200}"), gf::platform::resourcesDir());
  EXPECT_TRUE(gf::platform::isDirectory(pathOf("{\"path_id\":13200}")));
}

// A relative folder and an empty one are both passed over in favour of the defaults below HOME,
// .cache and .local/share.
TEST_F(FileSystemTest, RelativeXdgFoldersAreIgnored) {
  home.Set("XDG_CACHE_HOME", "relative/cache");
  home.Set("XDG_DATA_HOME", "");
  // The trailing slash must not show up doubled: the expected path has a single slash before
  // .cache.
  home.Set("HOME", home.Root() + "/");
  EXPECT_EQ(pathOf("{\"path_id\":13201}"),
            home.Root() + "/.cache/Quillfern Software/Glintforge");
  EXPECT_EQ(pathOf("{\"path_id\":13204}"),
            home.Root() + "/.local/share/Quillfern Software/Glintforge");
}

TEST_F(FileSystemTest, MissingMembersAreLoggedAndAnsweredWithNothing) {
  // A member of the wrong type counts as missing, so the string "13201" fails like an empty
  // object, and so do text that is not JSON and an array. The reply is then an empty text, not a
  // JSON object.
  const struct {
    int message;
    const char* request;
    const char* error;
  } cases[] = {
      {eMsgFileSystemPathTo, "{}", "Missing \"path_id\" param on PathTo"},
      {eMsgFileSystemPathTo, "{\"path_id\":\"13201\"}", "Missing \"path_id\" param on PathTo"},
      {eMsgFileSystemPathTo, "not json", "Missing \"path_id\" param on PathTo"},
      {eMsgFileSystemOpenFile, "{}", "Missing \"path\" param on OpenFile"},
      {eMsgFileSystemOpenFile, "[\"path\"]", "Missing \"path\" param on OpenFile"},
      {eMsgFileSystemOpenURL, "{\"link\":\"x\"}", "Missing \"url\" param on OpenURL"},
  };
  for (const auto& c : cases) {
    // The log keeps the errors of earlier cases, so each case must add exactly one to this count.
    const size_t before = logger.LinesOf(eMsgLoggerError).size();
    EXPECT_EQ(route(c.message, c.request), "") << c.request;
    const auto errors = logger.LinesOf(eMsgLoggerError);
    ASSERT_EQ(errors.size(), before + 1) << c.request;
    EXPECT_EQ(errors.back(), c.error);
  }
}

TEST_F(FileSystemTest, LauncherOpensWithTheNamedOrDefaultApplication) {
  EXPECT_EQ(route(eMsgFileSystemOpenFile, "{\"path\":\"/tmp/a.html\",\"app\":\"firefox-esr\"}"),
            "{\"success\":true}\n");
  EXPECT_EQ(route(eMsgFileSystemOpenFile, "{\"path\":\"/tmp/a.pdf\"}"), "{\"success\":true}\n");
  EXPECT_EQ(route(eMsgFileSystemOpenURL, "{\"url\":\"https://127.0.0.1/\"}"),
            "{\"success\":true}\n");

  const auto journal = toolkit.Journal();
  ASSERT_EQ(journal.size(), 3u);
  EXPECT_EQ(journal[0],
            R"({"app":"firefox-esr","call":"OpenFile","opened":true,"path":"/tmp/a.html"})");
  // An empty app stands for the default application, as the request named none.
  EXPECT_EQ(journal[1], R"({"app":"","call":"OpenFile","opened":true,"path":"/tmp/a.pdf"})");
}

// The reply stays {"success":true}; the user gets the launcher's reason.
TEST_F(FileSystemTest, FailedLaunchShowsAnAlertWithTheReason) {
  // Makes the launches below fail with this reason.
  toolkit.AddScript(ReadStringToJson(R"({"launcher":{"fails":true,"reason":"No such program"}})"));
  // The alert names only the last part of the path, so /tmp/site/index.html appears as index.html,
  // while a web page is not named at all. The file: address still gets the success reply but
  // brings up no alert.
  const struct {
    int message;
    const char* request;
    const char* alert;  // "": none
  } cases[] = {
      {eMsgFileSystemOpenFile, R"({"path":"/tmp/site/index.html","app":"/x/b.desktop"})",
       "\u201cindex.html\u201d could not be opened."},
      {eMsgFileSystemOpenFile, R"({"path":"/tmp/gflog.txt"})",
       "\u201cgflog.txt\u201d could not be opened."},
      {eMsgFileSystemOpenURL, R"({"url":"https://127.0.0.1/help"})",
       "The page could not be opened."},
      {eMsgFileSystemOpenURL, R"({"url":"file:///etc/passwd"})", ""},
  };
  for (const auto& c : cases) {
    const size_t before = toolkit.Journal().size();
    EXPECT_EQ(route(c.message, c.request), "{\"success\":true}\n") << c.request;
    const auto journal = toolkit.Journal();
    std::vector<Json::Value> alerts;
    // Looks only at what this case added to the journal, and picks out the dialogs because
    // launches are noted there too.
    for (size_t i = before; i < journal.size(); ++i) {
      const Json::Value entry = ReadStringToJson(journal[i]);
      if (entry["call"] == "ShowDialog") alerts.push_back(entry);
    }
    if (*c.alert == '\0') {
      EXPECT_TRUE(alerts.empty()) << c.request;
      // Leaves before the assertion below, which demands exactly one alert.
      continue;
    }
    ASSERT_EQ(alerts.size(), 1u) << c.request;
    EXPECT_EQ(alerts[0]["kind"], "alert");
    EXPECT_EQ(alerts[0]["message"], c.alert);
    EXPECT_EQ(alerts[0]["informative"], "No such program");
  }
  // A failed launch is told to the user only; it leaves no error line.
  EXPECT_TRUE(logger.LinesOf(eMsgLoggerError).empty());
}

TEST_F(FileSystemTest, ExistsAndCreateDirectory) {
  const std::string root = home.Root();
  // The temporary stream closes at the end of this statement, so the file is complete on disk
  // before the first case asks for it.
  std::ofstream(root + "/file.txt") << "x";
  // The order matters: the last case finds the folder that an earlier one created. Creating it
  // again counts as success, but a file in its place or on the way is a failure. The explicit
  // length 11 keeps the NUL inside the path; cut there, it would name the existing file.txt and
  // wrongly answer true.
  const struct {
    int message;
    std::string path;
    std::string reply;
  } cases[] = {
      {eMsgFileSystemFileExists, root + "/file.txt", "{\"exists\":true}\n"},
      {eMsgFileSystemFileExists, root, "{\"exists\":true}\n"},
      {eMsgFileSystemFileExists, root + "/none", "{\"exists\":false}\n"},
      {eMsgFileSystemFileExists, "", "{\"exists\":false}\n"},
      {eMsgFileSystemFileExists, root + std::string("/file.txt\0x", 11), "{\"exists\":false}\n"},
      {eMsgFileSystemCreateDirectory, root + "/a/b/c", "{\"success\":true}\n"},
      {eMsgFileSystemCreateDirectory, root + "/a/b/c", "{\"success\":true}\n"},
      {eMsgFileSystemCreateDirectory, root + "/file.txt", "{\"success\":false}\n"},
      {eMsgFileSystemCreateDirectory, root + "/file.txt/sub", "{\"success\":false}\n"},
      {eMsgFileSystemCreateDirectory, "", "{\"success\":false}\n"},
      {eMsgFileSystemFileExists, root + "/a/b/c", "{\"exists\":true}\n"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(route(c.message, JsonHelper::WriteMember("path", c.path)), c.reply) << c.path;
}

}  // namespace
