#pragma once

#include <string>

namespace gf::resgen {

// Packs every regular file below `folder` into a new zip archive: deflate at
// the default level, names relative with "/", no folder entries, entries in
// name order and a fixed date so that the same tree gives the same archive.
// Returns "" on success, otherwise what went wrong (the archive is removed).
std::string packFolder(const std::string& folder, const std::string& archive);

}  // namespace gf::resgen
