// The staged resource tree as the program and its peers read it.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <json/json.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "EditorScripts.h"
#include "ResourceFiles.h"
#include "StylesheetRules.h"

namespace fs = std::filesystem;
using gf::test::readBytes;
using gf::test::shareDir;

namespace {

// Each word is both the name of a templates folder and the whole text of that template's marker
// file.
const char* const kOrientations[] = {"horizontal", "vertical"};

// A missing folder gives an empty set instead of an exception, so a comparison with it fails with
// a readable message. Being a set, the result does not depend on the order in which the file
// system lists the folders.
std::set<std::string> folderNames(const fs::path& folder) {
  std::set<std::string> names;
  if (!fs::is_directory(folder)) return names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.is_directory()) names.insert(entry.path().filename().string());
  }
  return names;
}

// Looks at the folder itself, not below it; the extension includes its dot. Unlike folderNames,
// this throws when the folder is missing, which GoogleTest reports as a failure of the running
// test.
std::vector<fs::path> filesWithExtension(const fs::path& folder, const std::string& extension) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.is_regular_file() && entry.path().extension() == extension) files.push_back(entry.path());
  }
  // Directory iteration has no defined order; sorting keeps the order of failure messages the same
  // between runs.
  std::sort(files.begin(), files.end());
  return files;
}

// Text that does not parse gives a null value, which then fails the callers' isObject checks. Pass
// errors to get the parser's explanation.
Json::Value parseJson(const std::string& text, std::string* errors = nullptr) {
  Json::CharReaderBuilder builder;
  Json::Value value;
  std::string ignored;
  std::istringstream in(text);
  if (!Json::parseFromStream(builder, in, &value, errors ? errors : &ignored)) return Json::Value();
  return value;
}

// Counts without overlaps, since the search goes on behind each hit: "aa" is found once in "aaa".
// The searched text must not be empty, or the position would never move on.
std::size_t count(const std::string& text, const std::string& what) {
  std::size_t found = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++found;
  return found;
}

TEST(ResourceTree, HoldsEveryFileThePeersRead) {
  static const char* const kPaths[] = {
      "editor/index.html", "editor/javascript/settings.json", "editor/javascript/defaultSettings.json",
      "editor/images/add_more_theme.jpg", "editor/layout/js/layout.js",
      "editor/layout/stylesheets/layout.css", "editor/layout/images/logo.png",
      "Plovane-QSG.pdf", "about.png", "thanks_close_button.png", "horizontal.png", "alert_64.png",
      "wireframes/wireframe1.vnw", "licenses/jquery.copyright", "licenses/jquery-ui.copyright"};
  for (const char* path : kPaths) EXPECT_TRUE(fs::is_regular_file(shareDir() / path)) << path;
  for (const char* orientation : kOrientations) {
    const fs::path t = shareDir() / "editor/templates" / orientation;
    for (const char* path : {"index.html", "stylesheets/style.css", "stylesheets/icons.css",
                             "stylesheets/template.css", "default/stylesheets/template.css"}) {
      EXPECT_TRUE(fs::is_regular_file(t / path)) << t / path;
    }
    EXPECT_TRUE(fs::is_directory(t / "images")) << t;
    EXPECT_TRUE(fs::is_directory(t / "default/themes/images")) << t;
  }
  EXPECT_EQ((std::set<std::string>{"horizontal", "vertical"}), folderNames(shareDir() / "editor/templates"))
      << "a new project copies the whole templates folder";
  EXPECT_FALSE(filesWithExtension(shareDir() / "editor/images/backgrounds", ".jpg").empty());
  // The package tests loop over whatever files they find and would pass on an empty folder; these
  // lower bounds make sure that they have something to check.
  EXPECT_GE(filesWithExtension(shareDir() / "layouts", ".vnt").size(), 2U);
  EXPECT_GE(filesWithExtension(shareDir() / "wireframes", ".vnw").size(), 2U);
}

TEST(ResourceTree, OrientationMarkersHoldExactlyTheirWord) {
  for (const char* orientation : kOrientations) {
    const fs::path t = shareDir() / "editor/templates" / orientation;
    // The whole file is compared, so even a line break after the word fails: the horizontal marker
    // is exactly 10 bytes long.
    EXPECT_EQ(orientation, readBytes(t / "stylesheets/template.css"));
    EXPECT_EQ(orientation, readBytes(t / "default/stylesheets/template.css"));
  }
}

TEST(ResourceTree, TemplateAndThemeStylesheetsKeepTheBlockForm) {
  for (const char* orientation : kOrientations) {
    const fs::path t = shareDir() / "editor/templates" / orientation;
    std::vector<fs::path> sheets{t / "stylesheets/style.css"};
    for (const auto& theme : folderNames(t / "default/themes")) {
      // The images folder lies among the themes but is not one and has no theme.css.
      if (theme != "images") sheets.push_back(t / "default/themes" / theme / "theme.css");
    }
    for (const auto& sheet : sheets) {
      // The widths are the two breakpoints that the settings files name, in the same order.
      const auto problems = gf::test::stylesheetProblems(readBytes(sheet), {768, 480});
      EXPECT_TRUE(problems.empty()) << sheet << ": " << (problems.empty() ? "" : problems.front());
    }
  }
}

TEST(ResourceTree, StylesheetCheckerRefusesBrokenBlocks) {
  const std::string good =
      "@media screen {\n.a {\nx:1px;\n}}\n/* Begin max-width: 768px */\n"
      "@media screen and (max-width: 768px) {\n.a {\nx:2px;\n}}\n/* End max-width: 768px */\n";
  // Shows first that a well-formed sheet passes; otherwise a checker that refused everything would
  // satisfy the loop below.
  ASSERT_TRUE(gf::test::stylesheetProblems(good, {768}).empty());
  static const struct {
    const char* label;
    std::string css;
  } kBroken[] = {
      {"header without blanks", "@media screen {\n.a {\nx:1px;\n}}\n@media screen and (max-width:768px){\n.a{x:1px;}}\n"},
      {"no frame", "@media screen {\n.a {\nx:1px;\n}}\n@media screen and (max-width: 768px) {\n.a {\nx:2px;\n}}\n"},
      {"unterminated declaration", "@media screen {\n.a {\nx:1px\n}}\n"},
      {"block left open", "@media screen {\n.a {\nx:1px;\n}\n}\n"},
      {"missing width", "@media screen {\n.a {\nx:1px;\n}}\n"},
  };
  for (const auto& broken : kBroken) {
    EXPECT_FALSE(gf::test::stylesheetProblems(broken.css, {768}).empty()) << broken.label;
  }
}

TEST(ResourceTree, IconStylesheetsFrameTheirButtonRules) {
  for (const char* orientation : kOrientations) {
    const std::string css = readBytes(shareDir() / "editor/templates" / orientation / "stylesheets/icons.css");
    // The search is case-sensitive, and the closing mark reads "End css button", so this cannot
    // hit the closing mark by mistake.
    const auto begin = css.find("/* Css button */");
    const auto end = css.find("/* End css button */");
    // Both marks must be there before their positions are used to cut out the text between them.
    ASSERT_NE(std::string::npos, begin) << orientation;
    ASSERT_NE(std::string::npos, end) << orientation;
    EXPECT_LT(begin, end);
    EXPECT_NE(std::string::npos, css.substr(begin, end - begin).find("a.button")) << orientation;
  }
}

TEST(ResourceTree, ThemeListsAndThumbnailsNameTheSameThemes) {
  for (const char* orientation : kOrientations) {
    auto listed = folderNames(shareDir() / "editor/templates" / orientation / "default/themes");
    // The thumbnails side has no counterpart for the images folder, so it has to go before the two
    // sets are compared.
    listed.erase("images");
    const auto shown = folderNames(shareDir() / "editor/themes" / orientation);
    // Two empty sets would be equal as well, for instance when both folders are missing; the
    // minimum rules that out.
    EXPECT_GE(listed.size(), 3U) << orientation;
    EXPECT_EQ(listed, shown) << orientation;
    for (const auto& theme : shown) {
      EXPECT_TRUE(fs::is_regular_file(shareDir() / "editor/themes" / orientation / theme / "theme.png")) << theme;
    }
  }
}

TEST(ResourceTree, TemplatePagesCarryTheMenuAndTheEditorBlock) {
  for (const char* orientation : kOrientations) {
    const std::string page = readBytes(shareDir() / "editor/templates" / orientation / "index.html");
    const auto head = page.find("<head>");
    ASSERT_NE(std::string::npos, head) << orientation;
    const std::string before = page.substr(0, head);
    // Position 0 means that nothing, not even a blank or a byte order mark, comes before the
    // doctype.
    EXPECT_EQ(0U, before.find("<!DOCTYPE html>")) << orientation;
    EXPECT_NE(std::string::npos, before.find("<html")) << orientation;
    // The trailing "<" is part of the search: a blank or line break there would become a text node
    // and so the block's first child.
    EXPECT_EQ(1U, count(page, "id=\"plovane\"><")) << orientation << ": the editor block's first child follows '>'";
    // The links must follow one another without blanks, and the menu needs at least one. Each link
    // needs a class starting with "button", a target that is not empty and a label without tags
    // inside.
    EXPECT_TRUE(std::regex_search(page, std::regex("<nav id=\"gf-menu\"[^>]*>(<a class=\"button[^\"]*\" href=\"[^\"]+\">[^<]+</a>)+</nav>")))
        << orientation;
  }
}

TEST(ResourceTree, EditorPageHoldsEachMarkerOnceInRunningOrder) {
  const std::string page = readBytes(shareDir() / "editor/index.html");
  std::size_t previous = 0;
  // This is the order of the page, not that of clearScripts, which starts with the slider. The
  // framework body brings jQuery, so it has to run before jQuery UI.
  for (const char* marker : {"<!--Framework-->", "<!--jqueryUI-->", "<!--Slider-->", "<!--Topmenu-->", "<!--Utility-->"}) {
    EXPECT_EQ(1U, count(page, marker)) << marker;
    const auto at = page.find(marker);
    // A missing marker gives npos, which is larger than any position and passes here; the count
    // above is what catches it.
    EXPECT_LT(previous, at) << marker << " runs out of order";
    previous = at;
  }
  EXPECT_NE(std::string::npos, page.find("id=\"preview\""));
}

// The web process may read nothing outside the editor folder.
TEST(ResourceTree, EditorFilesReferOnlyToTheEditorFolder) {
  // Group 1 takes a src or href value in double quotes, group 2 the target of a CSS url(), with or
  // without quotes. One match fills only one of the two.
  static const std::regex reference(R"((?:src|href)\s*=\s*"([^"]*)\"|url\(\s*['"]?([^'")]*))");
  for (const auto& entry : fs::recursive_directory_iterator(shareDir() / "editor")) {
    const auto extension = entry.path().extension();
    if (!entry.is_regular_file() || (extension != ".html" && extension != ".css")) continue;
    // Kept in a variable because the regex iterator points into the text for as long as the loop
    // runs.
    const std::string text = readBytes(entry.path());
    for (auto it = std::sregex_iterator(text.begin(), text.end(), reference); it != std::sregex_iterator(); ++it) {
      const std::string target = (*it)[1].matched ? (*it)[1].str() : (*it)[2].str();
      // A target counts as outside when it starts at the root, names a file: address, has a scheme
      // with "://" or begins by climbing two folders. A single step up, such as "../images/a.png"
      // from a stylesheet's folder, is allowed.
      const bool outside = target.rfind("/", 0) == 0 || target.rfind("file:", 0) == 0 ||
                           target.find("://") != std::string::npos || target.rfind("../../", 0) == 0;
      EXPECT_FALSE(outside) << entry.path() << " refers to " << target;
    }
  }
}

TEST(ResourceTree, SettingsFilesAreVersionedJson) {
  for (const char* name : {"settings.json", "defaultSettings.json"}) {
    std::string errors;
    // Being const, the value answers a missing member with null instead of adding it, so a missing
    // member fails the type checks.
    const Json::Value settings = parseJson(readBytes(shareDir() / "editor/javascript" / name), &errors);
    ASSERT_TRUE(settings.isObject()) << name << ": " << errors;
    EXPECT_TRUE(settings["version"].isInt()) << name;
    // Stops here when the list is missing or of another type, since the lines below read it by
    // index.
    ASSERT_TRUE(settings["breakpoints"].isArray()) << name;
    EXPECT_EQ(768, settings["breakpoints"][0].asInt()) << name;
    EXPECT_EQ(480, settings["breakpoints"][1].asInt()) << name;
  }
}

TEST(ResourceTree, SnippetsAreOneMenuItemEach) {
  const auto snippets = filesWithExtension(shareDir() / "draggable_snippets", ".html");
  ASSERT_GE(snippets.size(), 3U);
  // The pattern has to cover the whole file: one link, then at most one line break. A second link,
  // a comment or a leading blank makes the match fail.
  static const std::regex item(R"(^<a class="button" href="[^"]+" title="[^"]+">[^<]+</a>\n?$)");
  for (const auto& snippet : snippets) EXPECT_TRUE(std::regex_match(readBytes(snippet), item)) << snippet;
}

// Checks the rules shared by packages and the projects inside them. The ASSERT leaves only this
// function, so a caller goes on with its own checks even after an empty archive.
void expectPlainArchive(const fs::path& archive, const std::vector<gf::test::ZipEntry>& entries) {
  ASSERT_FALSE(entries.empty()) << archive;
  for (const auto& entry : entries) {
    EXPECT_EQ("defN", entry.method) << archive << ": " << entry.name;
    EXPECT_NE('/', entry.name.back()) << archive << ": folder entry " << entry.name;
    EXPECT_NE('/', entry.name.front()) << archive << ": " << entry.name;
    // Refuses two dots in a row anywhere in a name, so "a..b" fails as well as "../a". Together
    // with the check for a leading slash, this keeps entries below the folder they are unpacked
    // to.
    EXPECT_EQ(std::string::npos, entry.name.find("..")) << archive << ": " << entry.name;
  }
}

bool holds(const std::vector<gf::test::ZipEntry>& entries, const std::string& name) {
  return std::any_of(entries.begin(), entries.end(), [&](const auto& e) { return e.name == name; });
}

TEST(Packages, LayoutsHoldDescriptorPreviewAndACompleteProject) {
  for (const auto& package : filesWithExtension(shareDir() / "layouts", ".vnt")) {
    SCOPED_TRACE(package.string());
    const auto entries = gf::test::zipEntries(package);
    expectPlainArchive(package, entries);
    // An absent descriptor reads as empty text, parses to null and is stopped by the next line.
    const Json::Value descriptor = parseJson(gf::test::zipMember(package, "descriptor.json"));
    ASSERT_TRUE(descriptor.isObject());
    for (const char* member : {"layout_name", "layout_description", "layout_image", "project"}) {
      ASSERT_TRUE(descriptor[member].isString()) << member;
    }
    const std::string image = descriptor["layout_image"].asString();
    EXPECT_TRUE(holds(entries, image)) << image;
    // The picture has to begin with the PNG signature; finding it further in is not enough.
    EXPECT_EQ(0U, gf::test::zipMember(package, image).find("\x89PNG")) << image;
    const std::string project = descriptor["project"].asString();
    ASSERT_TRUE(holds(entries, project)) << project;
    EXPECT_EQ(".gf", fs::path(project).extension());

    // The project is an archive within the archive. zipinfo and unzip need a file to work on, so
    // it is written out first, under a name taken from the package so that two layouts do not
    // share one.
    const fs::path unpacked = fs::temp_directory_path() / ("gf-resources-" + package.stem().string() + ".gf");
    {
      // The enclosing block closes the stream, so the file is complete before zipinfo opens it.
      std::ofstream out(unpacked, std::ios::binary);
      out << gf::test::zipMember(package, project);
    }
    const auto files = gf::test::zipEntries(unpacked);
    expectPlainArchive(unpacked, files);
    for (const char* name : {"index.html", "indexbackup.html", "settings.json", "stylesheets/saved_style.css",
                             "stylesheets/style.css", "stylesheets/icons.css", "stylesheets/template.css",
                             "default/stylesheets/template.css"}) {
      EXPECT_TRUE(holds(files, name)) << name;
    }
    const std::string orientation = gf::test::zipMember(unpacked, "stylesheets/template.css");
    EXPECT_TRUE(orientation == "horizontal" || orientation == "vertical") << orientation;
    // A project carries its orientation twice, and both copies have to agree.
    EXPECT_EQ(orientation, gf::test::zipMember(unpacked, "default/stylesheets/template.css"));
    const auto problems = gf::test::stylesheetProblems(gf::test::zipMember(unpacked, "stylesheets/saved_style.css"), {768, 480});
    EXPECT_TRUE(problems.empty()) << problems.front();
    // In the backup page the editor block is hidden, unlike in the template pages, but its first
    // child must still follow directly.
    EXPECT_NE(std::string::npos, gf::test::zipMember(unpacked, "indexbackup.html").find("id=\"plovane\" style=\"display:none\"><"));
    // The checks after the file is written do not return from the test, so this line is reached
    // when they fail too. An ASSERT put directly between would leave the file behind.
    fs::remove(unpacked);
  }
}

TEST(Packages, WireframesHoldDescriptorPreviewStylesheetAndResources) {
  for (const auto& package : filesWithExtension(shareDir() / "wireframes", ".vnw")) {
    SCOPED_TRACE(package.string());
    const auto entries = gf::test::zipEntries(package);
    expectPlainArchive(package, entries);
    const Json::Value descriptor = parseJson(gf::test::zipMember(package, "descriptor.json"));
    ASSERT_TRUE(descriptor.isObject());
    for (const char* member : {"wireframe_name", "wireframe_description", "wireframe_image", "wireframe_css",
                               "wireframe_resources"}) {
      ASSERT_TRUE(descriptor[member].isString()) << member;
    }
    EXPECT_TRUE(holds(entries, descriptor["wireframe_image"].asString()));
    EXPECT_TRUE(holds(entries, descriptor["wireframe_css"].asString()));
    // The slash keeps a folder "res" from being satisfied by "res2/a.png". Folder entries are not
    // allowed in the archive, so the folder shows only as the start of its files' names.
    const std::string resources = descriptor["wireframe_resources"].asString() + "/";
    EXPECT_TRUE(std::any_of(entries.begin(), entries.end(),
                            [&](const auto& e) { return e.name.rfind(resources, 0) == 0; }))
        << "nothing below " << resources;
  }
}

TEST(Guide, RendersEveryTaskIntoThePdf) {
  // The "-" sends the extracted text to standard output, where runProgram collects it.
  const auto text = gf::test::runProgram({"/usr/bin/pdftotext", (shareDir() / "Plovane-QSG.pdf").string(), "-"},
                                         {}, std::chrono::seconds(20));
  ASSERT_EQ(0, text.exitCode) << text.err;
  for (const char* title : {"Quick start guide", "The editor", "Building the menu", "Designing for every screen",
                            "Themes, layouts and wireframes", "Preview, save and open", "Export and publish"}) {
    // A plain search, so a title that pdftotext splits over two lines would not be found.
    EXPECT_NE(std::string::npos, text.out.find(title)) << title;
  }
}

TEST(Images, EveryShippedPictureDecodes) {
  int checked = 0;
  for (const auto& entry : fs::recursive_directory_iterator(shareDir())) {
    const auto extension = entry.path().extension();
    if (!entry.is_regular_file() || (extension != ".png" && extension != ".jpg")) continue;
    // GLib wants the error pointer to be null before the call. On failure it is set and has to be
    // freed here, just as a decoded picture has to be released.
    GError* error = nullptr;
    GdkPixbuf* picture = gdk_pixbuf_new_from_file(entry.path().c_str(), &error);
    EXPECT_NE(nullptr, picture) << entry.path() << ": " << (error ? error->message : "");
    if (error) g_error_free(error);
    if (picture) g_object_unref(picture);
    // gdk-pixbuf recognises a picture by its content and would also decode a JPEG named .png, so
    // the first bytes are checked against the extension: two for a JPEG, four for a PNG.
    const std::string head = readBytes(entry.path()).substr(0, 4);
    if (extension == ".jpg") {
      EXPECT_EQ(0, head.compare(0, 2, "\xFF\xD8")) << entry.path() << " is not a JPEG";
    } else {
      EXPECT_EQ("\x89PNG", head) << entry.path() << " is not a PNG";
    }
    ++checked;
  }
  // Keeps the test from passing on a tree with hardly any pictures in it.
  EXPECT_GT(checked, 20);
}

TEST(Sizes, EditorFolderAndSealedScriptsStaySmall) {
  std::uintmax_t editor = 0;
  for (const auto& entry : fs::recursive_directory_iterator(shareDir() / "editor")) {
    // Folders are passed over; only the sizes of the files count towards the limit of 2 MiB.
    if (entry.is_regular_file()) editor += entry.file_size();
  }
  EXPECT_LE(editor, 2U * 1024 * 1024) << "the editor folder is copied at every start";
  std::size_t base64 = 0;
  for (std::size_t i = 0; i < gf::editorscripts::kSealedScriptCount; ++i) {
    base64 += gf::editorscripts::kSealedScripts[i].base64Length;
  }
  // Base64 takes 4 characters for 3 bytes, so 1048576 characters have room for at most 786432
  // bytes of sealed script, all five together.
  EXPECT_LE(base64, 1024U * 1024U);
}

}  // namespace
