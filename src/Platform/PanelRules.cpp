/*
 * Completes a save path whose file name lacks a required type.
 */
#include "Platform/PanelRules.h"

#include <strings.h>

namespace gf::platform {
namespace {

bool endsWithIgnoringCase(const std::string& name, const std::string& ending) {
  return name.size() >= ending.size() &&
         strcasecmp(name.c_str() + name.size() - ending.size(), ending.c_str()) == 0;
}

}  // namespace

std::string withRequiredType(const std::string& path, const std::vector<std::string>& types) {
  if (types.empty() || path.empty() || path.back() == '/') return path;
  // Without a slash, npos + 1 wraps to 0 and the whole path is the name.
  const std::string name = path.substr(path.rfind('/') + 1);
  if (name == "." || name == "..") return path;  // a folder, not a file name
  // Something must precede the dot: for "png", "b.PNG" (5 > 4) stays, while ".png" (4) becomes
  // ".png.png".
  for (const auto& type : types)
    if (name.size() > type.size() + 1 && endsWithIgnoringCase(name, "." + type)) return path;
  return path + "." + types.front();
}

}  // namespace gf::platform
