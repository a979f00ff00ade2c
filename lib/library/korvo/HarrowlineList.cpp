// The client's transfer list: shared with the reply handlers, so that a
// stop on the caller's thread never waits for (nor frees under) a worker.
#include "Harrowline.h"

#include "HRLFileList.h"
#include "HRLFileListAccessor.h"

namespace
{
// Recursive, so a thread that already holds m_lock can enter another method that takes it.
typedef std::lock_guard<std::recursive_mutex> Guard;

// Returns false without calling fn when there is no list or no matching item. The accessor stays
// in place while fn runs, so the item reference is good only inside fn and must not be kept.
bool WithItem(const std::shared_ptr<HRLFileList>& list, bool byId, unsigned long key,
              const std::function<void(FileItem&)>& fn)
{
    if (!list)
        return false;
    HRLFileListAccessor access(list);
    FileItem* item = byId ? list->GetFileItemRefById(key) : list->GetFileItemRefByJob(key);
    if (item == nullptr)
        return false;
    fn(*item);
    return true;
}
} // namespace

// The returned pointer keeps the list alive even if it is replaced or dropped meanwhile; it is
// null when there is none.
std::shared_ptr<HRLFileList> Harrowline::GetFileList() const
{
    Guard lock(m_lock);
    return m_fileList;
}

void Harrowline::SetFileList(std::shared_ptr<HRLFileList> list)
{
    std::shared_ptr<HRLFileList> old;
    {
        Guard lock(m_lock);
        // Moves the previous list out first, so the assignment below releases nothing under the
        // lock.
        old.swap(m_fileList);
        m_fileList = std::move(list);
    }
    // old goes here, outside the client's lock.
}

// Tells the caller whether there was a list, which StopCurrentSync relies on.
std::shared_ptr<HRLFileList> Harrowline::DropFileList()
{
    std::shared_ptr<HRLFileList> old;
    Guard lock(m_lock);
    old.swap(m_fileList);
    return old;
}

bool Harrowline::WithFileItemById(unsigned long id, const std::function<void(FileItem&)>& fn) const
{
    return WithItem(GetFileList(), true, id, fn);
}

bool Harrowline::WithFileItemByJob(unsigned long job,
                                   const std::function<void(FileItem&)>& fn) const
{
    return WithItem(GetFileList(), false, job, fn);
}

void Harrowline::SetSyncData(const SSyncData& data)
{
    Guard lock(m_lock);
    m_syncData = data;
}

void Harrowline::SetSyncSourcePath(const wxString& path)
{
    Guard lock(m_lock);
    m_syncData.sourcePath = path;
}

void Harrowline::SetSyncTargetPath(const wxString& path)
{
    Guard lock(m_lock);
    m_syncData.targetPath = path;
}
