#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// What every fuzz target shares: one-time set-up of the process and the
// sandbox of the targets that reach the file system or the network.
namespace gf::fuzz {

// C.UTF-8 locale and the wx base library, once per process.
void InitProcess();

// For targets that write files or may start transfers: the process gets a
// network namespace of its own (no interface is up, so no packet leaves it);
// started as root, it also gets private empty /tmp, /var/tmp, /dev/shm and
// /run/lock and continues as "nobody", so a fault that escapes its folder
// cannot touch what the machine holds. A fresh folder in /tmp becomes HOME,
// the XDG folders, TMPDIR and the working directory. What the run itself
// needs below a scratch folder (the absolute paths on its command line, the
// program, the sanitizers' suppression files: a checkout under /tmp) stays
// reachable at its own name there.
// Returns the folder; ends the process when any step fails.
const std::string& EnterSandbox(const char* name);

// The machine's paths that the sandbox shows inside its private scratch
// folders (empty unless started as root).
const std::vector<std::string>& KeptPaths();

// The input cut at every NUL byte: the split inputs of targets whose entry
// points take several texts.
std::vector<std::string> SplitAtNul(const std::uint8_t* data, std::size_t size);

}  // namespace gf::fuzz
