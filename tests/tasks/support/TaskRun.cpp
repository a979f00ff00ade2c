/*
 * Records the status and progress callbacks of watched tasks and lets a test block until the
 * records meet a condition. The callbacks append under m_lock and then wake the waiters, which
 * search the same vectors, so a note that came before the wait began still counts. The owner's
 * mutex guards only the lookup of the task's state and is released by OnStatus before it takes
 * m_lock.
 */
#include "TaskRun.h"

#include <algorithm>

#include "CommTaskerList.h"
#include "TestTime.h"

void TaskRun::Watch(CommTaskerDat& task)
{
    task.SetStatusCallback(OnStatus);
    task.SetProgressCallback(OnProgress);
    task.SetUserParm(this);
}

void TaskRun::OnStatus(long task, int status, void* parm)
{
    TaskRun* run = static_cast<TaskRun*>(parm);
    // Stays in the note when the id is no longer in the owner's list.
    StateType state = ST_PAUSED;
    {
        std::lock_guard<std::recursive_mutex> lock(run->m_owner.Mutex());
        CommTaskerList* list = run->m_owner.GetList();
        CommTaskerDat* record = list ? list->GetTask(task) : nullptr;
        if (record)
            state = record->GetState();
    }
    const Note note{task, status, state};
    // The hook first: a waiter that sees the note sees what the hook did.
    if (run->m_onNote)
        run->m_onNote(note);
    {
        std::lock_guard<std::mutex> lock(run->m_lock);
        run->m_notes.push_back(note);
    }
    run->m_changed.notify_all();
}

void TaskRun::OnProgress(long task, unsigned long, void* parm)
{
    TaskRun* run = static_cast<TaskRun*>(parm);
    {
        std::lock_guard<std::mutex> lock(run->m_lock);
        run->m_progress.push_back(task);
    }
    run->m_changed.notify_all();
}

// The condition runs with m_lock held and must read the vectors directly; calling Notes or
// ProgressCount from it would lock the mutex twice.
bool TaskRun::WaitFor(std::chrono::milliseconds limit, const std::function<bool()>& holds)
{
    std::unique_lock<std::mutex> lock(m_lock);
    return m_changed.wait_for(lock, gf::test::scaled(limit), holds);
}

bool TaskRun::WaitEnd(long task, std::chrono::milliseconds limit)
{
    return WaitFor(limit, [&] {
        return std::any_of(m_notes.begin(), m_notes.end(), [&](const Note& n) {
            // Relies on the order of StateType: the final states start at ST_DONE.
            return n.task == task && n.state >= ST_DONE;
        });
    });
}

bool TaskRun::WaitLast(long task, std::chrono::milliseconds limit)
{
    return WaitFor(limit, [&] {
        return std::any_of(m_notes.begin(), m_notes.end(), [&](const Note& n) {
            return n.task == task && n.status == -1 && n.state >= ST_DONE;
        });
    });
}

bool TaskRun::WaitFirst(long task, std::chrono::milliseconds limit)
{
    return WaitFor(limit, [&] {
        return std::any_of(m_notes.begin(), m_notes.end(), [&](const Note& n) { return n.task == task; });
    });
}

bool TaskRun::WaitProgress(long task, int count, std::chrono::milliseconds limit)
{
    return WaitFor(limit, [&] { return std::count(m_progress.begin(), m_progress.end(), task) >= count; });
}

std::vector<TaskRun::Note> TaskRun::Notes(long task) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    std::vector<Note> out;
    for (const Note& n : m_notes)
        if (n.task == task)
            out.push_back(n);
    return out;
}

int TaskRun::ProgressCount(long task) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return static_cast<int>(std::count(m_progress.begin(), m_progress.end(), task));
}
