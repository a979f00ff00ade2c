// The stylesheet engine's pure text functions on a split input: the first
// byte picks the function, the rest is cut at NUL bytes into its texts
// (missing texts are empty). Lists inside a text are "$$" lists, as the
// editor page sends them.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "Utils/StringUtils.h"

namespace {

std::vector<std::string> dollarList(const std::string& text) {
  return StringUtils::splitDollarList(text);
}

// Runs one group of functions per input and drops what they return, so a wrong text goes unnoticed
// and only a crash or a sanitizer report counts. The low four bits of choice pick the case; cases
// 8 to 10 also read bit 4 as a switch. So 8 and 24 both reach case 8, with the switch off and on.
void run(std::uint8_t choice, const std::vector<std::string>& a) {
  // Returns a reference, so the fallback is static: a local string would be gone before the caller
  // reads it.
  const auto arg = [&a](std::size_t i) -> const std::string& {
    static const std::string empty;
    return i < a.size() ? a[i] : empty;
  };
  std::string result;
  bool flag = false;
  switch (choice % 16) {
    case 0: {
      ButtonStyleRequest request{arg(0), arg(1), arg(2), arg(3), arg(4)};
      std::vector<std::string> skipped;
      StringUtils::buildButtonStylesheet(request, "/work/folder", arg(5), skipped);
      break;
    }
    case 1:
      StringUtils::merge_css(arg(0), arg(1));
      break;
    case 2:
      StringUtils::removeDuplicateCss(StringUtils::explodeStringToArray(arg(0)),
                                      StringUtils::explodeStringToArray(arg(1)), "");
      break;
    case 3:
      StringUtils::getCssofBreakpoint(arg(0), arg(1));
      StringUtils::removeCssBreakpoint(arg(0), arg(1));
      break;
    case 4:
      StringUtils::editCssAfterFilter(arg(0), arg(1), arg(2));
      break;
    case 5:
      StringUtils::removeFramedBreakpoint(arg(0), arg(1), flag);
      StringUtils::removeCssWhenExport(arg(0));
      break;
    case 6:
      StringUtils::moveBreakpoint(arg(0), arg(1), arg(2));
      break;
    case 7:
      StringUtils::refreshSavedStyles(arg(0), arg(1), arg(2));
      break;
    case 8:
      StringUtils::deleteCssOfSelector(arg(0), dollarList(arg(1)), dollarList(arg(2)), arg(3),
                                       arg(4), choice & 16);
      break;
    case 9:
      StringUtils::deleteCssStyleOfSelector(arg(0), dollarList(arg(1)), dollarList(arg(2)),
                                            arg(3), arg(4), choice & 16);
      break;
    case 10:
      StringUtils::deleteInBreakpoint(arg(0), arg(1), dollarList(arg(2)), dollarList(arg(3)),
                                      choice & 16, result);
      break;
    case 11: {
      // Parsed once and const, so the four calls below start from the same rules.
      const CssRuleList rules = StringUtils::explodeStringToArray(arg(0));
      StringUtils::initFinalCss(rules, arg(1));
      StringUtils::initFinalCssWithLayout(rules, arg(2), arg(1));
      StringUtils::unsetCssWithState(rules, dollarList(arg(3)));
      StringUtils::unsetCssTemp(rules);
      break;
    }
    case 12:
      StringUtils::formatBackgroundImage(arg(0), arg(1));
      StringUtils::trimValue(arg(0));
      break;
    case 13:
      StringUtils::getCssLayoutMenu(arg(0), arg(1));
      StringUtils::changeCssLayoutMenu(arg(0), arg(1), arg(2), "");
      break;
    case 14:
      // Eight NUL bytes are needed before arg(8) can be anything but empty.
      StringUtils::prepareIndexFile(arg(0), arg(1), arg(2), arg(3), arg(4), arg(5), arg(6),
                                    arg(7), arg(8));
      StringUtils::prepareSubIndexFile(arg(0), arg(1));
      break;
    default:
      StringUtils::sectionHeader(arg(0));
      StringUtils::beginMarker(arg(0));
      StringUtils::endMarker(arg(0));
      // The third argument runs from -8 to 7: choice 0x0F gives 0 - 8 = -8, 0x8F gives 0 and 0xFF
      // gives 7.
      StringUtils::explode(arg(0), arg(1), static_cast<int>(choice >> 4) - 8);
      break;
  }
}

}  // namespace

// Process set-up comes from the weak LLVMFuzzerInitialize in FuzzSupport.cpp, as this target
// defines none.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // A lone first byte still runs its case, with one empty text. The bytes a, NUL, NUL, b after it
  // become three texts, the middle one empty.
  run(data[0], gf::fuzz::SplitAtNul(data + 1, size - 1));
  return 0;
}
