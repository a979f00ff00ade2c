#ifndef GF_TESTS_TASKS_TASKRUN_H
#define GF_TESTS_TASKS_TASKRUN_H

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

#include "CommTaskerDat.h"
#include "TestCommTasker.h"

// Records what tasks of a test owner notify, with the task's state at the
// time, and waits (bounded) for a task's end.
class TaskRun
{
public:
    struct Note
    {
        long task;
        int status;
        StateType state;
    };

    explicit TaskRun(TestCommTasker& owner) : m_owner(owner) {}

    // Installs the recorder's callbacks and this run as user parameter.
    void Watch(CommTaskerDat& task);
    // Runs inside the status callback, after the note is kept (for a test
    // that deletes the task from there).
    void OnNote(std::function<void(const Note&)> fn) { m_onNote = std::move(fn); }
    // The first note of the task with a final state; false after limit.
    bool WaitEnd(long task, std::chrono::milliseconds limit = std::chrono::seconds(60));
    // The task's closing note (-1 at a final state). A task tells its ready
    // items after its state is final, so WaitEnd may return before them.
    bool WaitLast(long task, std::chrono::milliseconds limit = std::chrono::seconds(60));
    // The task's first note of any kind; false after limit.
    bool WaitFirst(long task, std::chrono::milliseconds limit = std::chrono::seconds(30));
    // At least count progress reports of the task; false after limit.
    bool WaitProgress(long task, int count, std::chrono::milliseconds limit = std::chrono::seconds(30));
    std::vector<Note> Notes(long task) const;
    int ProgressCount(long task) const;

private:
    // Waits (scaled, bounded) until holds() is true under the lock.
    bool WaitFor(std::chrono::milliseconds limit, const std::function<bool()>& holds);
    static void OnStatus(long task, int status, void* run);
    static void OnProgress(long task, unsigned long job, void* run);

    TestCommTasker& m_owner;
    std::function<void(const Note&)> m_onNote;
    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<Note> m_notes;
    std::vector<long> m_progress;
};

#endif
