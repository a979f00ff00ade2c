#pragma once

#include <optional>
#include <string>

// Names that come from outside (the page, project files, packages, servers)
// must never lead out of the folder they are meant for.
namespace gf {

// A relative name that may be joined to a folder: not empty, not absolute,
// no ".." segment, no NUL or other control character. "\\" is an ordinary
// character here and "." segments are harmless.
bool isSafeRelativeName(const std::string& name);

// True when path, with every link that exists resolved, is root itself or
// lies below it (root resolved the same way).
bool isInsideFolder(const std::string& path, const std::string& root);

// The path with every link that exists resolved, as isInsideFolder sees
// it; "" when that fails.
std::string resolvedPath(const std::string& path);

// resolvedPath(parent + "/" + name), given resolvedPath(parent): one lstat
// when name is a plain name and no link, a full resolution otherwise. For
// walks down a tree, where resolving every folder in full costs a system
// call per component of its path.
std::string resolvedChild(const std::string& resolvedParent, const std::string& parent,
                          const std::string& name);

// isInsideFolder of two paths already resolved: false when either is "".
bool isResolvedInside(const std::string& resolvedPath, const std::string& resolvedRoot);

// True when path names the root folder: lexically ("/", "/.", "//",
// "/a/..") or once its links are resolved. A path that cannot be resolved
// counts as the root: callers use this to refuse, and must refuse then.
bool isRootFolder(const std::string& path);

// folder + "/" + name when name is safe and the folder that will hold it
// resolves inside folder (also through links already on disk); otherwise
// nothing. The last component itself is not resolved: callers replace it
// (a link there is replaced, not written through). A trailing "/" of name
// is dropped.
std::optional<std::string> confinedPath(const std::string& folder,
                                        const std::string& name);

}  // namespace gf
