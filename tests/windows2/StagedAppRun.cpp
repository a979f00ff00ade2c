/*
 * Builds a throwaway install of the program from links into the build, then drives it with real
 * key presses and clicks and reads its state back through AT-SPI, its log and sqlite3. SetUp has
 * to run first, since it makes the folders that StartKorvo and LaunchStaged use; Start then
 * launches the program and fills mainWindow_, which the window helpers aim at. The lookups poll
 * through WaitUntil and report a miss as a test failure carrying what was seen. TearDown drops the
 * program before the service, then hands over to the base class.
 */
#include "StagedAppRun.h"

#include <unistd.h>

#include <algorithm>
#include <fstream>

#include "FileChooser.h"
#include "JsonHelper.h"
#include "TempFolder.h"
#include "TestTime.h"

namespace gf::test::windows2 {
namespace {

// SetUp writes the associations in this order, so tests that compare menu order depend on it. The
// two twins share a name but not an id, and the plain one takes web addresses without declaring
// text/html.
const std::vector<FakeBrowser> kBrowsers = {
    {"gf-browser-a", "Browser A"}, {"gf-browser-b", "Browser B"}, {"gf-browser-c", "Browser C"},
    {"gf-browser-plain", "Not A Browser", false},
    {"gf-browser-twin1", "Twin"}, {"gf-browser-twin2", "Twin"},
};

// The build's program itself, not a link: it finds its resources, CA and
// page extension from its own path, which /proc/self/exe would otherwise
// resolve to the build tree.
void linkOrCopy(const fs::path& from, const fs::path& to) {
  // A hard link costs no space but works only within one file system. Otherwise the program is
  // copied, and the copy is given its execute bits explicitly.
  if (::link(from.c_str(), to.c_str()) == 0) return;
  CopyFile(from.string(), to.string());
  fs::permissions(to, fs::owner_all | fs::group_read | fs::group_exe | fs::others_read | fs::others_exe);
}

}  // namespace

void StagedAppRun::SetUp() {
  WindowManagerRun::SetUp();
  // A fatal assertion in the base SetUp leaves only that function, so it has to be checked for
  // here before root_ is used.
  if (HasFatalFailure()) return;
  tree_ = root_ / "tree";
  const fs::path bin = tree_ / "bin";
  const fs::path share = tree_ / "share/glintforge";
  fs::create_directories(bin);
  // A real folder, not a link, because StartKorvo writes api-base into it. That is also why the
  // loop below leaves out the build's own korvo: linking it would clash with this one.
  fs::create_directories(share / "korvo");
  fs::create_directories(tree_ / "lib/glintforge");
  linkOrCopy(fs::path(GF_BIN_DIR) / "glintforge", bin / "glintforge");
  fs::create_symlink(rig_.caFile(), bin / "cacert.pem");
  fs::create_symlink(fs::path(GF_BIN_DIR).parent_path() / "lib/glintforge/web-extensions",
                     tree_ / "lib/glintforge/web-extensions");
  for (const fs::directory_entry& entry : fs::directory_iterator(fs::path(GF_SHARE_DIR))) {
    const std::string name = entry.path().filename().string();
    if (name != "korvo") fs::create_symlink(entry.path(), share / name);
  }

  // The recorder browsers, A as the default for web addresses; the order
  // of the added associations is the order the system lists them in.
  const fs::path browsers = root_ / "browsers";
  const fs::path apps = root_ / "data/applications";
  fs::create_directories(browsers);
  fs::create_directories(apps);
  fs::create_directories(root_ / "config");
  const fs::path record = browsers / "record";
  // The script takes its first argument as the log path and shifts it away, then appends the
  // remaining ones. The temporary stream is closed at the end of the statement, so the script is
  // complete before it is made executable.
  std::ofstream(record.string()) << "#!/bin/sh\nlog=\"$1\"\nshift\n"
                                    "for arg in \"$@\"; do printf '%s\\n' \"$arg\" >> \"$log\"; done\n";
  fs::permissions(record, fs::owner_all);
  std::string order;
  for (const FakeBrowser& browser : kBrowsers) {
    const fs::path icon = browsers / (browser.id + ".png");
    gf::test::runProgram({"/usr/bin/convert", "-size", "32x32", "xc:#3070c0", icon.string()}, {}, 30s);
    std::ofstream entry((apps / (browser.id + ".desktop")).string());
    // The launcher puts the address in place of %u, so opening a page in gf-browser-b runs record
    // with gf-browser-b.log and that address. One script thus serves all the browsers, each with
    // its own log.
    entry << "[Desktop Entry]\nType=Application\nName=" << browser.name << "\nExec=" << record.string()
        << " " << (browsers / (browser.id + ".log")).string() << " %u\nIcon=" << icon.string()
        << "\nCategories=Network;WebBrowser;\nMimeType=x-scheme-handler/http;x-scheme-handler/https;"
        << (browser.html ? "text/html;" : "") << "\n";
    order += browser.id + ".desktop;";
  }
  // GIO lists a type's handlers from the folder's cache.
  const auto cache = gf::test::runProgram({"/usr/bin/update-desktop-database", apps.string()}, {}, 30s);
  ASSERT_EQ(0, cache.exitCode) << cache.err;
  // text/plain goes to browser A as well, so a text file the program hands to the default
  // application shows up in A's log.
  std::ofstream((root_ / "config/mimeapps.list").string())
      << "[Default Applications]\nx-scheme-handler/https=gf-browser-a.desktop\n"
         "x-scheme-handler/http=gf-browser-a.desktop\ntext/html=gf-browser-a.desktop\n"
         "text/plain=gf-browser-a.desktop\n"
         "[Added Associations]\nx-scheme-handler/https="
      << order << "\n";
}

void StagedAppRun::TearDown() {
  app_.reset();
  korvo_.reset();
  WindowManagerRun::TearDown();
}

void StagedAppRun::StartKorvo(const Json::Value& config) {
  korvo_ = std::make_unique<korvotest::KorvoService>(rig_, config);
  // The service has to be up first, since its address is known only then.
  WriteFileBytes((tree_ / "share/glintforge/korvo/api-base").string(), korvo_->Base() + "\n");
}

void StagedAppRun::StartKorvo(const std::string& email, const std::string& password,
                              const std::vector<std::pair<int, std::string>>& sites) {
  // For sites {{7, "news"}} this builds accounts [{id 7, slug "news"}] and one user whose accounts
  // are [7]. The ids in the user's list are what tie the user to the sites.
  Json::Value config(Json::objectValue);
  Json::Value user(Json::objectValue);
  user["email"] = email;
  user["password"] = password;
  // Set to an array explicitly, so that a user without sites gets [] and not null.
  user["accounts"] = Json::Value(Json::arrayValue);
  config["accounts"] = Json::Value(Json::arrayValue);
  for (const auto& [id, slug] : sites) {
    user["accounts"].append(id);
    Json::Value account(Json::objectValue);
    account["id"] = id;
    account["slug"] = slug;
    config["accounts"].append(account);
  }
  config["users"].append(user);
  StartKorvo(config);
}

void StagedAppRun::LaunchStaged(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {(tree_ / "bin/glintforge").string()};
  argv.insert(argv.end(), args.begin(), args.end());
  // Returns without waiting for a window; Start adds that wait.
  app_ = std::make_unique<gf::test::ChildProcess>(argv, env_);
}

void StagedAppRun::Start(const std::vector<std::string>& args) {
  // atspi_init gives 1 when it is already initialised, as on a second Start in one test, so only a
  // negative result counts as failure.
  ASSERT_EQ(0, atspi_init() < 0 ? 1 : 0);
  LaunchStaged(args);
  ASSERT_NE(std::string::npos, WaitForLog(kReady)) << app_->err();
  // Read again at each start, because a relaunched program has a new window.
  mainWindow_ = MainWindow();
  ASSERT_FALSE(mainWindow_.empty());
}

void StagedAppRun::End() {
  app_->sendSignal(SIGTERM);
  ExpectCleanEnd();
}

std::string StagedAppRun::SettingsStore() const {
  return (root_ / "data/Quillfern Software/Common/SharedSettings.qfs").string();
}

std::string StagedAppRun::Sql(const std::string& query) const {
  // The running program writes the store when it likes: wait out its lock
  // as any second user of the file does.
  const auto result = gf::test::runProgram(
      {"/usr/bin/sqlite3", "-batch", "-cmd", ".timeout 20000", SettingsStore(), query}, {}, 30s);
  // Errors are joined to the output so that a failed query shows in the caller's comparison. A
  // value comes back with its line end, as in "19204\n".
  return result.out + result.err;
}

std::string StagedAppRun::StoreSetting(const std::string& name, int value) const {
  // Delete and insert share one transaction, so another user of the store never sees the setting
  // missing. The id is looked up after the delete: if the deleted row was the only one, COALESCE
  // falls back to 1. The table must already exist, so the program has to have run once before.
  return Sql("BEGIN; DELETE FROM TExtraSettings WHERE ESName = '" + name +
             "'; INSERT INTO TExtraSettings (IDApp, ESName, ESValue, ESFormat) SELECT "
             "COALESCE((SELECT IDApp FROM TExtraSettings LIMIT 1), 1), '" + name + "', '" +
             std::to_string(value) + "', 0; COMMIT;");
}

std::string StagedAppRun::BrowserStarts(const std::string& id) const {
  return ReadFileBytes((root_ / "browsers" / (id + ".log")).string());
}

std::string StagedAppRun::SiteAddress(const std::string& slug) const {
  const std::string base = korvo_->Base();
  // Cuts the ten characters of "api/korvo/" off the end by length alone, so Base() must end in
  // exactly that, slash included. Slug "news" then gives the server's root followed by
  // sites/news/.
  return base.substr(0, base.size() - std::string("api/korvo/").size()) + "sites/" + slug + "/";
}

std::string StagedAppRun::PageAddress(const std::string& slug, const std::string& layout) const {
  // The page itself, so that the address opens on any web server.
  return SiteAddress(slug) + "layouts/" + layout + "/" + layout + ".html";
}

void StagedAppRun::TypeInto(const std::string& title, const char* role, const std::string& name,
                            const std::string& text) {
  clickOn(Wait(title, role, name));
  Xdotool({"key", "ctrl+a"});
  Xdotool({"key", "BackSpace"});
  TypeText(text);
  // The keys reach the program in their own time: go on once they are all
  // in, or a focus change could leave with a part of them. A hidden entry
  // shows one character a letter.
  const bool hidden = std::string(role) == "password text";
  // Counts UTF-8 characters by skipping continuation bytes, which have 10 as their top bits. "é"
  // is C3 A9: C3 is counted and A9 is not, giving 1, the same as the one mark a hidden entry
  // shows.
  const auto letters = [](const std::string& s) {
    return std::count_if(s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; });
  };
  // Kept outside the polling lambda so that the failure message can show the last text read.
  std::string now;
  EXPECT_TRUE(WaitUntil([&] {
    now = TextOf(title, role, name);
    return hidden ? letters(now) == letters(text) : now == text;
  })) << "typed \"" << text << "\" into " << name << ", which holds \"" << now << "\"";
}

std::string StagedAppRun::TextOf(const std::string& title, const char* role, const std::string& name) {
  const Held found = findInWindows(kProgram, title, false, role, name);
  if (!found) return {};
  AtspiText* content = atspi_accessible_get_text_iface(found.get());
  if (content == nullptr) return {};
  // The count is in characters, not bytes, which is the unit atspi_text_get_text takes for its
  // range.
  const gint count = atspi_text_get_character_count(content, nullptr);
  std::string value = text(atspi_text_get_text(content, 0, count, nullptr));
  g_object_unref(content);
  return value;
}

namespace {

// Walks the tree depth first, so cells come out in tree order, and does not look inside a cell.
// Each cell makes one ListRow, so a table of two columns gives two entries a row. The depth limit
// bounds the walk, and a null object, as when Rows finds no table, adds nothing.
void collectCells(AtspiAccessible* object, std::vector<ListRow>& rows, int depth) {
  if (object == nullptr || depth > 10) return;
  const gint count = atspi_accessible_get_child_count(object, nullptr);
  for (gint i = 0; i < count; ++i) {
    Held child(atspi_accessible_get_child_at_index(object, i, nullptr));
    // The list can change while it is being read, so a child that was counted may no longer be
    // there.
    if (!child) continue;
    if (text(atspi_accessible_get_role_name(child.get(), nullptr)) == "table cell") {
      ListRow row;
      row.text = text(atspi_accessible_get_name(child.get(), nullptr));
      if (AtspiStateSet* states = atspi_accessible_get_state_set(child.get())) {
        row.selected = atspi_state_set_contains(states, ATSPI_STATE_SELECTED);
        g_object_unref(states);
      }
      rows.push_back(row);
    } else {
      collectCells(child.get(), rows, depth + 1);
    }
  }
}

}  // namespace

std::vector<ListRow> StagedAppRun::Rows(const std::string& title, const std::string& list) {
  std::vector<ListRow> rows;
  const Held table = findInWindows(kProgram, title, false, "table", list);
  collectCells(table.get(), rows, 0);
  return rows;
}

bool StagedAppRun::GoneFrom(const std::string& title, const char* role, const std::string& name,
                            std::chrono::seconds limit) {
  // True at the first look that finds the widget unshown, without watching for the rest of the
  // limit. A closed window counts too, since it leaves no tree to search.
  return AppRun::WaitUntil(
      [&] {
        for (const auto& tree : windowTrees(kProgram, title)) {
          const Node* node = named(tree, role, name);
          if (node != nullptr && node->showing) return false;
        }
        return true;
      },
      limit);
}

bool StagedAppRun::WindowShown(const std::string& title, bool prefix) {
  // The first node of a tree is the window itself, so its showing state stands for the whole
  // window.
  for (const auto& tree : windowTrees(kProgram, title, prefix))
    if (!tree.empty() && tree.front().showing) return true;
  return false;
}

Node StagedAppRun::Wait(const std::string& title, const char* role, const std::string& name, bool sensitive,
                        bool prefix) {
  // Holds the last tree searched in vain, so the failure message can list what was there instead.
  std::vector<Node> last;
  Node found;
  const bool came = AppRun::WaitUntil([&] {
    for (auto& tree : windowTrees(kProgram, title, prefix)) {
      // The sensitive state must match exactly: asking for false waits for a disabled widget and
      // passes over an enabled one.
      for (const Node& node : tree)
        if (node.role == role && node.name == name && node.showing && node.sensitive == sensitive) {
          found = node;
          return true;
        }
      last = std::move(tree);
    }
    return false;
  });
  // The failure is not fatal: the caller goes on with an empty Node.
  if (!came) ADD_FAILURE() << role << " \"" << name << "\" not there in\n" << describe(last);
  return found;
}

std::string StagedAppRun::DescribeWindows() {
  std::string lines;
  for (const auto& tree : windowTrees(kProgram, "", true)) {
    if (tree.empty() || !tree.front().showing) continue;
    lines += "window \"" + tree.front().name + "\"\n";
    for (const Node& node : tree)
      if (node.showing && (node.role == "label" || node.role == "push button"))
        lines += "  " + node.role + " \"" + node.name + "\"" + (node.sensitive ? "\n" : " (off)\n");
  }
  return lines;
}

std::vector<Node> StagedAppRun::CheckWindow(const std::string& title, const std::vector<Expected>& table,
                                            const std::string& shot, bool prefix) {
  const std::vector<Node> nodes = waitForWindow(kProgram, title, table, prefix);
  if (nodes.empty()) {
    std::string titles;
    forEachWindow(kProgram, "", true, [&](AtspiAccessible* window) {
      const Node node = nodeOf(window);
      titles += "\"" + node.name + "\"" + (node.showing ? " showing\n" : "\n");
      return false;
    });
    ADD_FAILURE() << "no window \"" << title << "\" among\n" << titles;
  }
  expectWindow(nodes, table);
  // Taken even when the window was missing, because ADD_FAILURE does not return; the picture then
  // shows what was on the screen instead.
  Screenshot(shot);
  return nodes;
}

// As AppRun's, with the palette found from the window's corner: the
// window manager places the window where it likes.
bool StagedAppRun::ChangeProject() const {
  // Taken once, before the first click, so older changes in the log do not count, while one logged
  // just after its three seconds ran out is still found by the next attempt. The ten attempts wait
  // about 30 seconds at most.
  const std::size_t mark = Log().size();
  WaitForLog(kPageReady);
  for (int attempt = 0; attempt < 10; ++attempt) {
    Xdotool({"windowactivate", "--sync", mainWindow_});
    Xdotool(gf::test::clickAt(50, 166, mainWindow_));
    if (WaitForLog(kChanged, mark, 3s) != std::string::npos) return true;
  }
  return false;
}

bool StagedAppRun::SaveNewProject(const std::string& name) {
  // Still empty when the test used LaunchStaged instead of Start.
  if (mainWindow_.empty()) mainWindow_ = MainWindow();
  if (mainWindow_.empty() || !ChangeProject()) return false;
  PressKeys(mainWindow_, "ctrl+s");
  Wait("Save Project", "push button", "Save");
  if (!typeIntoFileChooser((root_ / name).string())) return false;
  // The name is typed without its extension, so "a" is expected to appear as a.gf.
  const fs::path file = root_ / (name + ".gf");
  // The exact title "Glintforge" does not match the main window, whose title goes on after a dash,
  // so this waits only for a window with the bare name to go.
  return AppRun::WaitUntil([&] { return fs::exists(file); }, 30s) &&
         AppRun::WaitUntil([&] { return !WindowShown("Glintforge"); }, 20s);
}

void StagedAppRun::OpenPublishSettings() {
  // The main window is matched by prefix because the project's name follows in its title.
  Press(kMain, "push button", "Settings", true);
  Wait("General", "text", "Layout name");
  Press("General", "toggle button", "Publish");
  // Waits for Log In to be disabled, so this fits only a form that is not yet filled in.
  Wait("Publish", "push button", "Log In", false);
}

void StagedAppRun::LogIn(const std::string& email, const std::string& password) {
  TypeInto("Publish", "text", "Korvo e-mail", email);
  TypeInto("Publish", "password text", "Korvo password", password);
  // Press waits for the button to become enabled, which follows the typing above. The result of
  // the login is left for the caller to wait for.
  Press("Publish", "push button", "Log In");
}

}  // namespace gf::test::windows2
