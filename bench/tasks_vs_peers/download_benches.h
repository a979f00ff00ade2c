#pragma once

// The task queue's download kinds against command-line peers on the same
// server, each copy checked before its ratio prints:
// - a file-list download task (GETFILES) of N files of 4 KiB against
//   lftp "mirror --parallel=1" of the same folder;
// - a single-file download task (GET) of N MiB against curl -o (the median
//   ratio of pairs of runs, taking turns);
// - a zip download task (ZIP) of the same N files against lftp's mirror
//   followed by zip -r of the fetched tree (both archives unpacked and
//   compared);
// - the peak RSS of a zip download task of one big entry (the engine holds
//   each file in memory before it goes into the archive).

#include <cstddef>

#include "rig_peers.h"

namespace gf::bench {

struct DownloadSizes
{
    size_t files = 0;
    unsigned long long mib = 0;       // the single file
    unsigned long long entryMib = 0;  // the one zip entry whose RSS prints
};

// Prints one row per race and the RSS line; false when a run failed or a
// target was missed.
bool RunDownloadBenches(const rig::Rig& rig, const rig::Server& server, const rig::RemoteFolder& folder,
                        const rig::ScratchFolder& scratch, const DownloadSizes& sizes);

}  // namespace gf::bench
