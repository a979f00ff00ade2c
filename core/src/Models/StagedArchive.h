#pragma once

#include <optional>
#include <string>

#include "Utils/StagingFolder.h"

class DispatcherManager;

// A zip archive unpacked through the file system (13112) into a staging
// folder of its own below the decompress folder (13203). Either every entry
// is written there, or nothing of the archive is left anywhere: an archive
// refused half-way must not leave files that a later step takes for it.
namespace StagedArchive {

// The unpacked folder; nothing, and why, when the archive is refused.
std::optional<gf::StagingFolder> Unpack(DispatcherManager* router, const std::string& archive,
                                        const std::string& prefix, std::string& why);

}  // namespace StagedArchive
