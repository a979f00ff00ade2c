/*
 * Derives a project's layout name from its file name and explains why a save is refused when that
 * name is not valid. Saving prefers the part before the first dot and falls back on the rule for
 * opening; SaveRefusal tests the outcome.
 */
#include "Models/ProjectFileName.h"

#include <optional>

#include "Utils/StringUtils.h"

namespace ProjectFileName {

namespace {

// Without a "/" rfind gives npos, and adding 1 wraps it to 0, so the whole path is the name.
std::optional<std::string> fileNameOf(const std::string& path) {
  std::string name = path.substr(path.rfind('/') + 1);
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  return name;
}

}  // namespace

std::string LayoutNameOfOpened(const std::string& fileName) {
  const auto at = fileName.rfind(".gf");
  if (at == std::string::npos) return fileName;
  // Skips the three characters of ".gf" and keeps what follows: "Menu.gf.bak" gives "Menu.bak".
  return fileName.substr(0, at) + fileName.substr(at + 3);
}

std::string LayoutNameOfSaved(const std::string& fileName) {
  // A name without a dot is taken whole, since substr accepts npos as the length.
  const std::string firstPart = fileName.substr(0, fileName.find('.'));
  return StringUtils::isValidLayoutName(firstPart) ? firstPart : LayoutNameOfOpened(fileName);
}

std::string SaveRefusal(const std::string& path) {
  const auto fileName = fileNameOf(path);
  if (!fileName) return {};
  const std::string refusal = StringUtils::layoutNameRefusal(LayoutNameOfSaved(*fileName));
  if (refusal.empty()) return {};
  return refusal +
         " The project takes its layout name from the file name, so nothing was saved. Choose a "
         "file name that begins with the menu's name, such as \u201cMenu.gf\u201d.";
}

}  // namespace ProjectFileName
