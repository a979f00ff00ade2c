#ifndef GF_TESTS_TRANSFER_SERVERS_FILEJOBS_H
#define GF_TESTS_TRANSFER_SERVERS_FILEJOBS_H

#include <cstdint>
#include <set>
#include <string>

#include "RigServers.h"
#include "TransferRig.h"

namespace transfertest
{

// A job of the given type for name in folder (below the server's root),
// with its local path, as a client fills it before AddJob.
ftpWorkerMsg* FileJob(const gf::test::RigConfig& rig, int type, const FileServer& server,
                      const std::string& folder, const std::string& name,
                      const std::string& localPath, int options = OF_PASSIVE);

// Waits for the job's final state; a job that moves more than byteCap
// bytes is cancelled first (a fault must not fill the disk).
int WaitFinalCapped(EngineRun& run, size_t job, double byteCap,
                    milliseconds limit = seconds(60));

// The names in a local folder.
std::set<std::string> NamesIn(const std::string& folder);
// The bytes of the files in a local folder so far.
std::uintmax_t BytesIn(const std::string& folder);

// Makes a sparse file of size bytes ending in tail (owned by the caller's
// user; chown is the caller's).
void WriteSparse(const std::string& path, unsigned long long size, const std::string& tail);
unsigned long long FileSize(const std::string& path);
// The last count bytes of a file.
std::string TailOf(const std::string& path, size_t count);

} // namespace transfertest

#endif
