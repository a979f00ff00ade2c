#ifndef GF_KORVO_HRLFILELISTACCESSOR_H
#define GF_KORVO_HRLFILELISTACCESSOR_H

#include <memory>
#include <mutex>

#include "HRLFileList.h"

// Holds a list's lock for its lifetime, for iterating the items and for
// the lookups. Built from a shared_ptr it also keeps the list alive.
class HRLFileListAccessor
{
public:
    explicit HRLFileListAccessor(std::shared_ptr<HRLFileList> list);
    // For code that already holds a reference to the list.
    explicit HRLFileListAccessor(HRLFileList* list);
    ~HRLFileListAccessor();
    HRLFileListAccessor(const HRLFileListAccessor&) = delete;
    HRLFileListAccessor& operator=(const HRLFileListAccessor&) = delete;

    HRLFileList::Items& GetList();
    HRLFileList* GetFileList() const { return m_list; }

private:
    std::shared_ptr<HRLFileList> m_keep;
    HRLFileList* m_list;
};

#endif
