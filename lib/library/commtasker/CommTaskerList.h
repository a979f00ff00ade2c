#ifndef GF_COMMTASKER_COMMTASKERLIST_H
#define GF_COMMTASKER_COMMTASKERLIST_H

#include <map>

#include <wx/string.h>

class CommTasker;
class CommTaskerDat;

// The live tasks of a manager by id. Ids start at 1 and are never reused.
// Guarded by the manager's mutex; a task taken off the list is freed when
// the last report that holds it is done.
class CommTaskerList
{
public:
    explicit CommTaskerList(CommTasker* owner);
    ~CommTaskerList();
    CommTaskerList(const CommTaskerList&) = delete;
    CommTaskerList& operator=(const CommTaskerList&) = delete;

    long Append(CommTaskerDat* task);
    // Valid while the caller holds the manager's mutex or the task is
    // otherwise known to stay listed.
    CommTaskerDat* GetTask(long id);
    wxString GetTaskData(long id);
    void Cancel(long id);
    void CancelAll();
    void Delete(long id);
    void Release();
    size_t GetCount() const;

private:
    friend class CommTasker;
    // Cancels the task's jobs and marks it killed (not under the mutex).
    void CancelTask(CommTaskerDat* task);

    CommTasker* m_owner;
    std::map<long, CommTaskerDat*> m_tasks;
    long m_counter = 0;
};

#endif
