// Rule lists, the button stylesheet and the page texts of StringUtils.
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Utils/StringUtils.h"
#include "css_test_support.h"

namespace {

using Texts = std::vector<std::string>;

using gf::test::makeRules;
using Rule = gf::test::RulePair;

// Turns rules into (selector, contentCss) pairs, so a failed match prints text instead of JSON
// values.
std::vector<Rule> plain(const CssRuleList& rules) { return gf::test::plainRules(rules); }

// The expected lists show the method: the text is cut at each "}", and a piece is split at its
// first "{" into selector and content, both trimmed. Text after the last "}" makes no rule, so
// ".a{x:1;} .b{y:2;" gives only .a. Equal selectors stay separate rules in source order.
TEST(CssRuleList, ExplodeStringToArray) {
  struct Case {
    const char* css;
    std::vector<Rule> expected;
  };
  // Nesting is not understood. In the "@media screen" row the first "}" ends the piece after
  // "color: red;", the content is what lies between the first two "{", and that is too short to
  // count, so the selector is left with "".
  static const Case cases[] = {
      {"", {}},
      {"}", {}},
      {".a{color:red}", {{".a", ""}}},  // a last declaration without ";" is lost
      {".a{color:red;}", {{".a", "color:red;"}}},
      {".a{x;}", {{".a", ""}}},  // a block under 3 characters is empty
      {".a{x:1;} .b{y:2;", {{".a", "x:1;"}}},
      {"/* head */ .a{x:1;}", {{"/* head */ .a", "x:1;"}}},
      {"@media screen { .a { color: red; } }", {{"@media screen", ""}}},
      {" .a { color: red; top: 0; }\n.b{\n  x:1 ;\n  y:2;\n}",
       {{".a", "color: red; top: 0;"}, {".b", "x:1;\n  y:2;"}}},
      {"x}.a{q:1;}", {{".a", "q:1;"}}},  // under 2 characters: skipped
      {".a{x:1;}.a{x:2;}", {{".a", "x:1;"}, {".a", "x:2;"}}},
  };
  // Counts by index so that a failure names its row; the text alone says little for inputs such as
  // "" or "}".
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i)
    EXPECT_THAT(plain(StringUtils::explodeStringToArray(cases[i].css)), ::testing::ElementsAreArray(cases[i].expected))
        << "case " << i << ": " << cases[i].css;
}

TEST(CssRuleList, CommentPieceWithoutOpeningBraceMakesNoRule) {
  // A "}" inside a comment ends a piece; the piece before it holds no "{"
  // and makes no rule.
  const auto rules = plain(StringUtils::explodeStringToArray("/* a } b */ .c{d:1;}"));
  // Stops the test here on a wrong count, because the next line reads rules[0].
  ASSERT_EQ(rules.size(), 1u);
  EXPECT_EQ(rules[0], (Rule{"b */ .c", "d:1;"}));
}

// Pins the exact line breaks. Rules are joined by one "\n" with none after the last, so the media
// block ends in "}}". A width wraps the rules in a media block; an empty width writes them bare.
TEST(CssRuleList, InitFinalCss) {
  const CssRuleList two = makeRules({{".a", "color:red;"}, {".b", "x:1;y:2;"}});
  EXPECT_EQ(StringUtils::initFinalCss(two, "480"),
            "@media screen and (max-width:480px){\n.a{\ncolor:red;\n}\n.b{\nx:1;y:2;\n}}");
  EXPECT_EQ(StringUtils::initFinalCss(two, ""), ".a{\ncolor:red;\n}\n.b{\nx:1;y:2;\n}");
  EXPECT_EQ(StringUtils::initFinalCss({}, ""), "");
  // With a width the block is written even when there are no rules, whereas the empty list without
  // a width gives no text at all.
  EXPECT_EQ(StringUtils::initFinalCss({}, "480"), "@media screen and (max-width:480px){\n}");

  struct Case {
    const char* content;
    const char* expected;
  };
  // The content is taken apart at ";", empty pieces are dropped and each remaining piece gets its
  // ";" back: "a;;b;" becomes "a;b;". A blank is not an empty piece, so "x:1; " ends as "x:1; ;".
  static const Case cases[] = {
      {"x:1", ".a{\nx:1;\n}"},
      {"a;;b;", ".a{\na;b;\n}"},
      {"x:1; ", ".a{\nx:1; ;\n}"},
      {"", ".a{\n\n}"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(StringUtils::initFinalCss(makeRules({{".a", c.content}}), ""), c.expected) << c.content;

  // Missing or mistyped members read as "".
  Json::Value odd(Json::objectValue);
  // JsonCpp's asString() would turn the number 5 into "5", and looking up a key in a plain string
  // value is an error there. So the type has to be checked before reading; both odd values then
  // give a rule with empty selector and content.
  odd["selector"] = 5;
  EXPECT_EQ(StringUtils::initFinalCss({odd, Json::Value("x")}, ""), "{\n\n}\n{\n\n}");
}

TEST(CssRuleList, InitFinalCssWithLayoutPutsLeadingTextFirst) {
  const CssRuleList one = makeRules({{".a", "x:1;"}});
  // The leading text goes inside the media block, straight after its opening line and with no
  // separator before the first rule.
  EXPECT_EQ(StringUtils::initFinalCssWithLayout(one, "/*L*/", "768"),
            "@media screen and (max-width:768px){\n/*L*/.a{\nx:1;\n}}");
  EXPECT_EQ(StringUtils::initFinalCssWithLayout(one, "/*L*/", ""), "/*L*/.a{\nx:1;\n}");
}

TEST(CssRuleList, FormatBackgroundImage) {
  // The folder holds two blanks, so its raw and its percent-encoded form differ and the cases can
  // tell which one is recognised.
  const std::string w = "/home/u s/.cache/Quillfern Software/Glintforge";
  const std::string enc = "/home/u%20s/.cache/Quillfern%20Software/Glintforge";
  struct Case {
    std::string css;
    std::string expected;
  };
  // A themes address also starts with the templates folder, so it needs its own treatment:
  // "themes/dark/bg.png" becomes "dark/bg.png", not "../themes/dark/bg.png". Other addresses below
  // templates get "../". The match is literal: a blank after the colon, or single quotes around a
  // relative address, leaves the text as it was.
  const Case cases[] = {
      {"background-image:url(file://" + enc + "/editor/users/templates/themes/dark/bg.png)",
       "background-image:url(dark/bg.png)"},
      {"background-image:url(file://" + enc + "/editor/users/templates/images/bg.png)",
       "background-image:url(../images/bg.png)"},
      // The raw folder (with blanks) and other spellings are not recognised.
      {"background-image:url(file://" + w + "/editor/users/templates/images/a.png)",
       "background-image:url(file://" + w + "/editor/users/templates/images/a.png)"},
      {"background-image: url(file://" + enc + "/editor/users/templates/images/a.png)",
       "background-image: url(file://" + enc + "/editor/users/templates/images/a.png)"},
      {"background-image:url(\"images/a.png\")", "background-image:url(\"../images/a.png\")"},
      {"background-image:url('images/a.png')", "background-image:url('images/a.png')"},
  };
  for (const Case& c : cases) EXPECT_EQ(StringUtils::formatBackgroundImage(c.css, w), c.expected) << c.css;
}

// The page writes the working folder percent-encoded ("#", "?" and "%" would
// otherwise end or change the address); stylesheets saved by earlier
// versions hold it raw but for "%20" in place of each blank. Both rewrite.
TEST(CssRuleList, FormatBackgroundImageRecognisesBothFolderForms) {
  // The folder is what the caller passes in, raw; the other two are the spellings in which the
  // stylesheet may hold it.
  struct Case {
    std::string folder;
    std::string encoded;
    std::string earlier;
  };
  // Each row has a character that matters in an address. In "/home/100%41" the "%" itself must be
  // encoded to "%25", or "%41" would be read as "A". The last row needs no encoding, so both its
  // forms are equal.
  const Case cases[] = {
      {"/home/my#home/.cache", "/home/my%23home/.cache", "/home/my#home/.cache"},
      {"/home/what?/.cache", "/home/what%3F/.cache", "/home/what?/.cache"},
      {"/home/100%41/.cache", "/home/100%2541/.cache", "/home/100%41/.cache"},
      {"/home/a b/Quillfern Software", "/home/a%20b/Quillfern%20Software", "/home/a%20b/Quillfern%20Software"},
      {"/home/jürgen/Mein Ordner", "/home/j%C3%BCrgen/Mein%20Ordner", "/home/jürgen/Mein%20Ordner"},
      {"/home/x;y(1)'z'", "/home/x%3By%281%29%27z%27", "/home/x;y(1)'z'"},
      {"/plain/folder_1.2-x~", "/plain/folder_1.2-x~", "/plain/folder_1.2-x~"},
  };
  const std::string templates = "/editor/users/templates/";
  for (const Case& c : cases) {
    for (const std::string& form : {c.encoded, c.earlier}) {
      SCOPED_TRACE("folder \"" + c.folder + "\" written as \"" + form + "\"");
      const std::string prefix = "background-image:url(file://" + form + templates;
      // Two addresses in one text show that the rewriting does not stop at the first. The file's
      // own "%20" in "a%20b.png" must survive, since only the folder part is replaced.
      EXPECT_EQ(StringUtils::formatBackgroundImage(prefix + "images/a%20b.png);" + prefix + "themes/dark/bg.png);",
                                                   c.folder),
                "background-image:url(../images/a%20b.png);background-image:url(dark/bg.png);");
    }
  }
  // Another folder's address is not rewritten.
  const std::string other = "background-image:url(file:///home/my%23home2" + templates + "images/x.png)";
  // "/home/my%23home2" begins with the encoded form of "/home/my#home", so the match has to
  // include the "/" that follows the folder.
  EXPECT_EQ(StringUtils::formatBackgroundImage(other, "/home/my#home"), other);
}

// Rules for buttonHover and buttonActive go even though only "selected" is passed, wherever the
// word stands in the selector. A rule with empty content goes too, but a single blank counts as
// content.
TEST(CssRuleList, UnsetCssWithState) {
  const CssRuleList rules = makeRules({{".a", "x:1;"},
                                       {".a.buttonHover", "x:1;"},
                                       {".buttonActive .b", "x:1;"},
                                       {".a.selected", "x:1;"},
                                       {".empty", ""},
                                       {".blank", " "}});
  EXPECT_THAT(plain(StringUtils::unsetCssWithState(rules, {"selected"})),
              ::testing::ElementsAre(Rule{".a", "x:1;"}, Rule{".blank", " "}));
  // No state is passed here, so .a.selected stays: three rules fits .a, .a.selected and .blank.
  EXPECT_EQ(StringUtils::unsetCssTemp(rules).size(), 3u);
  // An empty state is contained in every selector, so it removes all rules. Callers that split a
  // state list must not let an empty entry through unless they want that.
  EXPECT_TRUE(StringUtils::unsetCssWithState(rules, {"x", ""}).empty());
}

TEST(CssRuleList, TrimValue) {
  struct Case {
    const char* in;
    const char* out;
  };
  // An address that already starts with "../" is not prefixed again, and text without url( is
  // unchanged. The row with two addresses keeps only the first: "none " before it and the second
  // url are dropped, while the blank between the two remains at the end.
  static const Case cases[] = {
      {"color:red", "color:red"},
      {"background:url(../images/a.png)", "background:url(../images/a.png)"},
      {"background:url(\"images/a.png\")", "background:url(\"../images/a.png\")"},
      {"background:none url(\"x/a.png\") url(\"y.png\")", "background:url(\"../x/a.png\") "},
      {"background:url(images/a.png)", "background:url(../images/a.png)"},
      {"a/b", "a/b"},
  };
  for (const Case& c : cases) EXPECT_EQ(StringUtils::trimValue(c.in), c.out) << c.in;
}

// --- button stylesheet ------------------------------------------------------

std::string build(const ButtonStyleRequest& request, const std::string& icons = "",
                  Texts* skippedOut = nullptr) {
  // Collected locally because the call needs a list to fill even when the caller does not want it.
  // The working folder is fixed to "/w", which ImagesBecomeRelative relies on.
  Texts skipped;
  const std::string css = StringUtils::buildButtonStylesheet(request, "/w", icons, skipped);
  if (skippedOut) *skippedOut = skipped;
  return css;
}

// Entry n of listBreakpoint belongs to entry n of listCss, and "$$" closes each entry. The line
// breaks add up as follows: one after the empty icons text, one before and one after the default
// section, and one before each media section.
TEST(ButtonStylesheet, WorkedExampleIsByteExact) {
  ButtonStyleRequest r;
  r.listBreakpoint = "default$$480$$";
  r.listCss = ".a{color:red;}$$.a{color:blue;}$$";
  EXPECT_EQ(build(r), "\n\n.a{\ncolor:red;\n}\n\n@media screen and (max-width:480px){\n.a{\ncolor:blue;\n}}");
}

TEST(ButtonStylesheet, SectionsFollowTheList) {
  struct Case {
    const char* name;
    const char* breakpoints;
    const char* css;
    const char* expected;
  };
  // Sections are written by walking the breakpoint list, with the css looked up by width. With
  // "480$$480$$" the second css replaces the first under 480, and both sections then print it. Css
  // missing for an entry counts as empty, and the section is still written.
  static const Case cases[] = {
      {"no final $$ loses the last entry", "default$$480", ".a{x:1;}$$.b{y:2;}$$", "\n\n.a{\nx:1;\n}\n"},
      {"missing css still writes sections", "default$$480$$", "",
       "\n\n\n\n@media screen and (max-width:480px){\n}"},
      {"list order, not sorted", "480$$768$$", ".a{x:1;}$$.b{y:2;}$$",
       "\n\n@media screen and (max-width:480px){\n.a{\nx:1;\n}}\n@media screen and (max-width:768px){\n.b{\ny:2;\n}}"},
      {"a duplicated width writes the later css twice", "480$$480$$", ".a{x:1;}$$.b{y:2;}$$",
       "\n\n@media screen and (max-width:480px){\n.b{\ny:2;\n}}\n@media screen and (max-width:480px){\n.b{\ny:2;\n}}"},
      {"9999 and default are apart", "default$$9999$$", ".a{x:1;}$$.b{y:2;}$$",
       "\n\n.a{\nx:1;\n}\n\n@media screen and (max-width:9999px){\n.b{\ny:2;\n}}"},
      {"empty list", "", "", "\n"},
  };
  for (const Case& c : cases) {
    ButtonStyleRequest r;
    r.listBreakpoint = c.breakpoints;
    r.listCss = c.css;
    EXPECT_EQ(build(r), c.expected) << c.name;
  }
}

TEST(ButtonStylesheet, WidthsOutsideTheTableAreSkippedAndReported) {
  ButtonStyleRequest r;
  // Six entries, the fifth of them empty. Only "0" is accepted, and it still gets the sixth css: a
  // skipped width uses up its css entry, so the later pairs do not shift.
  r.listBreakpoint = "-5$$12000$$99999999999$$480px$$$$0$$";
  r.listCss = ".a{x:1;}$$.b{x:2;}$$.c{x:3;}$$.d{x:4;}$$.e{x:5;}$$.f{x:6;}$$";
  Texts skipped;
  EXPECT_EQ(build(r, "", &skipped), "\n\n@media screen and (max-width:0px){\n.f{\nx:6;\n}}");
  // Skipped entries are reported as they were written and in list order, the empty one included.
  EXPECT_THAT(skipped, ::testing::ElementsAre("-5", "12000", "99999999999", "480px", ""));
}

TEST(ButtonStylesheet, FiltersStatesAndEmptyRules) {
  ButtonStyleRequest r;
  r.listBreakpoint = "default$$";
  // One rule for each reason to be dropped: the two built-in states, the requested state "on" and
  // an empty block. Only .a has none of them.
  r.listCss = ".a{x:1;}.a.buttonHover{x:2;}.b.buttonActive{x:3;}.c.on{x:4;}.d{}$$";
  r.states = "on$$";
  EXPECT_EQ(build(r), "\n\n.a{\nx:1;\n}\n");
}

TEST(ButtonStylesheet, ReSelectorScopesButtonsOnce) {
  ButtonStyleRequest r;
  r.listBreakpoint = "default$$";
  // The first selector lacks the scope and gets "#top " put in front of "a.button"; the second
  // already has it and must not get it twice. The icons text is copied without scoping.
  r.listCss = ".nav a.button{x:1;}#top a.button{y:2;}$$";
  r.reSelector = "#top";
  const std::string icons = "a.button{z:3;}";
  EXPECT_EQ(build(r, icons), "a.button{z:3;}\n\n.nav #top a.button{\nx:1;\n}\n#top a.button{\ny:2;\n}\n");
}

TEST(ButtonStylesheet, FontImportUsesHttps) {
  ButtonStyleRequest r;
  r.googleFontCss = "Open+Sans";
  // The import comes before the icons text and the sections, because CSS ignores an @import that
  // follows other rules.
  EXPECT_EQ(build(r), "@import url(https://fonts.googleapis.com/css?family=Open+Sans);\n\n");
}

// The family comes from the project's settings as any text: the import's
// unquoted address takes it whole, and nothing of it becomes CSS.
TEST(ButtonStylesheet, TheFontFamilyStaysInsideTheImportAddress) {
  struct Case {
    const char* family;
    const char* query;
  };
  // In an unquoted url( a ")", a quote or a backslash would end or break the address, so such
  // bytes are percent-encoded. A blank becomes "+" and an existing "+" is kept, so both spellings
  // of a family work. Bytes outside ASCII are encoded one by one: "é" gives "%C3%A9".
  static const Case cases[] = {
      {"Open Sans", "Open+Sans"},
      {"Roboto+Slab", "Roboto+Slab"},
      {"x);a.button{display:none}/*", "x%29%3Ba.button%7Bdisplay%3Anone%7D%2F%2A"},
      {"A\"B'C\\D", "A%22B%27C%5CD"},
      {"Caf\xC3\xA9", "Caf%C3%A9"},
  };
  for (const Case& c : cases) {
    ButtonStyleRequest r;
    r.googleFontCss = c.family;
    EXPECT_EQ(build(r), std::string("@import url(https://fonts.googleapis.com/css?family=") + c.query + ");\n\n")
        << c.family;
  }
}

TEST(ButtonStylesheet, ImagesBecomeRelative) {
  ButtonStyleRequest r;
  r.listBreakpoint = "default$$";
  r.listCss = ".a{background-image:url(file:///w/editor/users/templates/images/b.png);}$$";
  EXPECT_EQ(build(r), "\n\n.a{\nbackground-image:url(../images/b.png);\n}\n");
}

TEST(ButtonStylesheet, ButtonPartOfIconsCss) {
  struct Case {
    const char* name;
    const char* icons;
    const char* expected;
  };
  // Once a marker is present, each framed part is written with its own "\n", and the usual line
  // break after the icons text follows; hence the two at the end. Text before the first start
  // marker counts only if it holds an end marker, and is then cut there.
  static const Case cases[] = {
      {"no frame: the whole text", ".i{x:1;}", ".i{x:1;}\n"},
      {"two frames, outside text left out",
       "outside{}/* Css button */.b1{x:1;}/* End css button */between{}/* Css button */.b2{y:2;}"
       "/* End css button */after{}",
       ".b1{x:1;}\n.b2{y:2;}\n\n"},
      {"first piece counts with an end marker", "lead/* End css button */x/* Css button */.b{}/* End css button */",
       "lead\n.b{}\n\n"},
      {"a frame without end runs to the next", "/* Css button */.a{}/* Css button */.b{}", ".a{}\n.b{}\n\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(build(ButtonStyleRequest(), c.icons), c.expected) << c.name;
}

// --- pages ------------------------------------------------------------------

TEST(Pages, PrepareSubIndexFileIsExact) {
  // The body is tidied by plain replacement: " = " becomes "=" and the empty value in x"=""
  // disappears. It does not tell markup from text, so "x = y" inside the li changes too.
  EXPECT_EQ(StringUtils::prepareSubIndexFile("<ul class = \"m\" x\"=\"\"><li>x = y</li></ul>", "Menu"),
            "<!DOCTYPE html>\n<html>\n<head>\n\t<meta charset=\"utf-8\" />\n"
            "\t<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\" />\n"
            "\t<title>Quillfern Glintforge</title>"
            "\n\t<link href=\"Menu/stylesheets/button-style.css\" media=\"screen\" rel=\"stylesheet\" "
            "type=\"text/css\">\n</head>\n<body><ul class=\"m\" x><li>x=y</li></ul></body>\n</html>\n");
}

TEST(Pages, LayoutNameIsEncodedInTheLink) {
  struct Case {
    const char* name;
    const char* href;
  };
  // A quote in the name would end the href, "#" would start a fragment and "?" a query, so the
  // browser would ask for another file. The "/" after the name is added later and stays unencoded.
  static const Case cases[] = {
      {"", "/stylesheets/button-style.css"},
      {"My Menu", "My%20Menu/stylesheets/button-style.css"},
      {"a\"><script>", "a%22%3E%3Cscript%3E/stylesheets/button-style.css"},
      {"x#1?y", "x%231%3Fy/stylesheets/button-style.css"},
      {"Menü", "Men%C3%BC/stylesheets/button-style.css"},
  };
  for (const Case& c : cases) {
    const std::string page = StringUtils::prepareSubIndexFile("", c.name);
    EXPECT_NE(page.find(std::string("<link href=\"") + c.href + "\""), std::string::npos) << c.name << "\n" << page;
  }
}

TEST(Pages, PrepareIndexFile) {
  const std::string page =
      "<!doctype html><head><title>t</title></head>\n<body><!-- Navigation -->old<!-- End navigation --></body>";
  // The old head is replaced as a whole, title included, and the style element in the new head
  // text is dropped in favour of the generated one. The navigation markers stay in the result, so
  // the page can be processed again.
  EXPECT_EQ(StringUtils::prepareIndexFile(page, ".a{}", "s.css", "<meta x><style>old</style>", "<ul></ul>", "hz",
                                          "btn", "Menu", "768"),
            "<!doctype html><head><meta x>\n<style media=\"screen and (max-width:768px)\">.a{}</style>\n"
            "<link href=\"s.css\" media=\"screen and (max-width:768px)\" rel=\"stylesheet\" type=\"text/css\">\n"
            "</head>\n<body><!-- Navigation --><button class =\"btn\">Menu</button><div id =\"nav\"class = \"hz\">"
            "<ul></ul></div><!-- End navigation --></body>");
  // Without a width the media is plain "screen". An empty stylesheet name leaves a blank line
  // instead of a link, and an empty class drops the attribute from the div but not from the
  // button.
  EXPECT_EQ(StringUtils::prepareIndexFile(page, "", "", "", "", "", "", "", ""),
            "<!doctype html><head>\n<style media=\"screen\"></style>\n\n</head>\n<body><!-- Navigation -->"
            "<button class =\"\"></button><div id =\"nav\"></div><!-- End navigation --></body>");
  // A page without markers: the missing parts are empty.
  EXPECT_EQ(StringUtils::prepareIndexFile("plain", "", "", "", "", "", "", "", ""),
            "plain<head>\n<style media=\"screen\"></style>\n\n</head><!-- Navigation --><button class =\"\">"
            "</button><div id =\"nav\"></div><!-- End navigation -->");
}

TEST(Pages, CssLayoutMenu) {
  const std::string css = "@import url(a.css) screen;@import url(b.css) screen and (max-width: 768px);rest";
  // The result is the text between the nearest "@import" and the media condition, blanks included.
  // The condition is matched literally with a blank after "max-width:", unlike the form
  // initFinalCss writes.
  EXPECT_EQ(StringUtils::getCssLayoutMenu(css, "768"), " url(b.css) ");
  EXPECT_EQ(StringUtils::getCssLayoutMenu(css, ""), " url(a.css) ");
  EXPECT_EQ(StringUtils::getCssLayoutMenu(css, "480"), "");
  // The condition is found, but nothing stands before it; in the next line "screen" lacks the ";"
  // that completes the match.
  EXPECT_EQ(StringUtils::getCssLayoutMenu("screen and (max-width: 1px);", "1"), "");
  EXPECT_EQ(StringUtils::getCssLayoutMenu("x screen", ""), "");
  EXPECT_EQ(StringUtils::getCssLayoutMenu("", ""), "");

  // Only the address before the matching condition is exchanged; the other import and the rest of
  // the text stay.
  EXPECT_EQ(StringUtils::changeCssLayoutMenu(css, "768", " url(c.css) ", "unused"),
            "@import url(a.css) screen;@import url(c.css) screen and (max-width: 768px);rest");
  EXPECT_EQ(StringUtils::changeCssLayoutMenu(css, "480", "X", ""), css);
  // An empty width still looks for the max-width form here, whereas getCssLayoutMenu looks for
  // plain "screen;". Without an "@import" the whole piece "A " gives way to "R", blank included.
  // The result ends before the second condition.
  EXPECT_EQ(StringUtils::changeCssLayoutMenu("A screen and (max-width: px);B screen and (max-width: px);C", "", "R", ""),
            "Rscreen and (max-width: px);B ");
}

}  // namespace
