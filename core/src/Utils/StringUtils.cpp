/*
 * Parses, merges, edits and writes CSS as plain text, and assembles the HTML pages around it.
 * explodeStringToArray turns flat rules into a list of selector and contentCss objects, which is
 * filtered or merged and turned back into text by initFinalCss. The block of one width is found by
 * the exact text of sectionHeader and framed by beginMarker and endMarker, so code that writes a
 * sheet and code that searches it depend on the same spelling. Merging and property removal scan
 * with findCssSyntax, which knows strings, comments and parentheses; the rule list and block
 * functions use plain searches. No state is kept between calls.
 */
#include "Utils/StringUtils.h"

#include <climits>
#include <algorithm>
#include <map>
#include <string_view>
#include <utility>
#include <unordered_set>

#include "Utils/EncodeHelper.h"

namespace
{

const char* const kWhiteSpace = " \t\n\v\f\r";

// The result holds at least one piece: n delimiters give n + 1 pieces and an empty text gives one
// empty piece. Callers rely on this when they call pop_back or take size() - 1. For example
// "a$$b$$" split at "$$" gives "a", "b" and "".
std::vector<std::string> splitKeepingEmpty(const std::string& text, const std::string& delimiter)
{
    std::vector<std::string> pieces;
    StringUtils::tokenise_string(text, delimiter, pieces, true);
    return pieces;
}

// The range is half open, and first at or beyond last gives "", as for a file name without a dash
// in getProjectName.
std::string joinRange(const std::vector<std::string>& pieces, size_t first, size_t last,
                      const std::string& glue)
{
    std::string joined;
    for (size_t i = first; i < last; ++i) {
        if (i > first)
            joined += glue;
        joined += pieces[i];
    }
    return joined;
}

// Text before the first occurrence of marker (all of it without one).
std::string textBefore(const std::string& text, const std::string& marker)
{
    const size_t pos = text.find(marker);
    return pos == std::string::npos ? text : text.substr(0, pos);
}

// Text after the first occurrence of marker, up to its second occurrence;
// "" when the marker is absent.
std::string textBetweenFirstAndSecond(const std::string& text, const std::string& marker)
{
    // With marker "|", "a|b|c" gives "b"; what follows the second marker is dropped.
    const size_t pos = text.find(marker);
    if (pos == std::string::npos)
        return std::string();
    const size_t start = pos + marker.size();
    const size_t next = text.find(marker, start);
    return text.substr(start, next == std::string::npos ? std::string::npos : next - start);
}

std::string stringMember(const Json::Value& rule, const char* name)
{
    // The type is checked first because jsoncpp treats a lookup by name on a string or number as
    // an error. A missing member reads as null and so gives "".
    if (!rule.isObject())
        return std::string();
    const Json::Value& member = rule[name];
    return member.isString() ? member.asString() : std::string();
}

Json::Value makeRule(const std::string& selector, const std::string& contentCss)
{
    Json::Value rule(Json::objectValue);
    rule["selector"] = selector;
    rule["contentCss"] = contentCss;
    return rule;
}

// Host of the web-font service; the import is written with https so that a
// published page served over https does not block it as mixed content.
const char* const kWebFontHost = "fonts.googleapis.com";

// The family as the web-font service's query names it: blanks as "+",
// letters, digits, "+", "-", ".", "_" and "~" as they are, every other byte
// percent-encoded. The family comes from the project's settings: a ")",
// quote or ";" must not end the import's address, nor a blank void it.
std::string webFontQuery(const std::string& family)
{
    std::string query;
    for (const char c : family) {
        // A "+" passes unchanged, so a family already written as "Open+Sans" gives the same query
        // as "Open Sans".
        if (c == ' ')
            query += '+';
        else if (c == '+')
            query += c;
        else
            query += EncodeHelper::encodeUrlChars(std::string(1, c));
    }
    return query;
}

// The parts of text framed by begin and end markers, each followed by "\n".
// The text before the first begin marker counts only when an end marker
// closes it; a part without an end marker runs to the next begin marker.
std::string framedParts(const std::string& text, const std::string& begin, const std::string& end)
{
    std::vector<std::string> pieces;
    StringUtils::tokenise_string(text, begin, pieces, true);
    std::string parts;
    // With begin "B" and end "E", "xByEzBw" splits into "x", "yEz" and "w". The first piece has no
    // "E" and is skipped, the others give "y\nw\n".
    for (size_t i = 0; i < pieces.size(); ++i) {
        if (i == 0 && pieces[i].find(end) == std::string::npos)
            continue;
        parts += textBefore(pieces[i], end) + "\n";
    }
    return parts;
}

// Index just behind the quoted string that starts at quote: its closing
// quote (a backslash escapes the next character), or the line feed or end
// of text that ends an unclosed one.
size_t quotedStringEnd(std::string_view text, size_t quote)
{
    // An escape skips two characters, so an escaped quote does not close the string and a
    // backslash before a line feed keeps it open. A backslash at the very end moves pos past the
    // text, which is why the size is returned after the loop.
    for (size_t pos = quote + 1; pos < text.size(); ++pos) {
        if (text[pos] == '\\')
            ++pos;
        else if (text[pos] == text[quote])
            return pos + 1;
        else if (text[pos] == '\n')
            return pos;
    }
    return text.size();
}

// The first wanted character at or after pos that stands outside comments
// and quoted strings, and for any but "}" outside parentheses: the "}" of
// `content: "}"` or of a comment, and the ";" of url(data:image/png;base64,...),
// belong to their declaration.
size_t findCssSyntax(std::string_view text, char wanted, size_t pos)
{
    size_t depth = 0;
    while (pos < text.size()) {
        const char c = text[pos];
        // The test comes before the character is consumed, so a match at pos itself counts. A "}"
        // is taken even inside parentheses: an unclosed "url(" would otherwise swallow all the
        // rules behind it.
        if (c == wanted && (depth == 0 || wanted == '}'))
            return pos;
        if (c == '(') {
            ++depth;
            ++pos;
        } else if (c == ')') {
            // A stray ")" leaves the depth at 0; the unsigned counter would wrap and hide every
            // later ";".
            depth -= depth > 0 ? 1 : 0;
            ++pos;
        } else if (c == '/' && pos + 1 < text.size() && text[pos + 1] == '*') {
            const size_t close = text.find("*/", pos + 2);
            if (close == std::string_view::npos)
                return std::string_view::npos;
            pos = close + 2;
        } else if (c == '"' || c == '\'') {
            pos = quotedStringEnd(text, pos);
        } else {
            ++pos;
        }
    }
    return std::string_view::npos;
}

// The declarations of a rule body, each without its ";"; the text behind the
// last ";" is left out.
std::vector<std::string> cssDeclarations(std::string_view body)
{
    std::vector<std::string> declarations;
    size_t pos = 0;
    for (size_t semicolon = findCssSyntax(body, ';', pos); semicolon != std::string_view::npos;
         semicolon = findCssSyntax(body, ';', pos)) {
        declarations.emplace_back(body.substr(pos, semicolon - pos));
        pos = semicolon + 1;
    }
    return declarations;
}

// Length of the line end ("\n" or "\r\n") that stands just before pos;
// 0 when there is none.
size_t lineEndBefore(const std::string& text, size_t pos)
{
    if (pos == 0 || text[pos - 1] != '\n')
        return 0;
    return pos >= 2 && text[pos - 2] == '\r' ? 2 : 1;
}

// Length of the line end ("\n" or "\r\n") that starts at pos; 0 when
// there is none.
size_t lineEndAt(const std::string& text, size_t pos)
{
    if (pos < text.size() && text[pos] == '\n')
        return 1;
    // pos may equal text.size(), where compare sees an empty piece; beyond that compare throws.
    return text.compare(pos, 2, "\r\n") == 0 ? 2 : 0;
}

// Whether the text before pos ends with tail.
bool endsAt(const std::string& text, size_t pos, const std::string& tail)
{
    // The length test comes first, as the unsigned subtraction would wrap for a tail longer than
    // the text before pos.
    return pos >= tail.size() && text.compare(pos - tail.size(), tail.size(), tail) == 0;
}

// Taken as unsigned, the bytes of UTF-8 characters are 0x80 and above; as signed char they would
// be negative and pass for control characters.
bool isControlCharacter(unsigned char c)
{
    return c < 0x20 || c == 0x7F;
}

} // namespace

// ---------------------------------------------------------------------------
// Splitting, replacing, conversions

void StringUtils::tokenise_string(const std::string& text, const std::string& delimiter,
                                  std::vector<std::string>& list, bool keepEmpty)
{
    // An empty text adds one empty entry even without keepEmpty. Entries are appended, so what
    // list held before stays.
    if (text.empty()) {
        list.push_back(std::string());
        return;
    }
    if (delimiter.empty()) {
        list.push_back(text);
        return;
    }
    size_t pos = 0;
    for (size_t match = text.find(delimiter); match != std::string::npos;
         match = text.find(delimiter, pos)) {
        // For "a,,b," this gives "a", "b" without keepEmpty, and "a", "", "b", "" with it.
        if (keepEmpty || match > pos)
            list.push_back(text.substr(pos, match - pos));
        pos = match + delimiter.size();
    }
    if (keepEmpty || pos < text.size())
        list.push_back(text.substr(pos));
}

// The last entry takes the unsplit rest: "a-b-c-d" with limit 2 gives "a" and "b-c-d". When the
// limit exceeds the number of pieces, one empty entry follows them: "a-b" with limit 5 gives "a",
// "b" and "". Without a delimiter in the text, or with a limit below 2, the whole text is the
// single entry.
std::vector<std::string> StringUtils::explode(std::string text, std::string delimiter, int limit)
{
    if (delimiter.empty() || text.find(delimiter) == std::string::npos || limit < 2)
        return std::vector<std::string>(1, text);
    const std::vector<std::string> pieces = splitKeepingEmpty(text, delimiter);
    const size_t heads = static_cast<size_t>(limit) - 1;
    std::vector<std::string> result;
    for (size_t i = 0; i < heads && i < pieces.size(); ++i)
        result.push_back(pieces[i]);
    result.push_back(heads < pieces.size() ? joinRange(pieces, heads, pieces.size(), delimiter)
                                           : std::string());
    return result;
}

std::string StringUtils::ReplaceExistStringByString(const std::string& text, std::string search,
                                                    const std::string& replacement)
{
    // An empty search text is found at every position without moving pos on, so the loop below
    // would not end.
    if (search.empty())
        return text;
    std::string result;
    result.reserve(text.size());
    size_t pos = 0;
    // The search goes on behind the match in the original text, so a replacement that contains the
    // search text is not replaced again. buildButtonStylesheet needs this when it puts a scope
    // before "a.button".
    for (size_t match = text.find(search); match != std::string::npos;
         match = text.find(search, pos)) {
        result.append(text, pos, match - pos);
        result += replacement;
        pos = match + search.size();
    }
    result.append(text, pos, std::string::npos);
    return result;
}

std::string StringUtils::RemoveExistStringInString(const std::string& text, std::string search)
{
    return ReplaceExistStringByString(text, std::move(search), std::string());
}

bool StringUtils::checkStringExistInString(const std::string& text, const std::string& search)
{
    return text.find(search) != std::string::npos;
}

bool StringUtils::endsWith(const std::string& text, const std::string& tail)
{
    return text.size() >= tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

std::string StringUtils::convertIntToString(const int& value)
{
    return std::to_string(value);
}

// Reads "12px" as 12 and returns true. Without a digit it returns false and leaves value as it
// was; out of range it returns false but still sets value, so callers that ignore the result get
// the nearest limit.
bool StringUtils::readLeadingInt(const std::string& text, int& value)
{
    size_t i = text.find_first_not_of(kWhiteSpace);
    if (i == std::string::npos)
        return false;
    bool negative = false;
    if (text[i] == '+' || text[i] == '-') {
        negative = text[i] == '-';
        ++i;
    }
    const size_t firstDigit = i;
    long long magnitude = 0;
    // The negative limit is 2147483648, one more than an int holds, hence the wider type.
    const long long limit = negative ? -static_cast<long long>(INT_MIN) : INT_MAX;
    bool overflow = false;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        magnitude = magnitude * 10 + (text[i] - '0');
        if (magnitude > limit) {
            overflow = true;
            // Cut back at each digit, magnitude cannot overflow however many digits follow, and
            // every further digit reaches the limit again.
            magnitude = limit;
        }
    }
    if (i == firstDigit)
        return false;
    // As a stream does: an out-of-range number gives the nearest limit.
    value = static_cast<int>(negative ? -magnitude : magnitude);
    return !overflow;
}

int StringUtils::convertStringToInt(std::string text)
{
    int value = 0; // stays 0 when no number stands at the start
    readLeadingInt(text, value);
    return value;
}

// Signs, blanks and the empty text are refused, unlike in readLeadingInt, which accepts " +48px".
bool StringUtils::isDecimalDigits(const std::string& text)
{
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// Returns "" for a usable name, otherwise a clause that layoutNameRefusal can put behind its
// colon.
std::string StringUtils::layoutNameFault(const std::string& name)
{
    if (name.empty())
        return "it is empty";
    // Tested before isPlainName, which accepts a name of blanks.
    if (name.find_first_not_of(' ') == std::string::npos)
        return "it is only blanks";
    // A plain name can fail only by its length, counted in bytes, so an accented letter in UTF-8
    // counts twice or more. Past this point the name is ".", "..", or holds a slash or a control
    // character.
    if (isPlainName(name))
        return name.size() > kMaxLayoutNameBytes
                   ? "it is longer than " + std::to_string(kMaxLayoutNameBytes) + " bytes"
                   : "";
    if (name == "." || name == "..")
        return "\"" + name + "\" names a folder of its own";
    return name.find('/') != std::string::npos ? "it holds \"/\"" : "it holds a control character";
}

bool StringUtils::isValidLayoutName(const std::string& name)
{
    return layoutNameFault(name).empty();
}

// A control character is shown by its Unicode picture (U+2400 + code, DEL
// U+2421): an alert label would cut the text at a NUL or break the line.
std::string StringUtils::layoutNameRefusal(const std::string& name)
{
    const std::string fault = layoutNameFault(name);
    if (fault.empty())
        return "";
    std::string shown;
    for (const char c : name) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (!isControlCharacter(byte)) {
            shown += c;
            continue;
        }
        // Every picture lies between U+2400 and U+2421 and takes three UTF-8 bytes. A line feed,
        // 0x0A, becomes U+240A and is written as E2 90 8A.
        const unsigned picture = byte == 0x7F ? 0x2421 : 0x2400 + byte;
        shown += static_cast<char>(0xE0 | (picture >> 12));
        shown += static_cast<char>(0x80 | ((picture >> 6) & 0x3F));
        shown += static_cast<char>(0x80 | (picture & 0x3F));
    }
    return "The layout name \u201c" + shown + "\u201d cannot name the exported folder and page: " + fault + ".";
}

// Accepts what can stand as one component of a path: blanks, quotes and a leading dot pass, and so
// does "...".
bool StringUtils::isPlainName(const std::string& name)
{
    if (name.empty() || name == "." || name == "..")
        return false;
    return std::none_of(name.begin(), name.end(), [](char c) {
        return c == '/' || isControlCharacter(static_cast<unsigned char>(c));
    });
}

// Later entries move down by one, so several indexes have to be removed from the highest to the
// lowest. An index outside the list changes nothing.
std::vector<std::string> StringUtils::unsetIndexInArray(std::vector<std::string> list, int index)
{
    if (index >= 0 && static_cast<size_t>(index) < list.size())
        list.erase(list.begin() + index);
    return list;
}

// Drops the text up to the first "-" and the last extension: "12-my-page.v2.html" gives
// "my-page.v2", and "7- Home.html" gives "Home", as one leading blank goes too. A name without a
// dash gives "".
std::string StringUtils::getProjectName(const std::string& fileName)
{
    const std::vector<std::string> dashed = splitKeepingEmpty(fileName, "-");
    const std::string rest = joinRange(dashed, 1, dashed.size(), "-");
    std::string name = rest;
    if (rest.find('.') != std::string::npos) {
        const std::vector<std::string> dotted = splitKeepingEmpty(rest, ".");
        name = joinRange(dotted, 0, dotted.size() - 1, ".");
    }
    if (!name.empty() && name[0] == ' ')
        name.erase(0, 1);
    return name;
}

// "$$" ends an entry rather than separating two: "a$$b$$" gives "a" and "b", while in "a$$b" the
// unended "b" is dropped. An empty text gives an empty list.
std::vector<std::string> StringUtils::splitDollarList(const std::string& text)
{
    std::vector<std::string> pieces = splitKeepingEmpty(text, "$$");
    pieces.pop_back();
    return pieces;
}

std::string StringUtils::trim(const std::string& text)
{
    const size_t first = text.find_first_not_of(kWhiteSpace);
    if (first == std::string::npos)
        return std::string();
    const size_t last = text.find_last_not_of(kWhiteSpace);
    return text.substr(first, last - first + 1);
}

// Leading white space stays, so explodeStringToArray keeps the line breaks and indents between
// declarations.
std::string StringUtils::trimRight(const std::string& text)
{
    const size_t last = text.find_last_not_of(kWhiteSpace);
    return last == std::string::npos ? std::string() : text.substr(0, last + 1);
}

// ---------------------------------------------------------------------------
// Rule lists

CssRuleList StringUtils::explodeStringToArray(const std::string& css)
{
    // Takes flat rules. With an "@media" header in front, that header would become the first
    // rule's selector, because a rule's block is read from its first "{" to the next one. The
    // inside of a block, as getCssofBreakpoint returns it, is the fitting input.
    CssRuleList rules;
    std::vector<std::string> pieces = splitKeepingEmpty(css, "}");
    pieces.pop_back(); // the text after the last "}" never becomes a rule
    for (const std::string& piece : pieces) {
        // Skips the remains between braces, such as the empty piece inside "}}" or a single line
        // feed.
        if (piece.size() < 2)
            continue;
        const size_t open = piece.find('{');
        // A piece without "{" (text behind a "}" inside a comment) is no rule.
        if (open == std::string::npos)
            continue;
        const size_t blockStart = open + 1;
        const size_t nextOpen = piece.find('{', blockStart);
        const std::string second = piece.substr(
            blockStart, nextOpen == std::string::npos ? std::string::npos : nextOpen - blockStart);
        const std::string block = second.size() >= 3 ? trim(second) : std::string();

        std::string declarations;
        if (!block.empty()) {
            std::vector<std::string> parts = splitKeepingEmpty(block, ";");
            // Declarations have to end in ";". The block is trimmed, so the piece behind the last
            // ";" is then empty and can go.
            parts.pop_back();
            for (const std::string& part : parts)
                declarations += trimRight(part) + ";";
        }
        // A rule without declarations is still listed, with an empty contentCss; unsetCssWithState
        // and removeDuplicateCss leave such rules out.
        rules.push_back(makeRule(trim(piece.substr(0, open)), declarations));
    }
    return rules;
}

std::string StringUtils::initFinalCssWithLayout(const CssRuleList& rules, const std::string& leading,
                                                const std::string& width)
{
    std::string css;
    // This header has no blank after "max-width:" nor before "{", unlike sectionHeader, so a block
    // written here with a width is not found by getCssofBreakpoint. refreshSavedStyles therefore
    // passes no width and lets editCssAfterFilter write the header.
    if (!width.empty())
        css += "@media screen and (max-width:" + width + "px){\n";
    css += leading;
    for (size_t i = 0; i < rules.size(); ++i) {
        css += stringMember(rules[i], "selector") + "{\n";
        // A ";" inside url(data:...;base64,...) is split and put back at the same place. The
        // visible effect is that doubled semicolons shrink to one and a missing last one is added.
        for (const std::string& piece : splitKeepingEmpty(stringMember(rules[i], "contentCss"), ";")) {
            if (!piece.empty())
                css += piece + ";";
        }
        // No line feed follows the last rule, so the brace closing the block stands directly
        // behind it. The resulting "}}" is what getCssofBreakpoint and editCssAfterFilter take for
        // the end of a block.
        css += i + 1 == rules.size() ? "\n}" : "\n}\n";
    }
    if (!width.empty())
        css += "}";
    return css;
}

std::string StringUtils::initFinalCss(const CssRuleList& rules, const std::string& width)
{
    return initFinalCssWithLayout(rules, std::string(), width);
}

std::string StringUtils::formatBackgroundImage(const std::string& css, const std::string& workingFolder)
{
    // The page writes the folder percent-encoded; stylesheets saved before
    // hold it raw but for "%20" in place of each blank.
    const std::string encoded = EncodeHelper::encodeUrlPath(workingFolder);
    const std::string earlier = ReplaceExistStringByString(workingFolder, " ", "%20");
    const std::string relative = "background-image:url(";
    // Both spellings are searched; for a folder where they agree one pass is enough.
    std::vector<std::string> folders{encoded};
    if (earlier != encoded)
        folders.push_back(earlier);
    std::string result = css;
    for (const std::string& folder : folders) {
        const std::string templates = relative + "file://" + folder + "/editor/users/templates/";
        // The themes prefix starts with the templates prefix: replace it first.
        result = ReplaceExistStringByString(result, templates + "themes/", relative);
        result = ReplaceExistStringByString(result, templates, relative);
    }
    result = ReplaceExistStringByString(result, "url(\"images/", "url(\"../images/");
    return ReplaceExistStringByString(result, "url(images", "url(../images");
}

// Drops rules without declarations and rules whose selector contains a button state or one of
// states anywhere in its text. Entries of states must not be empty: the empty text is found in
// every selector and would drop all rules.
CssRuleList StringUtils::unsetCssWithState(const CssRuleList& rules, const std::vector<std::string>& states)
{
    CssRuleList kept;
    for (const Json::Value& rule : rules) {
        if (stringMember(rule, "contentCss").empty())
            continue;
        const std::string selector = stringMember(rule, "selector");
        bool stateRule = checkStringExistInString(selector, "buttonActive") ||
                         checkStringExistInString(selector, "buttonHover");
        for (size_t i = 0; i < states.size() && !stateRule; ++i)
            stateRule = checkStringExistInString(selector, states[i]);
        if (!stateRule)
            kept.push_back(rule);
    }
    return kept;
}

CssRuleList StringUtils::unsetCssTemp(const CssRuleList& rules)
{
    return unsetCssWithState(rules, std::vector<std::string>());
}

std::string StringUtils::trimValue(const std::string& declaration)
{
    // Text holding "../" counts as already rewritten, so running this twice does not add a second
    // "../".
    if (declaration.find('/') == std::string::npos || checkStringExistInString(declaration, "../"))
        return declaration;
    const size_t colon = declaration.find(':');
    if (colon == std::string::npos)
        return declaration;
    const size_t valueStart = colon + 1;
    const size_t secondColon = declaration.find(':', valueStart);
    const std::string value = declaration.substr(
        valueStart, secondColon == std::string::npos ? std::string::npos : secondColon - valueStart);
    if (checkStringExistInString(value, "url(\""))
        return declaration.substr(0, colon) + ":" + "url(\"../" + textBetweenFirstAndSecond(value, "url(\"");
    const std::string result = ReplaceExistStringByString(declaration, "url(images/", "url(../images/");
    return ReplaceExistStringByString(result, "url(\"images/", "url(\"../images/");
}

std::string StringUtils::buildButtonStylesheet(const ButtonStyleRequest& request,
                                               const std::string& workingFolder,
                                               const std::string& iconsCss,
                                               std::vector<std::string>& skipped)
{
    // The lists run in parallel: entry i of the styles belongs to breakpoint i. Styles missing at
    // the end count as empty, and surplus ones are not looked at.
    const std::vector<std::string> breakpoints = splitDollarList(request.listBreakpoint);
    const std::vector<std::string> cssTexts = splitDollarList(request.listCss);
    const std::vector<std::string> states = splitDollarList(request.states);

    // Widths are keyed by value and "default" kept apart, so no width can
    // overwrite the base rules or fall outside the table.
    CssRuleList defaultRules;
    std::map<int, CssRuleList> widthRules;
    std::vector<bool> usable(breakpoints.size(), false);
    for (size_t i = 0; i < breakpoints.size(); ++i) {
        const std::string css = formatBackgroundImage(i < cssTexts.size() ? cssTexts[i] : std::string(),
                                                      workingFolder);
        const CssRuleList rules = unsetCssWithState(explodeStringToArray(css), states);
        int width = 0;
        if (breakpoints[i] == "default") {
            defaultRules = rules;
        } else if (isDecimalDigits(breakpoints[i]) && readLeadingInt(breakpoints[i], width) &&
                   width <= 9999) {
            // Keyed by number, "480" and "0480" share one entry. When a width is listed twice, the
            // later rules replace the earlier ones, and the loop below writes them at both places.
            widthRules[width] = rules;
        } else {
            skipped.push_back(breakpoints[i]);
            continue;
        }
        usable[i] = true;
    }

    std::string generated;
    // Written in the order of the request, not sorted by width: between media blocks that both
    // apply, CSS lets the later one win.
    for (size_t i = 0; i < breakpoints.size(); ++i) {
        if (!usable[i])
            continue;
        if (breakpoints[i] == "default")
            generated += "\n" + initFinalCss(defaultRules, std::string()) + "\n";
        else
            generated += "\n" + initFinalCss(widthRules[convertStringToInt(breakpoints[i])], breakpoints[i]);
    }

    if (!request.reSelector.empty()) {
        const std::string scoped = request.reSelector + " a.button";
        // The scope is first taken off where it already stands and then put before every
        // "a.button". With "#m", both "#m a.button" and "a.button" end as "#m a.button"; without
        // the first step the former would become "#m #m a.button".
        generated = ReplaceExistStringByString(generated, scoped, "a.button");
        generated = ReplaceExistStringByString(generated, "a.button", scoped);
    }

    // CSS ignores an @import that follows ordinary rules, so this goes to the very front of the
    // result.
    std::string fontImport;
    if (!request.googleFontCss.empty())
        fontImport = std::string("@import url(https://") + kWebFontHost + "/css?family=" +
                     webFontQuery(request.googleFontCss) + ");\n";

    // A sheet with the button marker gives just its framed parts; one without it is taken whole.
    const std::string buttonPart = checkStringExistInString(iconsCss, "/* Css button */")
        ? framedParts(iconsCss, "/* Css button */", "/* End css button */")
        : iconsCss;
    return fontImport + buttonPart + "\n" + generated;
}

// ---------------------------------------------------------------------------
// Declaration merging

namespace
{

// merge_css compares names exactly, and removeDuplicateCss writes each declaration behind "\n\t".
// Without this step "\n\tcolor" and "color" would count as two properties.
std::string withoutTabsAndLineFeeds(const std::string& text)
{
    if (text.find_first_of("\t\n") == std::string::npos)
        return text;
    std::string result;
    result.reserve(text.size());
    for (const char c : text) {
        if (c != '\t' && c != '\n')
            result += c;
    }
    return result;
}

const char* const kEmptyDeclarations[] = {"position:;", "text-align:;", "width:;", "background-image:;"};

std::string withoutEmptyDeclarations(std::string text)
{
    for (const char* empty : kEmptyDeclarations) {
        if (text.find(empty) != std::string::npos)
            text = StringUtils::RemoveExistStringInString(text, empty);
    }
    return text;
}

// Name of a declaration: the text before its first ":", untrimmed.
bool declarationName(std::string_view declaration, std::string_view& name)
{
    const size_t colon = declaration.find(':');
    if (colon == std::string_view::npos)
        return false;
    name = declaration.substr(0, colon);
    return true;
}

// False for "color:" and "color: ", and for text without a colon, so merge_css drops these from
// both sides.
bool hasUsableValue(std::string_view declaration)
{
    const size_t colon = declaration.find(':');
    return colon != std::string_view::npos &&
           declaration.find_first_not_of(kWhiteSpace, colon + 1) != std::string_view::npos;
}

// Calls visit for every non-empty piece of text between the ";" that end
// declarations.
template <class Visit>
void forEachDeclaration(std::string_view text, Visit visit)
{
    size_t pos = 0;
    while (pos <= text.size()) {
        // The min turns "not found" into the end of the text, so a last declaration without ";" is
        // visited too, unlike in cssDeclarations. pos then becomes size + 1 and ends the loop.
        const size_t semicolon = std::min(findCssSyntax(text, ';', pos), text.size());
        if (semicolon > pos)
            visit(text.substr(pos, semicolon - pos));
        pos = semicolon + 1;
    }
}

} // namespace

// Declarations of override win: "color:red;width:1px;" with "color:blue;" gives
// "width:1px;color:blue;". A property repeated within one side stays repeated, which keeps
// fallback values. When one side is empty, the other comes back exactly as it is, tabs and line
// feeds included.
std::string StringUtils::merge_css(const std::string& base, const std::string& override)
{
    if (override.empty())
        return base;
    if (base.empty())
        return override;

    const std::string baseText = withoutEmptyDeclarations(withoutTabsAndLineFeeds(base));
    const std::string overrideText = withoutEmptyDeclarations(withoutTabsAndLineFeeds(override));

    // The views point into overrideText, which must stay alive and unchanged while the set is in
    // use.
    std::unordered_set<std::string_view> overridden;
    overridden.reserve(static_cast<size_t>(std::count(overrideText.begin(), overrideText.end(), ';')) + 1);
    forEachDeclaration(overrideText, [&overridden](std::string_view declaration) {
        std::string_view name;
        // An empty override ("color:;") is dropped below and replaces nothing.
        if (hasUsableValue(declaration) && declarationName(declaration, name))
            overridden.insert(name);
    });

    std::string merged;
    merged.reserve(baseText.size() + overrideText.size());
    forEachDeclaration(baseText, [&](std::string_view declaration) {
        std::string_view name;
        if (hasUsableValue(declaration) && declarationName(declaration, name) && !overridden.count(name))
            merged.append(declaration).append(1, ';');
    });
    forEachDeclaration(overrideText, [&merged](std::string_view declaration) {
        if (hasUsableValue(declaration))
            merged.append(declaration).append(1, ';');
    });
    return merged;
}

// Merges each old rule into the new rule of the same selector, where the new declarations win. Old
// ".a" with "color:red;width:1px;" and new ".a" with "color:blue;" leave one rule, in the new
// list, with "\n\twidth:1px;\n\tcolor:blue;". Old rules without a partner stay as they are.
CssRuleList StringUtils::removeDuplicateCss(CssRuleList oldRules, CssRuleList newRules,
                                            const std::string& /*unused*/)
{
    // New rules by selector, in list order: each old rule meets exactly the
    // new rules of its own selector, as a scan of all pairs would.
    std::map<std::string, std::vector<size_t>> newBySelector;
    for (size_t j = 0; j < newRules.size(); ++j) {
        const std::string selector = stringMember(newRules[j], "selector");
        if (!selector.empty())
            newBySelector[selector].push_back(j);
    }

    for (Json::Value& oldRule : oldRules) {
        const auto found = newBySelector.find(stringMember(oldRule, "selector"));
        if (found == newBySelector.end())
            continue;
        for (const size_t j : found->second) {
            const std::string merged =
                merge_css(stringMember(oldRule, "contentCss"), stringMember(newRules[j], "contentCss"));
            std::string content;
            for (const std::string& piece : cssDeclarations(merged))
                content += "\n\t" + piece + ";";
            newRules[j]["contentCss"] = content;
            // Emptied once it is merged, so the old rule is left out below. If a second new rule
            // has the same selector, it meets an empty base and does not receive the old
            // declarations again.
            oldRule["contentCss"] = "";
        }
    }

    CssRuleList merged;
    // The remaining old rules come first: where selectors weigh the same, CSS lets the later, new
    // rule win.
    for (const CssRuleList* list : {&oldRules, &newRules}) {
        for (const Json::Value& rule : *list) {
            if (!stringMember(rule, "contentCss").empty())
                merged.push_back(rule);
        }
    }
    return merged;
}

// ---------------------------------------------------------------------------
// Breakpoint sections

std::string StringUtils::sectionHeader(const std::string& width)
{
    // Searches compare this text byte for byte, so a changed blank would make the blocks of
    // existing sheets unfindable. deleteInBreakpoint spells out the form with a width itself, so
    // the two have to change together.
    return width.empty() ? std::string("@media screen {")
                         : "@media screen and (max-width: " + width + "px) {";
}

std::string StringUtils::beginMarker(const std::string& width)
{
    return "/* Begin max-width: " + width + "px */";
}

std::string StringUtils::endMarker(const std::string& width)
{
    return "/* End max-width: " + width + "px */";
}

// Returns the rules inside the width's block, without the header: from the header followed by
// ".a{x:1;}}" comes ".a{x:1;}". An absent or empty block gives "".
std::string StringUtils::getCssofBreakpoint(const std::string& css, const std::string& width)
{
    if (css.empty())
        return std::string();
    const std::string header = sectionHeader(width);
    const size_t at = css.find(header);
    if (at == std::string::npos)
        return std::string();
    // The body runs to the header's second occurrence; positions only, the
    // sheet may be megabytes.
    const size_t start = at + header.size();
    const size_t next = css.find(header, start);
    const size_t bodyEnd = next == std::string::npos ? css.size() : next;
    if (bodyEnd - start < 3 || css[start] == '}')
        return std::string();
    // The first "}}" holds the brace of the last rule and that of the block. Both are cut off, and
    // the brace added on return closes the last rule again. Without a "}}" in reach the body is
    // taken up to its end.
    const size_t close = css.find("}}", start);
    const size_t end = close == std::string::npos || close + 2 > bodyEnd ? bodyEnd : close;
    return css.substr(start, end - start) + "}";
}

std::string StringUtils::editCssAfterFilter(const std::string& css, const std::string& content,
                                            const std::string& width)
{
    // An empty width would mean the base block, which this function leaves alone.
    if (width.empty())
        return css;
    const std::string header = sectionHeader(width);
    const std::string begin = beginMarker(width);
    const std::string end = endMarker(width);
    const size_t at = css.find(header);
    if (content.empty()) {
        // An empty block is added once, not at every snapshot.
        return at == std::string::npos ? css + "\n" + header + "}" : css;
    }
    if (at == std::string::npos) {
        // The page lacks the block: keep the rules in a block of their own.
        return css + "\n" + begin + "\n" + header + content + "}" + "\n" + end + "\n";
    }

    size_t beforeEnd = at;
    const size_t blockStart = at + header.size();
    // Stays at the end of the text when nothing closes the block, which then reaches to the end of
    // the sheet.
    size_t restStart = css.size();
    if (blockStart < css.size() && css[blockStart] == '}') {
        // An empty block has a single brace behind its header, so the search for "}}" would run on
        // into the blocks that follow.
        restStart = blockStart + 1; // an empty block gets the same layout as a full one
    } else {
        const size_t close = css.find("}}", blockStart);
        if (close != std::string::npos)
            restStart = close + 2;
    }
    // A frame around the old block is replaced, not nested, also when the
    // sheet's lines end in "\r\n".
    const std::string frameStart = begin + "\n";
    const std::string frameEnd = "\n" + end;
    // Both halves of the frame are looked for separately and must touch the block with one line
    // end between. When found, the kept text is cut in front of the begin marker and behind the
    // end marker; otherwise it is cut at the block itself.
    const size_t beginBreak = lineEndBefore(css, beforeEnd);
    if (beginBreak > 0 && endsAt(css, beforeEnd - beginBreak, begin))
        beforeEnd -= beginBreak + begin.size();
    const size_t endBreak = lineEndAt(css, restStart);
    // A line end found at restStart also guarantees that the compared position lies within the
    // text, where compare does not throw.
    if (endBreak > 0 && css.compare(restStart + endBreak, end.size(), end) == 0)
        restStart += endBreak + end.size();

    std::string result;
    result.reserve(css.size() + content.size() + frameStart.size() + frameEnd.size() + 2);
    result.append(css, 0, beforeEnd);
    result += frameStart + header + content + "}" + frameEnd;
    result.append(css, restStart, std::string::npos);
    return result;
}

std::string StringUtils::removeCssBreakpoint(std::string css, std::string /*width*/)
{
    return css;
}

// Keeps the framed menu parts and drops everything else, as soon as the sheet has a menu marker. A
// sheet without one comes back whole.
std::string StringUtils::removeCssWhenExport(std::string css)
{
    if (!checkStringExistInString(css, "/* Css menu */"))
        return css;
    return framedParts(css, "/* Css menu */", "/* End css menu */");
}

std::string StringUtils::removeFramedBreakpoint(const std::string& css, const std::string& width, bool& found)
{
    const std::string begin = beginMarker(width);
    const std::string end = endMarker(width);
    // Every frame of the width goes: a width moved onto another one leaves
    // two blocks under the same width, and both stop applying.
    found = false;
    std::string result;
    size_t pos = 0;
    for (size_t start = css.find(begin); start != std::string::npos; start = css.find(begin, pos)) {
        const size_t stop = css.find(end, start + begin.size());
        // A begin marker without an end marker stops the search, and the text from there on is
        // kept. The line feeds around a removed frame stay.
        if (stop == std::string::npos)
            break;
        found = true;
        result.append(css, pos, start - pos);
        pos = stop + end.size();
    }
    result.append(css, pos, std::string::npos);
    return result;
}

// Header and markers are renamed together: editCssAfterFilter recognizes a frame when its markers
// carry the same width as the header, and would otherwise put a new frame inside the old one.
std::string StringUtils::moveBreakpoint(const std::string& css, const std::string& oldWidth,
                                        const std::string& newWidth)
{
    std::string moved = ReplaceExistStringByString(css, sectionHeader(oldWidth), sectionHeader(newWidth));
    moved = ReplaceExistStringByString(moved, beginMarker(oldWidth), beginMarker(newWidth));
    return ReplaceExistStringByString(moved, endMarker(oldWidth), endMarker(newWidth));
}

// Brings the saved styles of each width into the page. With widths "480 768", each block is merged
// with its saved counterpart, the page's declarations winning, and written back framed. A width
// without any rules gets an empty block if the page has none.
std::string StringUtils::refreshSavedStyles(const std::string& pageText, const std::string& oldSaved,
                                            const std::string& widths)
{
    std::string result = pageText;
    for (const std::string& width : splitKeepingEmpty(widths, " ")) {
        // An empty piece would name the base block, which is no framed width.
        if (width.empty())
            continue;
        // Read from the page as it was passed in; result collects the edits of the widths handled
        // so far.
        const std::string newBlock = getCssofBreakpoint(pageText, width);
        const std::string oldBlock = oldSaved.empty() ? std::string() : getCssofBreakpoint(oldSaved, width);
        const CssRuleList rules =
            removeDuplicateCss(explodeStringToArray(oldBlock), explodeStringToArray(newBlock), std::string());
        result = editCssAfterFilter(result, initFinalCss(rules, std::string()), width);
    }
    return result;
}

// ---------------------------------------------------------------------------
// Property removal

namespace
{

// Where key starts a rule: at the start of the text, or behind "{", "}",
// ";" or "*/" and white space, so ".a{" is not found inside ".b .a{".
size_t findRuleKey(const std::string& text, const std::string& key)
{
    // A hit in the wrong place moves the search on by one character. ".b, .a{" is no match for
    // ".a{" either, since a comma is not among the accepted characters.
    for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1)) {
        const size_t last = at == 0 ? std::string::npos : text.find_last_not_of(kWhiteSpace, at - 1);
        if (last == std::string::npos)
            return at;
        const char c = text[last];
        if (c == '{' || c == '}' || c == ';' || (c == '/' && last > 0 && text[last - 1] == '*'))
            return at;
    }
    return std::string::npos;
}

// The property a declaration sets: the text before its ":", without the
// comments and white space around it.
std::string cssPropertyName(const std::string& declaration)
{
    std::string name = declaration.substr(0, findCssSyntax(declaration, ':', 0));
    for (size_t open = name.find("/*"); open != std::string::npos; open = name.find("/*", open)) {
        const size_t close = name.find("*/", open + 2);
        name.erase(open, close == std::string::npos ? std::string::npos : close + 2 - open);
    }
    return StringUtils::trim(name);
}

bool isListedProperty(const std::string& name, const std::vector<std::string>& properties)
{
    // A piece without a name, such as the one between doubled semicolons, counts as listed and is
    // dropped with the rest.
    if (name.empty())
        return true;
    for (const std::string& property : properties) {
        if (property == name)
            return true;
    }
    return false;
}

// Edits text in place: a sheet may be megabytes, and copying it into pieces
// and back for every selector made the time per byte grow with the size.
std::string deleteDeclarations(std::string text, const std::vector<std::string>& selectors,
                               const std::vector<std::string>& properties, bool spaced, bool appendMissing)
{
    for (const std::string& selector : selectors) {
        // The blank before "{" has to match the way the sheet was written: initFinalCss writes
        // "selector{", without one.
        const std::string key = selector + (spaced ? " {" : "{");
        const size_t at = findRuleKey(text, key);
        // Either the rule is missing or the text ends right behind its "{". With appendMissing
        // both end as "selector{}" at the end of the text: the cut-off start is erased first, so
        // it does not appear twice. Otherwise the text stays as it is.
        if (at == std::string::npos || at + key.size() == text.size()) {
            if (appendMissing) {
                if (at != std::string::npos)
                    text.erase(at);
                text += key;
                text += '}';
            }
            continue;
        }
        const size_t bodyStart = at + key.size();
        // The search respects strings and comments, so a "}" in content: "}" does not end the rule
        // early.
        const size_t close = findCssSyntax(text, '}', bodyStart);
        const size_t bodyEnd = close == std::string::npos ? text.size() : close;
        if (bodyEnd == bodyStart)
            continue;

        // Deleting "color" from ".a{color:red;width:1px;}" leaves ".a{width:1px;}". The first rule
        // found for the selector is edited; later ones with the same selector keep their
        // declarations.
        std::string kept;
        for (const std::string& declaration : cssDeclarations(text.substr(bodyStart, bodyEnd - bodyStart))) {
            if (!isListedProperty(cssPropertyName(declaration), properties))
                kept += declaration + ";";
        }
        // An unclosed rule gets its brace.
        if (close == std::string::npos)
            kept += '}';
        text.replace(bodyStart, bodyEnd - bodyStart, kept);
    }
    return text;
}

} // namespace

std::string StringUtils::deleteCssOfSelector(std::string block, std::vector<std::string> selectors,
                                             std::vector<std::string> properties, std::string /*selectorText*/,
                                             std::string /*propertyText*/, bool spaced)
{
    // Selectors that are not in the block are added as empty rules, the one difference from
    // deleteCssStyleOfSelector.
    return deleteDeclarations(std::move(block), selectors, properties, spaced, true);
}

std::string StringUtils::deleteCssStyleOfSelector(std::string block, std::vector<std::string> selectors,
                                                  std::vector<std::string> properties,
                                                  std::string /*selectorText*/, std::string /*propertyText*/,
                                                  bool spaced)
{
    return deleteDeclarations(std::move(block), selectors, properties, spaced, false);
}

bool StringUtils::deleteInBreakpoint(const std::string& css, const std::string& breakpoint,
                                     const std::vector<std::string>& selectors,
                                     const std::vector<std::string>& properties, bool savedStyles,
                                     std::string& result)
{
    // Only "default" names the base block; an absent breakpoint finds nothing.
    const std::string header = breakpoint == "default"
        ? sectionHeader(std::string())
        : "@media screen and (max-width: " + breakpoint + "px) {";
    // On false, result is left untouched, so the caller has to look at the return value first.
    const size_t at = css.find(header);
    if (at == std::string::npos)
        return false;
    const std::string after = css.substr(at + header.size());
    if (after.size() < 3)
        return false;
    // The block runs to the next "@media": its closing brace and any markers
    // between the blocks belong to it.
    const size_t next = after.find("@media");
    const std::string block = after.substr(0, next);
    const std::string tail = next == std::string::npos ? std::string() : after.substr(next);
    // Saved styles are searched as "selector{" and gain empty rules for absent selectors; page
    // styles are searched as "selector {" and gain none.
    const std::string edited = savedStyles
        ? deleteCssOfSelector(block, selectors, properties, std::string(), std::string(), false)
        : deleteCssStyleOfSelector(block, selectors, properties, std::string(), std::string(), true);
    result = css.substr(0, at) + header + edited + tail;
    return true;
}

// ---------------------------------------------------------------------------
// Pages

std::string StringUtils::prepareSubIndexFile(const std::string& menuMarkup, const std::string& layoutName)
{
    // The name may hold "#", "?", blanks or quotes: it enters the link encoded.
    std::string page = "<!DOCTYPE html>\n<html>\n<head>\n";
    page += "\t<meta charset=\"utf-8\" />";
    // Without it a phone lays the page out on a wide viewport, where the
    // narrow breakpoints' styles never apply.
    page += "\n\t<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\" />";
    page += "\n\t<title>Quillfern Glintforge</title>";
    // The address is relative, so the page has to lie beside the folder named after the layout.
    page += "\n\t<link href=\"" + EncodeHelper::encodeUrlChars(layoutName) +
            "/stylesheets/button-style.css\" media=\"screen\" rel=\"stylesheet\" type=\"text/css\">\n";
    page += "</head>\n<body>";
    page += menuMarkup;
    page += "</body>\n";
    page += "</html>\n";
    page = RemoveExistStringInString(page, "\"=\"\"");
    // This runs over the whole page, the menu's visible text included: "class = " becomes
    // "class=", and so does any other equals sign between two blanks.
    return ReplaceExistStringByString(page, " = ", "=");
}

std::string StringUtils::prepareIndexFile(const std::string& page, const std::string& style,
                                          const std::string& linkAddress, const std::string& head,
                                          const std::string& navContent, const std::string& navClass,
                                          const std::string& buttonClass, const std::string& buttonText,
                                          const std::string& width)
{
    // Each part of the page is a piece between two markers; a marker the page
    // lacks leaves its parts empty.
    const std::string inHead = textBetweenFirstAndSecond(page, "<head>");
    const std::string afterHead = textBetweenFirstAndSecond(inHead, "</head>");
    const std::string afterNavigation = textBetweenFirstAndSecond(afterHead, "<!-- Navigation -->");
    const std::string tail = textBetweenFirstAndSecond(afterNavigation, "<!-- End navigation -->");

    const std::string media = width.empty() ? std::string() : " and (max-width:" + width + "px)";
    const std::string classAttribute = navClass.empty() ? std::string() : "class = \"" + navClass + "\"";
    const std::string link = linkAddress.empty()
        ? std::string()
        : "<link href=\"" + linkAddress + "\" media=\"screen" + media + "\" rel=\"stylesheet\" type=\"text/css\">";

    std::string result = textBefore(page, "<head>");
    // The given head is used up to its first "<style", because the style element is written anew
    // on the next line from style.
    result += "<head>" + textBefore(head, "<style") + "\n";
    result += "<style media=\"screen" + media + "\">" + style + "</style>" + "\n";
    result += link + "\n" + "</head>";
    // The markers are written back around the new navigation, so the resulting page can be taken
    // apart here again.
    result += textBefore(afterHead, "<!-- Navigation -->") + "<!-- Navigation -->";
    result += "<button class =\"" + buttonClass + "\">" + buttonText + "</button><div id =\"nav\"" +
              classAttribute + ">" + navContent + "</div>";
    result += "<!-- End navigation -->" + tail;
    return result;
}

// Returns what stands between the last "@import" before the marker and the marker: "@import
// url(a.css) screen and (max-width: 480px);" gives " url(a.css) ", blanks included. Without an
// import there the result is "".
std::string StringUtils::getCssLayoutMenu(const std::string& css, const std::string& width)
{
    const std::string marker = width.empty() ? "screen" : "screen and (max-width: " + width + "px);";
    const size_t pos = css.find(marker);
    if (pos == std::string::npos || pos == 0)
        return std::string();
    const std::vector<std::string> imports = splitKeepingEmpty(css.substr(0, pos), "@import");
    return imports.size() >= 2 ? imports.back() : std::string();
}

std::string StringUtils::changeCssLayoutMenu(const std::string& css, const std::string& width,
                                             const std::string& replacement, const std::string& /*unused*/)
{
    const std::string marker = "screen and (max-width: " + width + "px);";
    const size_t pos = css.find(marker);
    if (pos == std::string::npos)
        return css;
    const std::string before = css.substr(0, pos);
    const size_t lastImport = before.rfind("@import");
    const std::string kept =
        lastImport == std::string::npos ? std::string() : before.substr(0, lastImport + 7);
    // The 7 is the length of "@import", which stays so that replacement takes the place of the old
    // address alone. It has to bring its own blanks, in the form getCssLayoutMenu returns: "
    // url(b.css) ".
    return kept + replacement + marker + textBetweenFirstAndSecond(css, marker);
}
