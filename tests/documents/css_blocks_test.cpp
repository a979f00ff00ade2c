// Declaration merging, breakpoint sections and property removal.
#include <map>
#include <random>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Utils/StringUtils.h"
#include "css_test_support.h"

namespace {

using gf::test::makeRules;
using Pair = gf::test::RulePair;
using Texts = std::vector<std::string>;

// --- merging ----------------------------------------------------------------

TEST(MergeCss, OverrideReplacesByPropertyName) {
  // merge_css drops the base declarations whose name the override also sets and then appends the
  // override, so a replaced property moves to the end: "color:red;width:10px;" with "color:blue;"
  // gives "width:10px;color:blue;". The name runs up to the first ":", so addresses with further
  // colons stay whole.
  struct Case {
    const char* base;
    const char* over;
    const char* expected;
  };
  // A leading line break and tab are stripped from a declaration, but a leading blank stays and
  // counts as part of the name: in "a:1px; color:red;" the name is " color", which "color" does
  // not match, so both remain.
  static const Case cases[] = {
      {"color:red;width:10px;", "color:blue;", "width:10px;color:blue;"},
      {"\n\tcolor:red;\n\ttop:10px;", "color:blue;", "top:10px;color:blue;"},
      {"color: red;", "color:blue;", "color:blue;"},
      {"a:1px; color:red;", "color:blue;", "a:1px; color:red;color:blue;"},
      {"width:;color:red;", "top:5px;", "color:red;top:5px;"},
      // Values holding ":" match by name, short values stay.
      {"top:0;left:5px;", "left:6px;", "top:0;left:6px;"},
      {"background:url(http://a/x.png);z-index:1;", "background:url(http://b/y.png);",
       "z-index:1;background:url(http://b/y.png);"},
      {"opacity:1;", "opacity:0;", "opacity:0;"},
      // No ":" or a blank value: dropped; an empty override replaces nothing.
      {"junk;color:red;top: ;", "x:1;", "color:red;x:1;"},
      {"color:red;", "color:;", "color:red;"},
      {"position:;text-align:;x:1;", "width:;background-image:;y:2;", "x:1;y:2;"},
      // Duplicates within one side stay.
      {"a:1;a:2;", "b:1;b:2;", "a:1;a:2;b:1;b:2;"},
      // A ";" inside url() or quotes is part of its declaration.
      {"background-image:url(data:image/png;base64,AAAA);top:1px;", "top:2px;",
       "background-image:url(data:image/png;base64,AAAA);top:2px;"},
      {"top:1px;", "background:url(\"a;b.png\") no-repeat;content:';';",
       "top:1px;background:url(\"a;b.png\") no-repeat;content:';';"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(StringUtils::merge_css(c.base, c.over), c.expected) << "base \"" << c.base << "\" over \"" << c.over
                                                                   << "\"";
}

// With one side empty the other is returned as it is, without the clean-up of a real merge: the
// leading "\n\t" and the bare "y", which a merge would strip and drop, survive.
TEST(MergeCss, EmptySideGivesTheOtherUnchanged) {
  EXPECT_EQ(StringUtils::merge_css("", "\n\tx:1;y"), "\n\tx:1;y");
  EXPECT_EQ(StringUtils::merge_css("\tz:0;", ""), "\tz:0;");
  EXPECT_EQ(StringUtils::merge_css("", ""), "");
}

// A rule in both lists is merged into the new list's copy, and the old copy goes. The result is
// the remaining old rules followed by the new list in its order, so ".a" moves behind ".b". Merged
// content is laid out again with "\n\t" before each declaration, while ".b" and ".c" keep their
// text.
TEST(RemoveDuplicateCss, MergesSelectorBySelector) {
  const auto merged = gf::test::plainRules(StringUtils::removeDuplicateCss(
      makeRules({{".a", "color:red;top:10px;"}, {".b", "x:12;"}}), makeRules({{".a", "color:blue;"}, {".c", "y:34;"}}),
      ""));
  EXPECT_THAT(merged, ::testing::ElementsAre(Pair(".b", "x:12;"),
                                             Pair(".a", "\n\ttop:10px;\n\tcolor:blue;"),
                                             Pair(".c", "y:34;")));
  // A data address stays one declaration in the merged rule.
  EXPECT_THAT(gf::test::plainRules(StringUtils::removeDuplicateCss(
                  makeRules({{".a", "background-image:url(data:image/png;base64,AAAA);top:1px;"}}),
                  makeRules({{".a", "top:2px;"}}), "")),
              ::testing::ElementsAre(Pair(".a", "\n\tbackground-image:url(data:image/png;base64,AAAA);\n\ttop:2px;")));
  // Empty rules go; rules with an empty selector are never merged.
  const auto kept = gf::test::plainRules(StringUtils::removeDuplicateCss(makeRules({{"", "x:1;"}, {".e", ""}}),
                                                          makeRules({{"", "y:1;"}}), ""));
  EXPECT_EQ(kept.size(), 2u);
}

// The pairwise scan the lookup by selector must agree with.
CssRuleList nestedReference(CssRuleList oldRules, CssRuleList newRules) {
  for (Json::Value& o : oldRules) {
    for (Json::Value& n : newRules) {
      const std::string s1 = o["selector"].asString(), s2 = n["selector"].asString();
      if (s1.empty() || s2.empty() || s1 != s2) continue;
      Texts pieces;
      // This splits at every ";", even inside url() or quotes, so the reference holds only for
      // declarations without such a ";". The random test uses none.
      StringUtils::tokenise_string(StringUtils::merge_css(o["contentCss"].asString(), n["contentCss"].asString()), ";",
                                   pieces, true);
      // The merged text ends in ";", so the last piece is the empty rest behind it. Left in, it
      // would add a bare "\n\t;" to the rule.
      pieces.pop_back();
      std::string content;
      for (const std::string& p : pieces) content += "\n\t" + p + ";";
      n["contentCss"] = content;
      // Emptying the old rule matters when selectors repeat: a second new rule with the same
      // selector then merges with an empty text, so the old declarations land only in the first
      // match. A second old rule still merges, into the new content built so far.
      o["contentCss"] = "";
    }
  }
  CssRuleList out;
  for (const auto* list : {&oldRules, &newRules})
    for (const Json::Value& r : *list)
      if (!r["contentCss"].asString().empty()) out.push_back(r);
  return out;
}

TEST(RemoveDuplicateCss, AgreesWithPairwiseScanOnRandomLists) {
  // The fixed seed and plain remainders of std::mt19937 give the same lists on every run, so the
  // round number in a failure is enough to repeat it. A standard distribution class could differ
  // between libraries.
  std::mt19937 gen(20240611);
  // Few selectors make repeats within and across the lists likely. The tables have 6 and 9
  // entries, and the remainders in randomList repeat these numbers, so they must change together.
  const char* selectors[] = {"", ".a", ".b", ".c", "#n li", ".a:hover"};
  const char* declarations[] = {"color:red", "color:blue", "top:0", "left: 5px", " color:x", "x", "w:",
                                "background:url(a:b)", "\n\tz:1"};
  auto randomList = [&](size_t n) {
    std::vector<Pair> rules;
    for (size_t i = 0; i < n; ++i) {
      std::string content;
      for (unsigned k = gen() % 4; k > 0; --k) content += std::string(declarations[gen() % 9]) + ";";
      rules.emplace_back(selectors[gen() % 6], content);
    }
    return makeRules(rules);
  };
  for (int round = 0; round < 300; ++round) {
    const CssRuleList oldRules = randomList(gen() % 8), newRules = randomList(gen() % 8);
    ASSERT_EQ(gf::test::plainRules(StringUtils::removeDuplicateCss(oldRules, newRules, "")), gf::test::plainRules(nestedReference(oldRules, newRules)))
        << "round " << round;
  }
}

// --- breakpoint sections ----------------------------------------------------

TEST(BreakpointSections, GetCssOfBreakpoint) {
  struct Case {
    const char* css;
    const char* width;
    const char* expected;
  };
  // A section runs from behind its header to the first "}}", whose first brace belongs to the last
  // rule: "{.a{color:red}}" yields ".a{color:red}". If another header comes before a "}}", the
  // section stops there and a "}" is added, which gives ".a{x:1;}\n}". An empty width asks for the
  // plain "@media screen {" section.
  static const Case cases[] = {
      {"", "768", ""},
      {".a{x:1;}", "768", ""},
      {"@media screen and (max-width: 768px) {}", "768", ""},
      {"@media screen and (max-width: 768px) {.a{color:red}}", "768", ".a{color:red}"},
      {"@media screen {.x{y:1;}}@media screen and (max-width: 768px) {.a{}}", "", ".x{y:1;}"},
      {"@media screen and (max-width:768px){.a{x:1;}}", "768", ""},  // headers without blanks are not found
      {"@media screen and (max-width: 768px) {.a{x:1;}\n@media screen and (max-width: 768px) {.b{}}", "768",
       ".a{x:1;}\n}"},
      {"@media screen and (max-width: 768px) {.a{x:1;}.b{y:2;}}\n.c{z:3;}}", "768", ".a{x:1;}.b{y:2;}"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(StringUtils::getCssofBreakpoint(c.css, c.width), c.expected) << c.css << " / " << c.width;
}

TEST(BreakpointSections, EditCssAfterFilter) {
  const std::string h = "@media screen and (max-width: 768px) {";
  const std::string b = "/* Begin max-width: 768px */";
  const std::string e = "/* End max-width: 768px */";
  struct Case {
    const char* name;
    std::string css;
    std::string content;
    std::string expected;
  };
  // Non-empty content replaces the whole block, together with its begin and end markers if it has
  // them, and is written back with markers and "\n" line ends. Old markers left in place would
  // nest deeper with each edit. Text after the end marker is not touched, which is why "\r\nY"
  // keeps its CRLF.
  const Case cases[] = {
      {"replace a full block", "X" + h + ".a{color:red}}\nY", ".b{top:1px}",
       "X" + b + "\n" + h + ".b{top:1px}}\n" + e + "\nY"},
      {"fill an empty block like a full one", "X" + h + "}\nY", ".b{top:1px}",
       "X" + b + "\n" + h + ".b{top:1px}}\n" + e + "\nY"},
      {"a framed block is replaced, not nested", "X" + b + "\n" + h + ".a{}}\n" + e + "\nY", ".b{top:1px}",
       "X" + b + "\n" + h + ".b{top:1px}}\n" + e + "\nY"},
      {"missing header keeps the rules", "X", ".b{top:1px}", "X\n" + b + "\n" + h + ".b{top:1px}}\n" + e + "\n"},
      {"empty content appends an empty block once", "X", "", "X\n" + h + "}"},
      {"empty content with the block present", "X" + h + ".a{}}", "", "X" + h + ".a{}}"},
      {"block without }} runs to the end", "X" + h + ".a{", ".b{}", "X" + b + "\n" + h + ".b{}}\n" + e},
      // A sheet from another editor: its CRLF frame is replaced as well.
      {"a CRLF frame is replaced, not nested", "X" + b + "\r\n" + h + ".a{}}\r\n" + e + "\r\nY", ".b{top:1px}",
       "X" + b + "\n" + h + ".b{top:1px}}\n" + e + "\r\nY"},
      {"a CRLF frame around an empty block", "X" + b + "\r\n" + h + "}\r\n" + e + "\r\nY", ".b{top:1px}",
       "X" + b + "\n" + h + ".b{top:1px}}\n" + e + "\r\nY"},
      {"a frame with mixed line ends", "X" + b + "\n" + h + ".a{}}\r\n" + e + "Y", ".b{top:1px}",
       "X" + b + "\n" + h + ".b{top:1px}}\n" + e + "Y"},
  };
  for (const Case& c : cases) EXPECT_EQ(StringUtils::editCssAfterFilter(c.css, c.content, "768"), c.expected) << c.name;
  EXPECT_EQ(StringUtils::editCssAfterFilter("X", ".a{}", ""), "X");
}

TEST(BreakpointSections, EditIsStableWhenRepeated) {
  // The 768 block starts without markers, so the first edit adds them and the second has to
  // recognise its own output.
  std::string css = "@media screen {.x{}}\n@media screen and (max-width: 768px) {.a{x:1;}}\nT";
  const std::string once = StringUtils::editCssAfterFilter(css, ".a{y:2;}", "768");
  EXPECT_EQ(StringUtils::editCssAfterFilter(once, ".a{y:2;}", "768"), once);
  // No 480 block exists: the first call appends an empty one, which the second must find instead
  // of appending another.
  const std::string empty = StringUtils::editCssAfterFilter(css, "", "480");
  EXPECT_EQ(StringUtils::editCssAfterFilter(empty, "", "480"), empty);
}

TEST(BreakpointSections, RemoveFramedAndMove) {
  // Holds two decoys for width 768: the header's words inside a rule value, and a header without
  // the blank after the colon, which is not recognised.
  const std::string css =
      "A/* Begin max-width: 768px */\n@media screen and (max-width: 768px) {.a{b:max-width: 768px;}}\n"
      "/* End max-width: 768px */\nB@media screen and (max-width:768px){}";
  bool found = false;
  EXPECT_EQ(StringUtils::removeFramedBreakpoint(css, "768", found), "A\nB@media screen and (max-width:768px){}");
  EXPECT_TRUE(found);
  // found goes from true back to false here: the function also writes it when nothing matches.
  EXPECT_EQ(StringUtils::removeFramedBreakpoint(css, "480", found), css);
  EXPECT_FALSE(found);
  EXPECT_EQ(StringUtils::removeFramedBreakpoint("/* End max-width: 1px *//* Begin max-width: 1px */", "1", found),
            "/* End max-width: 1px *//* Begin max-width: 1px */");
  EXPECT_FALSE(found);

  // A width moved onto another: removing it takes both of its blocks, and
  // no block of a width that merely starts with the same digits.
  const std::string frame76 =
      "/* Begin max-width: 76px */\n@media screen and (max-width: 76px) {.b{}}\n/* End max-width: 76px */\n";
  const std::string two = StringUtils::moveBreakpoint(
      css + "\n" + "/* Begin max-width: 480px */\n@media screen and (max-width: 480px) {.c{}}\n"
                  "/* End max-width: 480px */\n" + frame76,
      "480", "768");
  // The two line breaks before the 76 frame are the one added after css and the one behind the
  // moved frame; a removal stops at the end marker and leaves the break that follows.
  EXPECT_EQ(StringUtils::removeFramedBreakpoint(two, "768", found),
            "A\nB@media screen and (max-width:768px){}\n\n" + frame76);
  EXPECT_TRUE(found);

  // Only the header and the markers move; rule values and other spellings stay.
  EXPECT_EQ(StringUtils::moveBreakpoint(css, "768", "800"),
            "A/* Begin max-width: 800px */\n@media screen and (max-width: 800px) {.a{b:max-width: 768px;}}\n"
            "/* End max-width: 800px */\nB@media screen and (max-width:768px){}");
  EXPECT_EQ(StringUtils::removeCssBreakpoint(css, "768"), css);
}

// If the menu markers occur, only the text between them is kept, each part followed by "\n", and a
// part without an end marker runs to the end. Here "x" and "y" go. A sheet without markers passes
// through whole.
TEST(BreakpointSections, RemoveCssWhenExport) {
  EXPECT_EQ(StringUtils::removeCssWhenExport(".a{}"), ".a{}");
  EXPECT_EQ(StringUtils::removeCssWhenExport("x/* Css menu */.m{}/* End css menu */y/* Css menu */.n{}"),
            ".m{}\n.n{}\n");
}

// --- saved-style snapshot (text part) ----------------------------------------

const char* const kPage =
    "@media screen {.x{left:4px;}}\n@media screen and (max-width: 768px) {.a{color:blue;}}\n";

// For a selector in both texts the page wins property by property and the old snapshot fills in
// the rest: top:10px comes from old, color:blue from the page.
TEST(SavedStyles, WorkedExampleIsByteExact) {
  const std::string old =
      "/* Begin max-width: 768px */\n@media screen and (max-width: 768px) {.a{\n\ttop:10px;\n\tcolor:red;\n}}\n"
      "/* End max-width: 768px */\n";
  // The empty line after ".a{" has two sources: the line break written after the brace and the
  // "\n\t" that merged declarations start with.
  EXPECT_EQ(StringUtils::refreshSavedStyles(kPage, old, "768"),
            "@media screen {.x{left:4px;}}\n/* Begin max-width: 768px */\n@media screen and (max-width: 768px) "
            "{.a{\n\n\ttop:10px;\n\tcolor:blue;\n}}\n/* End max-width: 768px */\n");
  // Without an old rule nothing is merged, so color:blue follows a single line break and has no
  // tab.
  EXPECT_EQ(StringUtils::refreshSavedStyles(kPage, "", "768"),
            "@media screen {.x{left:4px;}}\n/* Begin max-width: 768px */\n@media screen and (max-width: 768px) "
            "{.a{\ncolor:blue;\n}}\n/* End max-width: 768px */\n");
}

TEST(SavedStyles, EmptyWidthPiecesAreSkipped) {
  // The widths are a blank-separated list. With none in it the page comes back unchanged, without
  // even markers.
  EXPECT_EQ(StringUtils::refreshSavedStyles(kPage, "", ""), kPage);
  EXPECT_EQ(StringUtils::refreshSavedStyles(kPage, "", "  "), kPage);
  EXPECT_EQ(StringUtils::refreshSavedStyles(kPage, "", " 768 "), StringUtils::refreshSavedStyles(kPage, "", "768"));
}

TEST(SavedStyles, RepeatedSnapshotsSettle) {
  const std::string page =
      "@media screen {.x{left:4px;}}\n"
      "@media screen and (max-width: 1024px) {}\n"
      "@media screen and (max-width: 768px) {.nav .a{background:url(http://h/i.png);top:0;z-index:1;}"
      ".b{opacity:1;}}\n";
  // Rules found only here must survive as well: .c in a width the page also has, and .d in a width
  // the page lacks.
  const std::string old =
      "@media screen and (max-width: 768px) {.nav .a{color:red;top:5px;}.c{left:2px;}}\n"
      "@media screen and (max-width: 480px) {.d{width:1px;}}\n";
  std::vector<std::string> runs;
  std::string pageText = page, saved = old;
  // Each round feeds the output back as both the page and the old snapshot, so anything added per
  // run, such as a line break or a second frame, would pile up.
  for (int i = 0; i < 20; ++i) {
    saved = StringUtils::refreshSavedStyles(pageText, saved, "1024 768 480");
    pageText = saved;  // the page reloads what was saved
    runs.push_back(saved);
  }
  // The first run may differ, as it starts from text without markers; from the second on the
  // output must be identical to the byte.
  for (size_t i = 2; i < runs.size(); ++i) ASSERT_EQ(runs[i], runs[1]) << "run " << i + 1;
  for (const char* kept : {"left:4px", "background:url(http://h/i.png)", "top:0;", "z-index:1", "opacity:1",
                           "color:red", "left:2px", "width:1px"})
    EXPECT_NE(runs.back().find(kept), std::string::npos) << kept << "\n" << runs.back();
  // The page's top:0 replaced the old top:5px in the same rule, and the old value must not come
  // back in later rounds.
  EXPECT_EQ(runs.back().find("top:5px"), std::string::npos) << runs.back();
}

// --- property removal -------------------------------------------------------

TEST(PropertyRemoval, SelectorTwins) {
  // saved picks which of two functions runs. Its rows spell a rule ".a{", the others ".a {", and
  // only the saved function appends an empty rule for a selector it does not find.
  struct Case {
    const char* name;
    bool saved;
    const char* block;
    Texts selectors;
    Texts properties;
    const char* expected;
  };
  static const Case cases[] = {
      {"saved: missing rule appended", true, ".a{top:1px;color:red;}}", {".a", ".b"}, {"color", ""},
       ".a{top:1px;}}.b{}"},
      {"style: missing rule left alone", false, "\n.a {\n  color: blue;\n}\n}\n", {".a", ".b"}, {"color", ""},
       "\n.a {}\n}\n"},
      {"a property name is compared whole", true, ".a{color:red;background-color:x;}", {".a"},
       {"background-color", ""}, ".a{color:red;}"},
      {"kept declarations lose the tail", false, "\n.a {\n  color: blue;\n}", {".a"}, {"top"},
       "\n.a {\n  color: blue;}"},
      {"a last declaration without ; is lost", true, ".a{top:1px;left:2px}", {".a"}, {"x"}, ".a{top:1px;}"},
      {"empty declarations go", true, ".a{;top:1px;;}", {".a"}, {"x"}, ".a{top:1px;}"},
      {"key only where a rule starts", true, ".b .a{color:red;}\n.a{color:red;}", {".a"}, {"color"},
       ".b .a{color:red;}\n.a{}"},
      {"after a comment", true, "/* c */.a{color:red;}", {".a"}, {"color"}, "/* c */.a{}"},
      {"a descendant only: appended", true, ".b .a{color:red;}", {".a"}, {"color"}, ".b .a{color:red;}.a{}"},
      {"empty body stays", true, ".a{}", {".a"}, {"color"}, ".a{}"},
      {"key at the very end", true, "x;.a{", {".a"}, {"color"}, "x;.a{}"},
      {"an unclosed rule gets its brace", true, ".a{top:1px;color:red;", {".a"}, {"color"}, ".a{top:1px;}"},
      {"the rules after an edited one stay", true, ".a{color:red;top:1px;}\n.b{color:red;}\n.c{color:red;}",
       {".a", ".b"}, {"color"}, ".a{top:1px;}\n.b{}\n.c{color:red;}"},
      // Braces, ";" and ":" inside strings, comments and url() belong to
      // their declaration: the rule is neither cut short nor left broken.
      {"a } in a quoted value", false, "\n.a {\ncontent:\"}\";\ncolor:red;\n}\n}", {".a"}, {"color"},
       "\n.a {\ncontent:\"}\";}\n}"},
      {"a } in a single-quoted value", true, ".a{content:'{}';color:red;}.b{color:red;}", {".a"}, {"color"},
       ".a{content:'{}';}.b{color:red;}"},
      {"a } in a comment", false, "\n.a {\n/* brand } */\ncolor:red;\ntop:1px;\n}\n}", {".a"}, {"top"},
       "\n.a {\n/* brand } */\ncolor:red;}\n}"},
      {"a comment before the name", false, "\n.a {\n/* main: */ color:red;\ntop:1px;\n}", {".a"}, {"color"},
       "\n.a {\ntop:1px;}"},
      {"a data address goes whole", true, ".a{background-image:url(data:image/png;base64,AAAA);color:red;}",
       {".a"}, {"background-image"}, ".a{color:red;}"},
      {"a quoted address goes whole", false, ".a {background:url(\"a;b.png\") no-repeat;color:red;}", {".a"},
       {"background"}, ".a {color:red;}"},
  };
  for (const Case& c : cases) {
    const std::string out = c.saved
        ? StringUtils::deleteCssOfSelector(c.block, c.selectors, c.properties, "", "", false)
        : StringUtils::deleteCssStyleOfSelector(c.block, c.selectors, c.properties, "", "", true);
    EXPECT_EQ(out, c.expected) << c.name;
  }
}

TEST(PropertyRemoval, InBreakpointBlock) {
  std::string out;
  // Fatal, because out is read only after a true result.
  ASSERT_TRUE(StringUtils::deleteInBreakpoint("@media screen and (max-width: 768px) {.a{top:1px;color:red;}}", "768",
                                              {".a", ".b"}, {"color", ""}, true, out));
  // The rule for ".b" is appended at the end of the text, behind the brace that closes the block.
  EXPECT_EQ(out, "@media screen and (max-width: 768px) {.a{top:1px;}}.b{}");

  // The same rule stands in both sections, so an edit that strays beyond the chosen one would
  // show. "default" selects the plain "@media screen {" section.
  const std::string two = "@media screen {.a{x:1;}}\n@media screen and (max-width: 480px) {.a{x:1;}}";
  ASSERT_TRUE(StringUtils::deleteInBreakpoint(two, "default", {".a"}, {"x"}, true, out));
  EXPECT_EQ(out, "@media screen {.a{}}\n@media screen and (max-width: 480px) {.a{x:1;}}");
  ASSERT_TRUE(StringUtils::deleteInBreakpoint(two, "480", {".a"}, {"x"}, true, out));
  EXPECT_EQ(out, "@media screen {.a{x:1;}}\n@media screen and (max-width: 480px) {.a{}}");

  // False reports that there was nothing to edit: the width does not occur, none is given, or the
  // plain section is empty.
  EXPECT_FALSE(StringUtils::deleteInBreakpoint(two, "768", {".a"}, {"x"}, true, out));
  EXPECT_FALSE(StringUtils::deleteInBreakpoint(two, "", {".a"}, {"x"}, true, out));
  EXPECT_FALSE(StringUtils::deleteInBreakpoint("@media screen {}", "default", {".a"}, {"x"}, true, out));
}

}  // namespace
