/*
 * Keeps the manager's tasks by id and takes them through cancelling and removal. Each path has the
 * same shape: find the task and Acquire it under the manager's mutex, let the mutex go, cancel,
 * then Unref. The hold keeps the task alive while no lock protects it. Removal also takes the task
 * off the map first and hands it to the manager's Doom last.
 */
#include "CommTaskerList.h"

#include <mutex>
#include <vector>

#include "CommTasker.h"
#include "CommTaskerDat.h"

CommTaskerList::CommTaskerList(CommTasker* owner) : m_owner(owner) {}

CommTaskerList::~CommTaskerList()
{
    Release();
}

long CommTaskerList::Append(CommTaskerDat* task)
{
    std::lock_guard<std::recursive_mutex> lock(m_owner->Mutex());
    // Incremented before use, so the first task gets id 1.
    const long id = ++m_counter;
    m_tasks[id] = task;
    task->SetId(id);
    task->m_listed = true;
    return id;
}

CommTaskerDat* CommTaskerList::GetTask(long id)
{
    std::lock_guard<std::recursive_mutex> lock(m_owner->Mutex());
    const auto it = m_tasks.find(id);
    return it == m_tasks.end() ? nullptr : it->second;
}

wxString CommTaskerList::GetTaskData(long id)
{
    std::lock_guard<std::recursive_mutex> lock(m_owner->Mutex());
    const auto it = m_tasks.find(id);
    return it == m_tasks.end() ? wxString() : it->second->GetData();
}

size_t CommTaskerList::GetCount() const
{
    std::lock_guard<std::recursive_mutex> lock(m_owner->Mutex());
    return m_tasks.size();
}

void CommTaskerList::CancelTask(CommTaskerDat* task)
{
    // The jobs are cancelled before the state changes, so a task's CancelTransfer override still
    // sees the state it was in.
    task->CancelTransfer(CommTaskerDat::kAllJobs);
    std::lock_guard<std::recursive_mutex> lock(m_owner->Mutex());
    task->SetState(ST_KILLED);
    // Nothing more reaches the owner from a cancelled task.
    task->m_ended = true;
}

void CommTaskerList::Cancel(long id)
{
    CommTaskerDat* task = nullptr;
    {
        std::lock_guard<std::recursive_mutex> lock(m_owner->Mutex());
        const auto it = m_tasks.find(id);
        if (it == m_tasks.end())
            return;
        task = it->second;
        // Acquired before the mutex is released, or a Delete from elsewhere could free the task
        // during the cancel.
        m_owner->Acquire(task);
    }
    CancelTask(task);
    m_owner->Unref(task);
}

void CommTaskerList::CancelAll()
{
    // Ids are collected instead of pointers: a task removed in the meantime is simply not found by
    // Cancel.
    std::vector<long> ids;
    {
        std::lock_guard<std::recursive_mutex> lock(m_owner->Mutex());
        for (const auto& entry : m_tasks)
            ids.push_back(entry.first);
    }
    for (long id : ids)
        Cancel(id);
}

void CommTaskerList::Delete(long id)
{
    CommTaskerDat* task = nullptr;
    {
        std::lock_guard<std::recursive_mutex> lock(m_owner->Mutex());
        const auto it = m_tasks.find(id);
        if (it == m_tasks.end())
            return;
        task = it->second;
        // Off the map before cancelling, so a second Delete of the same id finds nothing and
        // cannot doom the task twice.
        m_tasks.erase(it);
        task->m_listed = false;
        m_owner->Acquire(task);
    }
    CancelTask(task);
    m_owner->Unref(task);
    m_owner->Doom(task);
}

void CommTaskerList::Release()
{
    std::map<long, CommTaskerDat*> tasks;
    {
        std::lock_guard<std::recursive_mutex> lock(m_owner->Mutex());
        // The swap empties the list in one step; later lookups fail, and a repeated Release, such
        // as the destructor's, has nothing to do.
        tasks.swap(m_tasks);
        for (auto& entry : tasks)
        {
            entry.second->m_listed = false;
            m_owner->Acquire(entry.second);
        }
    }
    // All tasks are cancelled before the first one is doomed.
    for (auto& entry : tasks)
        CancelTask(entry.second);
    for (auto& entry : tasks)
    {
        m_owner->Unref(entry.second);
        m_owner->Doom(entry.second);
    }
}
