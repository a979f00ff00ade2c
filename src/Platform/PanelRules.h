#pragma once

#include <string>
#include <vector>

namespace gf::platform {

// A save panel's chosen file gets the first required type's extension
// unless its name already ends in one of them (in any case), so that the
// open panel's filter and the desktop's file type both know it.
std::string withRequiredType(const std::string& path, const std::vector<std::string>& types);

}  // namespace gf::platform
