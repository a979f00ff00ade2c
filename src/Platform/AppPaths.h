#pragma once

#include <string>

namespace gf::platform {

// Folder of the running executable ("" if the kernel will not tell).
std::string executableDir();

// The shipped resources: <dir of executable>/../share/glintforge, the same
// shape in the build tree and in an installed tree.
std::string resourcesDir();

bool isDirectory(const std::string& path);

}  // namespace gf::platform
