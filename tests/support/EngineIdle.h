#pragma once

// The sign that every job a test started has ended: the engine has nothing
// runnable queued and no worker holds a job, read together. A check that
// something did NOT happen waits for this instead of a fixed time.
#include <chrono>

#include "FtpWorkerEngine.h"
#include "TestTime.h"

namespace gf::test {

// True once the engine was idle within the limit (scaled by the load).
inline bool waitEngineIdle(FtpWorkerEngine& engine,
                           std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  return waitUntil([&engine] { return engine.IsIdle(); }, limit);
}

}  // namespace gf::test
