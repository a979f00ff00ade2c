#ifndef GF_UTILS_STRINGUTILS_H
#define GF_UTILS_STRINGUTILS_H

#include <string>
#include <vector>

#include <json/value.h>

// One rule of a stylesheet: {"selector": text, "contentCss": declarations}.
typedef std::vector<Json::Value> CssRuleList;

// What the editor page sends to build the preview's button stylesheet.
struct ButtonStyleRequest
{
    std::string listBreakpoint; // "default$$768$$480$$"
    std::string listCss;        // one CSS text per breakpoint, each + "$$"
    std::string states;         // state class names, each + "$$"
    std::string reSelector;     // scopes every "a.button"; may be empty
    std::string googleFontCss;  // web-font family; empty for none
};

// Static text operations on narrow UTF-8 strings, compared byte by byte.
// The stylesheet engine works on flat rule lists and marker texts; it never
// builds a syntax tree.
class StringUtils
{
public:
    StringUtils() = delete;

    // --- splitting, replacing, conversions -------------------------------
    static void tokenise_string(const std::string& text, const std::string& delimiter,
                                std::vector<std::string>& list, bool keepEmpty);
    static std::vector<std::string> explode(std::string text, std::string delimiter, int limit);
    static std::string ReplaceExistStringByString(const std::string& text, std::string search,
                                                  const std::string& replacement);
    static std::string RemoveExistStringInString(const std::string& text, std::string search);
    static bool checkStringExistInString(const std::string& text, const std::string& search);
    static bool endsWith(const std::string& text, const std::string& tail);
    static std::string convertIntToString(const int& value);
    static int convertStringToInt(std::string text);
    static std::vector<std::string> unsetIndexInArray(std::vector<std::string> list, int index);
    static std::string getProjectName(const std::string& fileName);

    // Reads an int as an input stream does ("480px" -> 480). False when no
    // number stands at the start or it does not fit an int.
    static bool readLeadingInt(const std::string& text, int& value);
    // Non-empty and only the digits 0-9.
    static bool isDecimalDigits(const std::string& text);
    // A layout name names the exported folder, the page inside it and the
    // stylesheet link of the page. "" when it can; otherwise why not, in
    // words that follow "... cannot name the exported folder and page: "
    // ("it is empty"). A plain name (below) that is not only blanks.
    static std::string layoutNameFault(const std::string& name);
    // The longest layout name whose export names fit a file name of 255
    // bytes: the hidden folder the export is built in adds 30 to it.
    static constexpr size_t kMaxLayoutNameBytes = 225;
    // A layout name with no fault: not empty, not only blanks, not "." or
    // "..", no "/" or control character (NUL included), and not too long.
    static bool isValidLayoutName(const std::string& name);
    // The first sentence of every message that refuses a layout name, the
    // name shown with its control characters made visible; "" when the
    // name is valid. Callers add what the user can do next.
    static std::string layoutNameRefusal(const std::string& name);
    // A name that may stand alone as one component of a path that is
    // removed or replaced (an image name): not empty, since an empty name
    // would name the parent folder itself, not "." or "..", and no "/" or
    // control character.
    static bool isPlainName(const std::string& name);
    // A "$$" list: every item is followed by "$$"; the text after the last
    // "$$" is dropped.
    static std::vector<std::string> splitDollarList(const std::string& text);

    // --- rule lists ------------------------------------------------------
    static CssRuleList explodeStringToArray(const std::string& css);
    static std::string initFinalCss(const CssRuleList& rules, const std::string& width);
    static std::string initFinalCssWithLayout(const CssRuleList& rules, const std::string& leading,
                                              const std::string& width);
    static std::string formatBackgroundImage(const std::string& css, const std::string& workingFolder);
    static CssRuleList unsetCssWithState(const CssRuleList& rules, const std::vector<std::string>& states);
    static CssRuleList unsetCssTemp(const CssRuleList& rules);
    static std::string trimValue(const std::string& declaration);

    // The button stylesheet: web-font import, the button part of icons.css,
    // "\n", then one section per breakpoint in list order. Breakpoints that
    // are neither "default" nor a width of 0 to 9999 are left out and
    // appended to skipped.
    static std::string buildButtonStylesheet(const ButtonStyleRequest& request,
                                             const std::string& workingFolder,
                                             const std::string& iconsCss,
                                             std::vector<std::string>& skipped);

    // --- declaration merging ---------------------------------------------
    // The override's declarations replace base declarations of the same
    // property name (the text before the first ":"); declarations without
    // ":" or with a blank value are dropped.
    static std::string merge_css(const std::string& base, const std::string& override);
    static CssRuleList removeDuplicateCss(CssRuleList oldRules, CssRuleList newRules,
                                          const std::string& unused);

    // --- breakpoint sections ---------------------------------------------
    // "@media screen and (max-width: " + width + "px) {"; an empty width
    // names the base block "@media screen {".
    static std::string sectionHeader(const std::string& width);
    static std::string beginMarker(const std::string& width);
    static std::string endMarker(const std::string& width);

    static std::string getCssofBreakpoint(const std::string& css, const std::string& width);
    static std::string editCssAfterFilter(const std::string& css, const std::string& content,
                                          const std::string& width);
    static std::string removeCssBreakpoint(std::string css, std::string width);
    static std::string removeCssWhenExport(std::string css);
    // Every framed block of width cut out, both markers included; found
    // tells whether a Begin marker with an End marker after it was there.
    static std::string removeFramedBreakpoint(const std::string& css, const std::string& width,
                                              bool& found);
    // The section header and both markers of oldWidth renamed to newWidth;
    // nothing else changes.
    static std::string moveBreakpoint(const std::string& css, const std::string& oldWidth,
                                      const std::string& newWidth);
    // The saved styles after a snapshot: for each width of the blank-separated
    // list, the old saved rules merged with the page's rules, framed.
    static std::string refreshSavedStyles(const std::string& pageText, const std::string& oldSaved,
                                          const std::string& widths);

    // --- property removal --------------------------------------------------
    // Removes the listed properties from the first rule of each selector.
    // The saved-styles twin keys rules as "sel{" and appends an empty rule
    // for a missing one; the style twin keys them as "sel {".
    static std::string deleteCssOfSelector(std::string block, std::vector<std::string> selectors,
                                           std::vector<std::string> properties, std::string selectorText,
                                           std::string propertyText, bool spaced);
    static std::string deleteCssStyleOfSelector(std::string block, std::vector<std::string> selectors,
                                                std::vector<std::string> properties,
                                                std::string selectorText, std::string propertyText,
                                                bool spaced);
    // Applies one of the twins to the block of breakpoint ("default" or a
    // width) in a whole stylesheet. False when the block is not there.
    static bool deleteInBreakpoint(const std::string& css, const std::string& breakpoint,
                                   const std::vector<std::string>& selectors,
                                   const std::vector<std::string>& properties, bool savedStyles,
                                   std::string& result);

    // --- pages -----------------------------------------------------------
    static std::string prepareSubIndexFile(const std::string& menuMarkup, const std::string& layoutName);
    static std::string prepareIndexFile(const std::string& page, const std::string& style,
                                        const std::string& linkAddress, const std::string& head,
                                        const std::string& navContent, const std::string& navClass,
                                        const std::string& buttonClass, const std::string& buttonText,
                                        const std::string& width);
    static std::string getCssLayoutMenu(const std::string& css, const std::string& width);
    static std::string changeCssLayoutMenu(const std::string& css, const std::string& width,
                                           const std::string& replacement, const std::string& unused);

    // White space as the stylesheet engine trims it: " \t\n\v\f\r".
    static std::string trim(const std::string& text);
    static std::string trimRight(const std::string& text);
};

#endif
