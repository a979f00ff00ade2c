#pragma once

// What the task queue's races against command-line peers share: one task
// run to its end with the queue's own CPU counted, the rows of the table
// (wall times, ratio, pauses, the rest) and medians of repeated runs.

#include <functional>
#include <string>
#include <vector>

#include "CommTaskerTypes.h"
#include "queue_owner.h"
#include "rig_peers.h"

class CommTaskerDat;

namespace gf::bench {

// The worker's pause after each job.
constexpr double kPauseSeconds = 0.1;

struct QueueRun
{
    rig::Outcome outcome;
    double queueCpu = 0;  // seconds
};

// A new task of the owner's server; throws when the queue makes none.
CommTaskerDat* NewTask(QueueOwner& owner, TaskType type);

// Runs a prepared task to its end: ExecTask, then every engine report of
// its jobs through a CPU-counting wrapper of the manager's callback. The
// task is deleted from the list afterwards; a task that did not end done
// and successful makes the run a failure.
QueueRun RunTask(QueueOwner& owner, CommTaskerDat* task);
// A new task of the type, filled in and run; a failed run when the queue
// makes no task of that type.
QueueRun RunNewTask(QueueOwner& owner, TaskType type, const std::function<void(CommTaskerDat*)>& fill);

struct RaceRow
{
    std::string what;
    std::string peer;
    QueueRun ours;
    rig::Outcome theirs;
    double target;
    bool targetOnRest;  // the target holds the time less the pauses
    // The median of the ratios of pairs run back to back (TakeTurns); 0
    // when the row was run once, and its ratio is of the two times.
    double pairRatio = 0;
};

void PrintHeader();
// One line of the table and its row for bench/run; false when a run failed
// or the target was missed. `cpuTarget` (> 0) also holds the queue's CPU
// share of the wall time of a row whose target is on the rest.
bool PrintRow(const RaceRow& row, double cpuTarget = 0);

// Pairs of runs, the two sides taking turns to go first (bench/run's quick
// mode: one pair). The row's ratio is the median of the pairs' own ratios:
// a pair sees the same load, where two medians taken apart do not, and
// three runs of a big file let a row swing past its margin between full
// runs. The median run of each side goes into the row for its times.
constexpr int kPairs = 7;
void TakeTurns(RaceRow* row, const std::function<QueueRun()>& ours, const std::function<rig::Outcome()>& theirs);

// The run of median time; a failed run, when any failed.
QueueRun MedianRun(std::vector<QueueRun> runs);
rig::Outcome MedianOutcome(const std::vector<rig::Outcome>& outcomes);

// Checks one copy of a big file, then removes it and lets its pages go to
// disk, so the next run starts as this one did.
void CheckBigCopy(rig::Outcome* outcome, const std::string& source, const std::string& copy);

// "1 GiB" or "16 MiB".
std::string SizeLabel(unsigned long long mib);

}  // namespace gf::bench
