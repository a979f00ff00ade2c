/*
 * Scans the text for @media headers, takes each block up to the next "}}", checks its header and
 * framing, and hands the inside to a rule checker. Both steps append readable messages to one
 * shared list, so a single run can report several problems instead of stopping at the first. The
 * required widths are compared last, once the widths of the blocks have been collected.
 */
#include "StylesheetRules.h"

#include <regex>

namespace gf::test {

namespace {

std::string trim(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// Checks the rules of one block body (the text between its header and the
// "}}" that closes it, the last rule's "}" included).
void checkRules(const std::string& body, const std::string& where, std::vector<std::string>& problems) {
  std::size_t at = 0;
  int count = 0;
  while (at < body.size()) {
    const auto open = body.find('{', at);
    const auto close = body.find('}', at);
    if (close == std::string::npos) break;
    // This "}" comes before the next "{", so it closes no rule. Blank text in front of it is
    // skipped silently. For "@media screen {}}" the body is just "}", and the zero count below
    // then yields "block without rules".
    if (open == std::string::npos || open > close) {
      if (!trim(body.substr(at, close - at)).empty()) problems.push_back(where + ": text outside a rule");
      at = close + 1;
      continue;
    }
    const std::string selector = body.substr(at, open - at);
    if (trim(selector).empty()) problems.push_back(where + ": rule without a selector");
    // When a block ends in "} }" instead of "}}", the search for its end runs on to a later block,
    // and the "@media" header swallowed on the way turns up here as a selector.
    if (selector.find("@") != std::string::npos) problems.push_back(where + ": nested block in " + trim(selector));
    const std::string declarations = body.substr(open + 1, close - open - 1);
    if (declarations.find('{') != std::string::npos) problems.push_back(where + ": nested braces");
    // What follows the last ";" must be blank: "color: red; top: 0" leaves "top: 0". Without a ";"
    // the whole text counts.
    const std::string tail = trim(declarations.substr(declarations.rfind(';') == std::string::npos
                                                          ? 0 : declarations.rfind(';') + 1));
    if (!tail.empty()) problems.push_back(where + ": declaration without ';' in " + trim(selector));
    if (trim(declarations).empty()) problems.push_back(where + ": empty rule " + trim(selector));
    ++count;
    at = close + 1;
  }
  if (count == 0) problems.push_back(where + ": block without rules");
}

}  // namespace

std::vector<std::string> stylesheetProblems(const std::string& css, const std::vector<int>& requiredWidths) {
  std::vector<std::string> problems;
  static const std::regex header(R"(@media[^{]*\{)");
  std::vector<int> widths;
  bool base = false;
  for (auto it = std::sregex_iterator(css.begin(), css.end(), header); it != std::sregex_iterator(); ++it) {
    const std::string text = it->str();
    const auto start = static_cast<std::size_t>(it->position()) + text.size();
    const auto end = css.find("}}", start);
    if (end == std::string::npos) {
      problems.push_back(text + " is not closed by \"}}\"");
      continue;
    }
    std::smatch width;
    static const std::regex widthHeader(R"(^@media screen and \(max-width: (\d+)px\) \{$)");
    if (text == "@media screen {") {
      base = true;
      // Keeps the first brace of "}}", which closes the last rule.
      checkRules(css.substr(start, end + 1 - start), "base block", problems);
    } else if (std::regex_match(text, width, widthHeader)) {
      const std::string n = width[1];
      widths.push_back(std::stoi(n));
      const std::string begin = "/* Begin max-width: " + n + "px */\n";
      const std::string finish = "/* End max-width: " + n + "px */";
      const auto at = static_cast<std::size_t>(it->position());
      // The length test comes first because the subtraction is unsigned and would wrap for a
      // header near the start of the text.
      if (at < begin.size() || css.compare(at - begin.size(), begin.size(), begin) != 0) {
        problems.push_back("block " + n + " is not preceded by its Begin comment");
      }
      if (css.compare(end + 2, finish.size() + 1, "\n" + finish) != 0) {
        problems.push_back("block " + n + " is not followed by its End comment");
      }
      checkRules(css.substr(start, end + 1 - start), "block " + n, problems);
    } else {
      problems.push_back("unexpected header \"" + text + "\"");
    }
  }
  if (!base) problems.push_back("no \"@media screen {\" block");
  for (int required : requiredWidths) {
    bool found = false;
    for (int width : widths) found = found || width == required;
    if (!found) problems.push_back("no block for " + std::to_string(required) + "px");
  }
  return problems;
}

}  // namespace gf::test
