/*
 * Locks a list on construction and unlocks it on destruction; a null list is accepted and takes no
 * lock.
 */
#include "HRLFileListAccessor.h"

HRLFileListAccessor::HRLFileListAccessor(std::shared_ptr<HRLFileList> list)
    : m_keep(std::move(list)), m_list(m_keep.get())
{
    if (m_list != nullptr)
        m_list->Lock().lock();
}

HRLFileListAccessor::HRLFileListAccessor(HRLFileList* list) : m_list(list)
{
    if (m_list != nullptr)
        m_list->Lock().lock();
}

HRLFileListAccessor::~HRLFileListAccessor()
{
    // Runs before m_keep is destroyed, so the mutex still exists here.
    if (m_list != nullptr)
        m_list->Lock().unlock();
}

HRLFileList::Items& HRLFileListAccessor::GetList()
{
    return m_list->GetItems();
}
