#pragma once

#include <string>

namespace gf::platform {

// Folder of the running executable ("" if the kernel will not tell).
std::string executableDir();

// The shipped resources: <dir of executable>/../share/glintforge, the same
// shape in the build tree and in an installed tree.
std::string resourcesDir();

bool isDirectory(const std::string& path);

// The user's home: $HOME when absolute, else the password database, else
// "/tmp"; without a trailing separator (so the root folder reads as "").
std::string homeDir();

// $XDG_CACHE_HOME and $XDG_DATA_HOME when absolute, else ~/.cache and
// ~/.local/share: where the working folder and the data folder live.
std::string userCacheDir();
std::string userDataDir();

// Our paths are UTF-8 text: a folder above whose path is not UTF-8 would be
// read as ISO-8859-1 and written back as another folder beside it. One
// line for each such folder, naming it and where it came from; "" when
// every one can be used.
std::string unusableUserFolders();

}  // namespace gf::platform
