// The file-system receiver as the application starts it: through gf-dispatch
// under a temporary HOME and XDG folders, launcher calls read from the
// scripted toolkit's journal.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "FsTestSupport.h"
#include "JsonHelper.h"

namespace gf::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The request travels as JSON text inside the JSON line. A string request is passed on verbatim,
// which lets a test send a text such as "{}" exactly as written.
Json::Value message(int id, const Json::Value& request) {
  Json::Value line(Json::objectValue);
  line["receiver"] = 13000;
  line["message"] = id;
  line["text"] = request.isString() ? request.asString() : JsonHelper::WriteJsonToString(request);
  return line;
}

// A key given twice keeps its last value.
Json::Value object(std::initializer_list<std::pair<const char*, Json::Value>> members) {
  Json::Value value(Json::objectValue);
  for (const auto& [key, member] : members) value[key] = member;
  return value;
}

// Replies stand in the order of the answer lines, so tests match them to their messages by index
// and check the count before indexing.
struct DriverRun {
  std::vector<std::string> replies;  // the "reply" of each answer line
  std::string err;
  int exitCode = -1;
};

// Feeds every line to one gf-dispatch run and collects its answers. The
// shell only connects the input file; arguments pass as positional
// parameters, never as script text.
DriverRun runDriver(const TempDir& dir, const std::vector<Json::Value>& lines,
                    const std::vector<std::string>& env,
                    const std::vector<std::string>& prefix = {},
                    const std::string& program = std::string(GF_BIN_DIR) + "/gf-dispatch") {
  // Nothing is put between the messages here, so a line break can only come from
  // WriteJsonToString.
  std::string input;
  for (const auto& line : lines) input += JsonHelper::WriteJsonToString(line);
  const std::string inputPath = dir / "driver-input.jsonl";
  // The shell opens this file after a prefix such as asNobody() has changed the user, so others
  // need read permission whatever the umask is.
  writeFile(inputPath, input);
  ::chmod(inputPath.c_str(), 0644);
  // The prefix comes first, so the shell and the driver both run under it. In the script "$0" is
  // the program and "$@" holds --journal and its path, which keeps blanks in the paths intact.
  // Thanks to exec, the exit code is the driver's own.
  std::vector<std::string> argv = prefix;
  argv.insert(argv.end(), {"/bin/sh", "-c", "exec \"$0\" \"$@\" < \"$GF_INPUT\"",
                           program, "--journal",
                           dir / "journal.jsonl"});
  std::vector<std::string> fullEnv = env;
  fullEnv.push_back("GF_INPUT=" + inputPath);
  const RunResult r = runProgram(argv, fullEnv, std::chrono::seconds(60));
  DriverRun run;
  run.err = r.err;
  // A run that did not finish in time gets -1, so a check for exit code 0 fails on it too.
  run.exitCode = r.finished ? r.exitCode : -1;
  // Splitting at line breaks is sound because JSON escapes those within a reply. A last piece
  // without a line break is dropped.
  size_t start = 0;
  for (size_t end; (end = r.out.find('\n', start)) != std::string::npos; start = end + 1) {
    const Json::Value answer = JsonHelper::ReadStringToJson(r.out.substr(start, end - start));
    // An answer without a reply still takes a slot, marked and with its raw text, so that later
    // replies keep the index of their message.
    run.replies.push_back(answer.isMember("reply") ? answer["reply"].asString()
                                                   : "(no reply) " + r.out.substr(start, end - start));
  }
  return run;
}

// Built with the JSON helper rather than by hand, so that the non-ASCII letter in the temporary
// path is written by the same code for any entry.
std::string listReply(const std::vector<std::string>& entries) {
  Json::Value paths(Json::arrayValue);
  for (const auto& entry : entries) paths.append(entry);
  return JsonHelper::WriteMember("paths", paths);
}

// Decodes the reply, so that the comparison is between paths and not between their JSON spellings.
std::string pathOf(const std::string& reply) {
  return JsonHelper::GetString(JsonHelper::ReadStringToJson(reply), "path");
}

// Googletest creates a new fixture object for each test, so the folder, the journal and the staged
// driver are not shared between tests. Two runs within one test do use the same journal path.
class FileSystemDriver : public ::testing::Test {
 protected:
  std::vector<std::string> xdgEnv() const {
    return {"HOME=" + dir / "home", "XDG_CACHE_HOME=" + dir / "cache",
            "XDG_DATA_HOME=" + dir / "data"};
  }
  // Returns the matching calls in journal order. A missing journal counts as no calls, so a test
  // can expect an empty result even when nothing was written.
  std::vector<Json::Value> journalCalls(const char* call) const {
    std::vector<Json::Value> found;
    const std::string text = exists(dir / "journal.jsonl") ? readFile(dir / "journal.jsonl") : "";
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
      const Json::Value entry = JsonHelper::ReadStringToJson(text.substr(start, end - start));
      if (entry["call"].asString() == call) found.push_back(entry);
    }
    return found;
  }

  // The temporary folders made usable for the unprivileged user: its HOME
  // and the folder the tests work in. The build tree may sit in a folder
  // that user cannot enter (a checkout under /root), so the driver and its
  // resources are staged in the same shape inside the test's folder.
  void openToNobody() {
    // The parent folder is opened for entering but not for writing; dir itself must be writable
    // because the driver creates its journal there as the other user.
    const std::string base = dir.path().substr(0, dir.path().rfind('/'));
    ::chmod(base.c_str(), 0755);
    ::chmod(dir.path().c_str(), 0777);
    makeFolder(dir / "home");
    ::chmod((dir / "home").c_str(), 0777);
    namespace sfs = std::filesystem;
    // Both folders are needed first: copy_file creates no parent folders, and the recursive copy
    // creates glintforge but not share above it.
    sfs::create_directories(dir / "stage/bin");
    sfs::create_directories(dir / "stage/share");
    sfs::copy_file(std::string(GF_BIN_DIR) + "/gf-dispatch", dir / "stage/bin/gf-dispatch");
    sfs::copy(GF_SHARE_DIR, dir / "stage/share/glintforge", sfs::copy_options::recursive);
    // Copies may carry modes that shut out other users. Read permission is added throughout,
    // execute permission just for folders, which need it to be entered, and for the driver. The
    // add option leaves the bits already set in place.
    for (const auto& entry : sfs::recursive_directory_iterator(dir / "stage"))
      sfs::permissions(entry.path(), sfs::perms::others_read | sfs::perms::group_read |
                           (entry.is_directory() || entry.path().filename() == "gf-dispatch"
                                ? sfs::perms::others_exec | sfs::perms::group_exec
                                : sfs::perms::none),
                       sfs::perm_options::add);
    nobodyDriver_ = dir / "stage/bin/gf-dispatch";
  }
  // Empty until openToNobody() has staged the driver, so that call must come before a runDriver()
  // that takes this as its program.
  std::string nobodyDriver_;
  // Cache and data lie below home, which openToNobody() makes writable, so the driver can create
  // them itself.
  std::vector<std::string> nobodyEnv() const {
    return {"HOME=" + dir / "home", "XDG_CACHE_HOME=" + dir / "home/cache",
            "XDG_DATA_HOME=" + dir / "home/data"};
  }
  // Put in front of the command by runDriver(). Changing the user needs root; clearing the
  // supplementary groups keeps root's groups from granting access that an ordinary user would
  // lack.
  static std::vector<std::string> asNobody() {
    return {kSetpriv, "--reuid=65534", "--regid=65534", "--clear-groups"};
  }

  // Tests that switch the user look for this program first and skip themselves when it cannot be
  // executed.
  static constexpr const char* kSetpriv = "/usr/bin/setpriv";
  TempDir dir;
};

TEST_F(FileSystemDriver, PathIdsFollowXdgFoldersAndHome) {
  std::vector<Json::Value> lines;
  // The order of these ids is the order of the expected paths below; the last two ids are expected
  // to give an empty path.
  for (const int id : {13201, 13202, 13203, 13204, 13205, 13207, 13209, 13210})
    lines.push_back(message(13102, object({{"path_id", id}})));
  makeFolder(dir / "home");
  DriverRun run = runDriver(dir, lines, xdgEnv());
  ASSERT_EQ(0, run.exitCode) << run.err;
  const std::string cache = dir / "cache/Quillfern Software/Glintforge";
  const std::string data = dir / "data/Quillfern Software";
  std::vector<std::string> paths;
  for (const auto& reply : run.replies) paths.push_back(pathOf(reply));
  EXPECT_THAT(paths, ElementsAre(cache, cache + "/compress_folder", cache + "/decompress_folder",
                                 data + "/Glintforge", data + "/Glintforge/gflog.txt",
                                 data + "/Common/SharedSettings.qfs", "", ""));

  // No XDG folders (or relative ones): below HOME.
  run = runDriver(dir,
                  {message(13102, object({{"path_id", 13201}})),
                   message(13102, object({{"path_id", 13204}}))},
                  {"HOME=" + dir / "home", "XDG_CACHE_HOME=relative", "XDG_DATA_HOME"});
  ASSERT_EQ(2u, run.replies.size()) << run.err;
  // A relative XDG_CACHE_HOME must be ignored, not resolved against the working directory, which
  // leaves .cache below HOME.
  EXPECT_EQ(dir / "home/.cache/Quillfern Software/Glintforge", pathOf(run.replies[0]));
  EXPECT_EQ(dir / "home/.local/share/Quillfern Software/Glintforge", pathOf(run.replies[1]));
}

TEST_F(FileSystemDriver, LauncherGetsFilesAndWebAddressesOnly) {
  makeFolder(dir / "home");
  // The name holds characters that a shell would interpret. It has to reach the launcher
  // unchanged, which the journal checks below confirm.
  const std::string file = dir / "a;$(x).html";
  const DriverRun run = runDriver(
      dir,
      {message(13100, object({{"path", file}, {"app", "/usr/share/applications/b.desktop"}})),
       message(13100, object({{"path", file}})),
       message(13101, object({{"url", "https://127.0.0.1/page?a=1"}})),
       message(13101, object({{"url", "HTTP://127.0.0.1/"}})),
       message(13101, object({{"url", "file:///etc/passwd"}})),
       message(13101, object({{"url", "javascript:alert(1)"}})),
       message(13101, object({{"url", "httpx://127.0.0.1/"}})),
       Json::Value(object({{"script", object({{"launcher", object({{"fails", true}})}})}})),
       message(13100, object({{"path", file}})),
       message(13100, std::string("{}"))},
      xdgEnv());
  ASSERT_EQ(0, run.exitCode) << run.err;
  // Refused addresses are answered with success just like accepted ones, so the replies cannot
  // show the difference; the journal does. The empty reply belongs to the request without a path.
  const std::vector<std::string> expected{
      "{\"success\":true}\n", "{\"success\":true}\n", "{\"success\":true}\n",
      "{\"success\":true}\n", "{\"success\":true}\n", "{\"success\":true}\n",
      "{\"success\":true}\n", "(no reply) {\"ok\":true}", "{\"success\":true}\n", ""};
  EXPECT_EQ(expected, run.replies);

  const auto files = journalCalls("OpenFile");
  // One call with an application, one without, and one after the script line that sets "fails":
  // that launch is journalled and answered with success as well.
  ASSERT_EQ(3u, files.size());
  EXPECT_EQ(file, files[0]["path"].asString());
  EXPECT_EQ("/usr/share/applications/b.desktop", files[0]["app"].asString());
  EXPECT_EQ(file, files[1]["path"].asString());
  EXPECT_EQ("", files[1]["app"].asString());
  const auto urls = journalCalls("OpenUrl");
  // Two of the five addresses get through. "HTTP" shows that the scheme's case does not matter,
  // and "httpx" that a scheme merely beginning with http is not enough.
  ASSERT_EQ(2u, urls.size());
  EXPECT_EQ("https://127.0.0.1/page?a=1", urls[0]["url"].asString());
  EXPECT_EQ("HTTP://127.0.0.1/", urls[1]["url"].asString());

  const std::string log = readFile(dir / "data/Quillfern Software/Glintforge/gflog.txt");
  EXPECT_THAT(log, HasSubstr("GF Log Error: Missing \"path\" param on OpenFile"));
}

// A member of another JSON type is no member: the handler answers as it
// does when the member is missing, and the launcher gets no "5" or "true".
TEST_F(FileSystemDriver, MistypedMembersCountAsMissing) {
  makeFolder(dir / "home");
  const std::string file = dir / "page.html";
  const std::string missingPath = "GF Log Error: Missing \"path\" param on OpenFile";
  // For path_id, 13201.0 is accepted as a whole number, while 13201.5, true and the text "13201"
  // count as missing. A mistyped app does not stop the launch; it falls back to the default
  // application.
  const struct {
    int id;
    Json::Value request;
    std::string reply;
  } cases[] = {
      {13100, object({{"path", 5}}), ""},
      {13100, object({{"path", true}}), ""},
      {13100, object({{"path", Json::Value()}}), ""},
      {13100, object({{"path", file}, {"app", 5}}), "{\"success\":true}\n"},
      {13101, object({{"url", 5}}), ""},
      {13103, object({{"path", 5}}), ""},
      {13102, object({{"path_id", true}}), ""},
      {13102, object({{"path_id", "13201"}}), ""},
      {13102, object({{"path_id", 13201.5}}), ""},
      {13102, object({{"path_id", 13201.0}}),
       JsonHelper::WriteMember("path", dir / "cache/Quillfern Software/Glintforge")},
  };
  std::vector<Json::Value> lines;
  for (const auto& c : cases) lines.push_back(message(c.id, c.request));
  const DriverRun run = runDriver(dir, lines, xdgEnv());
  ASSERT_EQ(0, run.exitCode) << run.err;
  // Stops here on a wrong count, since the loop below would otherwise index past the end of the
  // replies.
  ASSERT_EQ(std::size(cases), run.replies.size()) << run.err;
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(cases[i].reply, run.replies[i]) << i << " " << JsonHelper::WriteJsonToString(cases[i].request);

  // One launch: the file with its default application.
  const auto files = journalCalls("OpenFile");
  ASSERT_EQ(1u, files.size());
  EXPECT_EQ(file, files[0]["path"].asString());
  EXPECT_EQ("", files[0]["app"].asString());
  EXPECT_TRUE(journalCalls("OpenUrl").empty());
  const std::string log = readFile(dir / "data/Quillfern Software/Glintforge/gflog.txt");
  EXPECT_THAT(log, HasSubstr(missingPath));
  EXPECT_THAT(log, HasSubstr("GF Log Error: Missing \"url\" param on OpenURL"));
  EXPECT_THAT(log, HasSubstr("GF Log Error: Missing \"path_id\" param on PathTo"));
}

TEST_F(FileSystemDriver, EveryMessageAnswersThroughTheDriver) {
  makeFolder(dir / "home");
  const std::string w = dir / "w";
  writeFile(w + "/src/index.html", "page");
  makeFolder(w + "/themes/blue");
  // The order matters, as one run works through the cases and later ones use what earlier ones
  // made. 13111 writes the new.txt that 13110 reads and 13115 removes; 13113 packs src into the
  // p.gf that 13112 unpacks to out, which 13114 and 13128 then list; 13106 removes the dir that
  // 13105 copied.
  const struct {
    int id;
    Json::Value request;
    std::string reply;
  } cases[] = {
      {13103, object({{"path", w + "/src/index.html"}}), "{\"exists\":true}\n"},
      {13104, object({{"source", w + "/src/index.html"}, {"target", w + "/copy.html"}}),
       "{\"success\":true}\n"},
      {13105, object({{"source", w + "/src"}, {"target", w + "/dir"}}), "{\"success\":true}\n"},
      {13107, object({{"path", w + "/a/b"}}), JsonHelper::WriteMember("path", w + "/a")},
      {13108, object({{"path", w + "/a/b"}}), "{\"path\":\"b\"}\n"},
      {13109, object({{"path", w + "/made"}}), "{\"success\":true}\n"},
      {13111, object({{"path", w + "/new.txt"}, {"content", "text"}}), "{\"success\":true}\n"},
      {13110, object({{"path", w + "/new.txt"}}), "{\"content\":\"text\"}\n"},
      {13113, object({{"zipfile", w + "/p.gf"}, {"path", w + "/src"}}), "{\"success\":true}\n"},
      {13112, object({{"zipfile", w + "/p.gf"}, {"path", w + "/out"}}), "{\"success\":true}\n"},
      {13114, object({{"path", w + "/out"}}),
       listReply({w + "/out/index.html"})},
      {13115, object({{"path", w + "/new.txt"}}), JsonHelper::WriteMember("path", w)},
      {13128, object({{"path", w + "/out"}, {"separator", "$"}}), "{\"result\":\"index.html$\"}\n"},
      {13106, object({{"path", w + "/dir"}}), "{\"success\":true}\n"},
  };
  std::vector<Json::Value> lines;
  for (const auto& c : cases) lines.push_back(message(c.id, c.request));
  // Kept out of the table because its reply is checked for a fragment, not for equality; hence the
  // one extra reply expected below.
  lines.push_back(message(13116, object({{"path", w + "/themes"}})));
  const DriverRun run = runDriver(dir, lines, xdgEnv());
  ASSERT_EQ(0, run.exitCode) << run.err;
  ASSERT_EQ(std::size(cases) + 1, run.replies.size()) << run.err;
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(cases[i].reply, run.replies[i]) << cases[i].id;
  // The reply is still JSON text, so the quotes around blue appear with a backslash before them.
  EXPECT_THAT(run.replies.back(), HasSubstr("id =\\\"blue\\\""));
  EXPECT_FALSE(exists(w + "/new.txt"));
  EXPECT_FALSE(exists(w + "/dir"));
}

// As an ordinary user (the tests run as root, whom permissions do not stop):
// a write that the system refuses is reported and changes nothing.
TEST_F(FileSystemDriver, PermissionFailuresAreReportedAndChangeNothing) {
  if (::access(kSetpriv, X_OK) != 0) GTEST_SKIP() << "setpriv is missing";
  openToNobody();
  const std::string locked = dir / "locked";  // root's, read-only for others
  writeFile(locked + "/style.css", "kept");
  writeFile(locked + "/tree/file.txt", "kept too");
  // The sources are left readable for the other user, so that the failures of copying and packing
  // come from the locked target and not from the source.
  writeFile(dir / "src/index.html", "page");
  ::chmod((dir / "src").c_str(), 0755);

  const DriverRun run = runDriver(
      dir,
      {message(13111, object({{"path", locked + "/style.css"}, {"content", "changed"}})),
       message(13104, object({{"source", dir / "src/index.html"}, {"target", locked + "/style.css"}})),
       message(13106, object({{"path", locked + "/tree"}})),
       message(13113, object({{"zipfile", locked + "/p.gf"}, {"path", dir / "src"}})),
       message(13105, object({{"source", dir / "src"}, {"target", locked + "/copy"}}))},
      nobodyEnv(), asNobody(), nobodyDriver_);
  ASSERT_EQ(0, run.exitCode) << run.err;
  EXPECT_THAT(run.replies, ElementsAre("{\"success\":false}\n", "{\"success\":false}\n",
                                       "{\"success\":false}\n", "{\"success\":false}\n",
                                       "{\"success\":false}\n"));
  EXPECT_EQ("kept", readFile(locked + "/style.css"));
  EXPECT_EQ("kept too", readFile(locked + "/tree/file.txt"));
  // The full listing also shows that the refused copy and archive left no partial copy, p.gf or
  // temporary file behind.
  EXPECT_EQ(std::vector<std::string>({"style.css", "tree", "tree/file.txt"}), namesBelow(locked));
}

// The root folder in every spelling is refused by 13106 and 13115. Run as
// an ordinary user, so that even a fault in the refusal could not remove
// anything of the system's.
TEST_F(FileSystemDriver, RootIsNeverRemoved) {
  if (::access(kSetpriv, X_OK) != 0) GTEST_SKIP() << "setpriv is missing";
  openToNobody();
  makeLink("/", dir / "to-root");

  std::vector<Json::Value> lines;
  const std::vector<std::string> roots{"/", "/.", "//", "///./", "/tmp/..", dir / "to-root/."};
  // Two messages for each spelling, so reply i answers 13106 and reply i + 1 answers 13115 for
  // roots[i / 2]: replies 4 and 5 belong to "//".
  for (const auto& root : roots) {
    lines.push_back(message(13106, object({{"path", root}})));
    lines.push_back(message(13115, object({{"path", root}})));
  }
  const DriverRun run = runDriver(
      dir, lines,
      nobodyEnv(), asNobody(), nobodyDriver_);
  ASSERT_EQ(0, run.exitCode) << run.err;
  ASSERT_EQ(lines.size(), run.replies.size()) << run.err;
  for (size_t i = 0; i < lines.size(); i += 2) {
    EXPECT_EQ("{\"success\":false}\n", run.replies[i]) << roots[i / 2];
    // 13115 still answers with a path when it refuses to remove, so its reply alone does not tell
    // whether something was deleted.
    EXPECT_THAT(run.replies[i + 1], HasSubstr("\"path\"")) << roots[i / 2];
  }
  EXPECT_TRUE(isLink(dir / "to-root"));
  // The driver created this folder as the ordinary user, so it is among the things that a removal
  // starting at "/" could really have deleted.
  EXPECT_TRUE(exists(dir / "home/data"));
}

// A preview folder the user cannot write to keeps the earlier preview:
// the page's build can neither replace nor remove it, so a browser must
// not be opened on it as the current one, and the user is told.
TEST_F(FileSystemDriver, AnUnwritablePreviewFolderOpensNoEarlierPreview) {
  if (::access(kSetpriv, X_OK) != 0) GTEST_SKIP() << "setpriv is missing";
  openToNobody();
  // message() fills in receiver 13000; this sets another one, because the page is built by
  // messages to several receivers.
  const auto line = [](int receiver, int id, const Json::Value& request) {
    Json::Value value = message(id, request);
    value["receiver"] = receiver;
    return value;
  };
  const auto build = [&](const char* menu) {
    return std::vector<Json::Value>{
        line(11000, 11118, object({{"params", "horizontal_menu"}})),
        line(10000, 10101, object({{"layout_name", "Menu A"}})),
        message(13118, object({{"content_mainmenu", menu}})),
        line(15000, 15101, object({{"title", "Web"}, {"allready", ""}}))};
  };
  const std::string preview = dir / "home/cache/Quillfern Software/Glintforge/preview";
  DriverRun run = runDriver(dir, build("<ul>earlier</ul>"), nobodyEnv(), asNobody(), nobodyDriver_);
  ASSERT_EQ(0, run.exitCode) << run.err;
  // The first run has to succeed and leave "earlier" in the preview, or finding that text after
  // the second run would prove nothing.
  ASSERT_EQ(1u, journalCalls("OpenFile").size()) << run.err;
  ASSERT_THAT(readFile(preview + "/index.html"), HasSubstr("earlier"));

  ::chmod(preview.c_str(), 0555);
  // The folder's mode 0555 bars even its owner from adding, replacing or removing entries. The
  // first run's journal is deleted so that its OpenFile call is not taken for one of the second
  // run.
  std::filesystem::remove(dir / "journal.jsonl");
  // The mode is put back before the first check, because a failed ASSERT leaves the test at once
  // and would skip it.
  run = runDriver(dir, build("<ul>current</ul>"), nobodyEnv(), asNobody(), nobodyDriver_);
  ::chmod(preview.c_str(), 0755);
  ASSERT_EQ(0, run.exitCode) << run.err;
  ASSERT_EQ(4u, run.replies.size()) << run.err;
  // Index 3 is the answer to 15101, the last of the four messages.
  EXPECT_EQ("{\"success\":false}\n", run.replies[3]);
  EXPECT_THAT(readFile(preview + "/index.html"), HasSubstr("earlier"));
  EXPECT_TRUE(journalCalls("OpenFile").empty());
  const auto alerts = journalCalls("ShowDialog");
  ASSERT_EQ(1u, alerts.size());
  EXPECT_EQ("The preview could not be written to " + preview +
                ". Check that the folder exists, that you may write to it and that the disk is not full.",
            alerts[0]["message"].asString());
}

}  // namespace
}  // namespace gf::test
