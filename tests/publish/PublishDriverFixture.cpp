/*
 * Runs the staged driver program against a local test service and gives tests the steps to log in,
 * publish and check the result. Requests go to the driver one line at a time; their effects come
 * later and are read from the driver's journal or from the service, so the Wait methods poll with
 * a limit. Local folders and site contents are both turned into maps from relative path to MD5,
 * which lets a test compare them with ==. The service has to exist before the tree is staged, as
 * the tree is built with its address.
 */
#include "PublishDriverFixture.h"

#include <thread>

#include <boost/filesystem.hpp>

#include "ChildProcess.h"
#include "JsonHelper.h"
#include "TempFolder.h"
#include "TestTime.h"

namespace gf::test {
namespace {

namespace fs = boost::filesystem;

Json::Value parse(const std::string& text) { return JsonHelper::ReadStringToJson(text); }

// Drops the writer's line end, because a request to the driver is a single line.
std::string compact(const Json::Value& value) {
  std::string text = JsonHelper::WriteJsonToString(value);
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

// md5sum prints 32 hex digits before the file name. A failed run gives an empty text, which equals
// no real checksum.
std::string md5Of(const std::string& path) {
  const RunResult r = runProgram({"/usr/bin/md5sum", "-b", path});
  return r.exitCode == 0 ? r.out.substr(0, 32) : std::string();
}

}  // namespace

PublishDriverTest::PublishDriverTest() : rig(RigConfig::load()) {
  // The password is pasted into the JSON unescaped, so kPassword must not contain a quote or a
  // backslash. The address is written out here and has to stay equal to kEmail.
  const Json::Value config = parse(
      std::string(R"({"users":[{"email":"s@x.org","password":")") + kPassword +
      R"(","accounts":[7,8,9]}],"accounts":[{"id":7,"slug":"mysite"},{"id":8,"slug":"other"},)"
      R"({"id":9,"slug":"frozen","status":"suspended"}]})");
  service = std::make_unique<korvotest::KorvoService>(rig, config);
  tree = std::make_unique<StagedTree>(service->Base());
}

// The caller owns the process. A second one started in the same test gets the same home and
// journal path.
std::unique_ptr<DriverProcess> PublishDriverTest::Start() {
  return std::make_unique<DriverProcess>(tree->Program(),
                                         std::vector<std::string>{"--journal", home.JournalPath()},
                                         home.Env());
}

std::string PublishDriverTest::Send(DriverProcess& driver, int receiver, int message,
                                    const std::string& text) {
  return parse(driver.Request(DriverLine(receiver, message, text)))["reply"].asString();
}

// With both overloads a bare string literal is ambiguous, since it converts to std::string and to
// Json::Value alike; callers wrap literals in std::string.
std::string PublishDriverTest::Send(DriverProcess& driver, int receiver, int message,
                                    const Json::Value& request) {
  return Send(driver, receiver, message, JsonHelper::WriteJsonToString(request));
}

// True only when the driver's answer is exactly the accepting line.
bool PublishDriverTest::Script(DriverProcess& driver, const Json::Value& script) {
  Json::Value line(Json::objectValue);
  line["script"] = script;
  return driver.Request(compact(line)) == "{\"ok\":true}";
}

void PublishDriverTest::LogIn(DriverProcess& driver, const std::string& password) {
  Json::Value login(Json::objectValue);
  login["userEmail"] = kEmail;
  login["userPassword"] = password;
  EXPECT_EQ(Send(driver, 12000, 12100, login), "{}");
}

// When the limit passes, the last record is returned with an empty "user_name", so the caller has
// to check that member.
Json::Value PublishDriverTest::WaitStored(DriverProcess& driver, std::chrono::seconds limit) {
  Json::Value ask(Json::objectValue);
  ask["server_name"] = kEmail;
  Json::Value record;
  waitUntil(
      [&] {
        record = parse(Send(driver, 20000, 20108, ask));
        return !record["user_name"].asString().empty();
      },
      limit);
  return record;
}

// A failed ASSERT leaves only this helper. A test that must not go on after it has to check
// HasFatalFailure().
void PublishDriverTest::PublishMenuUntilSuccess(DriverProcess& driver, const Json::Value& request) {
  // The page address names the project's layout.
  Send(driver, 10000, 10101, std::string(R"({"layout_name":"Menu"})"));
  LogIn(driver);
  // The publish request is sent only once the account is stored, as the login reply alone does not
  // show that.
  ASSERT_EQ(WaitStored(driver)["user_name"], kEmail);
  EXPECT_EQ(Send(driver, 12000, 12103, request), "{}");
  ASSERT_TRUE(WaitJournal("ShowWindow", 1, std::chrono::seconds(60), "window", "publish_success"))
      << DriverHome::Read(home.JournalPath()) << home.LogText();
}

// Each poll counts the whole journal again, so count is a total and not the number of new entries.
// To wait for a second window, pass 2, not 1. More entries than count are accepted.
bool PublishDriverTest::WaitJournal(const std::string& call, size_t count, std::chrono::seconds limit,
                                    const std::string& member, const std::string& value) const {
  return waitUntil(
      [&] {
        size_t found = 0;
        for (const Json::Value& entry : Journal(call))
          if (member.empty() || entry[member].asString() == value) ++found;
        return found >= count;
      },
      limit);
}

std::vector<std::string> PublishDriverTest::ControlValues(const std::string& window,
                                                          const std::string& control) const {
  std::vector<std::string> values;
  for (const Json::Value& set : Journal("SetControlValue"))
    if (set["window"] == window && set["control"] == control) values.push_back(set["value"].asString());
  return values;
}

// Folders get no entry, so an empty folder is invisible here. For a folder "layouts", the file
// "layouts/Menu/images/empty.txt" has the key "Menu/images/empty.txt".
std::map<std::string, std::string> PublishDriverTest::LocalTree(const std::string& folder) {
  std::map<std::string, std::string> files;
  for (fs::recursive_directory_iterator it(folder), end; it != end; ++it) {
    if (!fs::is_regular_file(it->status())) continue;
    files[fs::relative(it->path(), folder).generic_string()] = md5Of(it->path().string());
  }
  return files;
}

std::map<std::string, std::string> PublishDriverTest::SiteTree(const std::string& prefix,
                                                               int account) const {
  std::map<std::string, std::string> files;
  const Json::Value site = service->Tree(account);
  // A site without a tree gives an empty map, so polling can go on until files appear.
  if (!site.isObject()) return files;
  for (const std::string& path : site.getMemberNames()) {
    // Names ending in a slash are folders. The prefix is compared as plain text: "menu" would also
    // match "menu2/a.css", so end it with a slash to mean one folder.
    if (path.empty() || path.back() == '/' || path.compare(0, prefix.size(), prefix) != 0) continue;
    files[path.substr(prefix.size())] = site[path].asString();
  }
  return files;
}

// Demands equality, so an extra file below the prefix keeps it waiting just as a missing or
// different one does. It looks at the default site only.
bool PublishDriverTest::WaitSiteTree(const std::string& prefix,
                                     const std::map<std::string, std::string>& expected,
                                     std::chrono::seconds limit) const {
  return waitUntil([&] { return SiteTree(prefix) == expected; }, limit);
}

// Counts from the start of the service's log; compare two counts to learn what one step sent.
size_t PublishDriverTest::PutCount() const {
  size_t count = 0;
  for (const Json::Value& entry : service->Log())
    if (entry["method"].asString() == "PUT") ++count;
  return count;
}

bool PublishDriverTest::Fault(const std::string& json) const { return service->Fault(parse(json)); }

void PublishDriverTest::ExpectNoPasswordIn(const std::string& text) const {
  // The encoded forms are written by hand and have to change together with kPassword. The last
  // word alone is searched for as well, which finds the password in encodings that leave letters
  // and digits as they are.
  const std::string plain = kPassword;
  const std::string percent = "Pw-7q%21k%20s3cret";
  const std::string plus = "Pw-7q%21k+s3cret";
  for (const std::string& form : {plain, percent, plus, std::string("s3cret")})
    EXPECT_EQ(text.find(form), std::string::npos) << "the password (" << form << ") is in:\n" << text;
}

// Returns the "layouts" folder and not the layout's own, so keys from LocalTree start with the
// layout name. The files cover a space in a folder name, binary content and a length of zero.
std::string PublishDriverTest::StageFolder(const std::string& layout) const {
  const std::string staged = home.Working() + "/upload/layouts";
  const std::string root = staged + "/" + layout;
  fs::create_directories(root + "/stylesheets");
  fs::create_directories(root + "/images/deep er");
  WriteFileBytes(root + "/" + layout + ".html", "<html><body>" + layout + "</body></html>\n");
  WriteFileBytes(root + "/stylesheets/style.css", "a { color: red }\n");
  std::string binary;
  // Only the low byte of i * 7 is kept: i = 37 gives 259, stored as 3. As 7 and 256 share no
  // factor, all 256 byte values occur, zero included.
  for (int i = 0; i < 5000; ++i) binary.push_back(static_cast<char>(i * 7));
  WriteFileBytes(root + "/images/deep er/bg.png", binary);
  WriteFileBytes(root + "/images/empty.txt", "");
  return staged;
}

std::string PublishDriverTest::SiteUrl(const std::string& slug) const {
  const std::string base = service->Base();
  // Cuts the 10 characters of "api/korvo/" off the end without checking them, so the service
  // address has to end that way: BASE/api/korvo/ becomes BASE/sites/mysite/.
  return base.substr(0, base.size() - std::string("api/korvo/").size()) + "sites/" + slug + "/";
}

void PublishDriverTest::ExpectEachFileOnce(const std::map<std::string, std::string>& expected) const {
  std::map<std::string, int> lines;
  // Tallies the lines by text; a file that was never named reads as 0 below.
  for (const std::string& line : ControlValues("publish", "notifications")) ++lines[line];
  // Files of the same name in other folders are lines of their own.
  std::map<std::string, int> names;
  // A path without a slash is taken whole, because npos + 1 is 0. "a/x.png" and "b/x.png" together
  // require two lines "x.png".
  for (const auto& [path, md5] : expected) ++names[path.substr(path.find_last_of('/') + 1)];
  for (const auto& [name, count] : names) EXPECT_EQ(lines[name], count) << name;
}

bool PublishDriverTest::Events(DriverProcess& driver, const Json::Value& events) {
  Json::Value script(Json::objectValue);
  script["events"] = events;
  return Script(driver, script);
}

// The order matters: the page script has to be in place before the save, which asks the page for
// its content, and the settings have to be sent before it to be part of the saved project.
void PublishDriverTest::SavedProject(DriverProcess& driver, const std::string& layout,
                                     const std::string& slug) {
  ASSERT_EQ(Send(driver, 11000, 11118, std::string(R"({"params":"horizontal_menu"})")), "");
  // Each image holds its own name as content, so the two files have different checksums.
  for (const char* image : {"bg.png", "unused.png"})
    WriteFileBytes(home.Working() + "/editor/users/templates/images/" + image, image);
  // As the export tests' page; 14215 also hands over the page's snapshot
  // when the project is saved.
  Json::Value script(Json::objectValue);
  script["page"] = EditorPageScript("x");
  script["page"]["14215"]["returns"] = "";
  script["page"]["14215"]["requests"].append(EditorSnapshotRequest());
  ASSERT_TRUE(Script(driver, script));

  Json::Value settings(Json::objectValue);
  settings["user_email"] = kEmail;
  settings["slug_id"] = slug;
  Send(driver, 10000, 10101, settings);
  const std::string project = home.Root() + "/" + layout + ".gf";
  Json::Value save(Json::objectValue);
  save["path"] = project;
  Send(driver, 26000, 26102, save);
  const Json::Value data = parse(Send(driver, 10000, 10100));
  ASSERT_EQ(data["layout_name"], layout);
  ASSERT_EQ(data["slug_id"], slug);
  // Confirms that the save left no pending changes, so a test starts from a project that equals
  // its file.
  ASSERT_EQ(parse(Send(driver, 10000, 10103))["changes"], false);
}

}  // namespace gf::test
