/*
 * Keeps a transfer's items in the order they were added and finds them by id, job number or state
 * without walking the list. An added item reports key changes back through OnKeyChanged, which
 * moves it between the index maps while its order number stays the same. Removing a file or buffer
 * also steps an index through a cumulative byte table, so progress is read without adding sizes up
 * again. CalculateCummulative builds that table and needs the items and the total size in place
 * first. Further helpers turn server names into local path parts and collect the refused ones.
 */
#include "HRLFileList.h"

#include <algorithm>
#include <iterator>

#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/tokenzr.h>

#include "FolderWalk.h"
#include "FtpLog.h"
#include "FtpTextBytes.h"
#include "HRLFileListEntry.h"
#include "Harrowline.h"
#include "KorvoJson.h"

namespace
{
// Re-entrant because a setter called under the lock comes back through OnKeyChanged, which locks
// again on the same thread.
typedef std::lock_guard<std::recursive_mutex> Guard;

// Shared by all lists, so an id also tells apart items of different lists; atomic because UniqueId
// takes no lock.
std::atomic<unsigned long> g_nextId{0};
} // namespace

HRLFileList::HRLFileList(Harrowline* owner) : m_owner(owner) {}

HRLFileList::~HRLFileList()
{
    Release();
}

bool HRLFileList::FillList(const wxString& text, const wxString& subPath)
{
    (void)text;
    (void)subPath;
    return true;
}

unsigned long HRLFileList::UniqueId()
{
    return ++g_nextId;
}

// Takes over the item and ignores null. The byte total and the cumulative table are left as they
// are, so a caller that adds items has to bring both up to date.
void HRLFileList::AddFileItem(std::unique_ptr<FileItem> item)
{
    if (!item)
        return;
    Guard lock(m_lock);
    FileItem* added = item.get();
    m_items.push_back(std::move(item));
    // A std::list iterator stays valid while other items come and go, so it can be stored. The
    // order number is never reset, which keeps the index entries of two items apart even when
    // their keys are equal.
    const Slot slot{std::prev(m_items.end()), m_nextOrder++};
    m_slots.emplace(added, slot);
    IndexItem(added, slot);
    added->SetObserver(this);
    ++m_count;
}

void HRLFileList::IndexItem(FileItem* item, const Slot& slot)
{
    const FileItem::Key key = item->GetKey();
    m_byId[item->GetId()].emplace(slot.order, item);
    m_byJob[key.job].emplace(slot.order, item);
    m_byState[static_cast<unsigned long>(key.state)].emplace(slot.order, item);
    if (key.clean)
        ++m_cleanCount;
}

void HRLFileList::Unindex(Index* index, unsigned long key, uint64_t order)
{
    const auto found = index->find(key);
    if (found == index->end())
        return;
    found->second.erase(order);
    // An emptied key is dropped, or the index would keep an entry for each job number once used.
    if (found->second.empty())
        index->erase(found);
}

// The key must be the one the item was indexed under, or old entries stay behind and the clean
// count drifts. OnKeyChanged therefore passes the key from before the change, as the item already
// carries the new one.
void HRLFileList::UnindexItem(FileItem* item, const Slot& slot, const FileItem::Key& key)
{
    Unindex(&m_byId, item->GetId(), slot.order);
    Unindex(&m_byJob, key.job, slot.order);
    Unindex(&m_byState, static_cast<unsigned long>(key.state), slot.order);
    if (key.clean)
        --m_cleanCount;
}

void HRLFileList::OnKeyChanged(FileItem& item, const FileItem::Key& before)
{
    Guard lock(m_lock);
    const auto found = m_slots.find(&item);
    if (found == m_slots.end())
        return;
    UnindexItem(&item, found->second, before);
    IndexItem(&item, found->second);
}

// The lowest order number comes first, so of several items with one key the earliest added wins.
// The pointer leads into m_slots and is valid until that item's slot is erased.
HRLFileList::Items::iterator* HRLFileList::FirstOf(const Index& index, unsigned long key)
{
    const auto found = index.find(key);
    if (found == index.end() || found->second.empty())
        return nullptr;
    const auto slot = m_slots.find(found->second.begin()->second);
    return slot == m_slots.end() ? nullptr : &slot->second.where;
}

std::vector<FileItem*> HRLFileList::ItemsOf(const Index& index, unsigned long key)
{
    std::vector<FileItem*> items;
    const auto found = index.find(key);
    if (found == index.end())
        return items;
    items.reserve(found->second.size());
    for (const auto& entry : found->second)
        items.push_back(entry.second);
    return items;
}

bool HRLFileList::FindFileItemById(unsigned long id, Items::iterator* where)
{
    Items::iterator* first = FirstOf(m_byId, id);
    if (first != nullptr && where != nullptr)
        *where = *first;
    return first != nullptr;
}

bool HRLFileList::FindFileItemByJob(unsigned long job, Items::iterator* where)
{
    Items::iterator* first = FirstOf(m_byJob, job);
    if (first != nullptr && where != nullptr)
        *where = *first;
    return first != nullptr;
}

FileItem* HRLFileList::GetFileItemRefById(unsigned long id)
{
    Items::iterator where;
    return FindFileItemById(id, &where) ? where->get() : nullptr;
}

FileItem* HRLFileList::GetFileItemRefByJob(unsigned long job)
{
    Items::iterator where;
    return FindFileItemByJob(job, &where) ? where->get() : nullptr;
}

bool HRLFileList::EraseItem(Items::iterator where)
{
    FileItem* item = where->get();
    // Every entry of the cumulative table but the first is a file or a
    // buffer: either one's removal moves the index.
    if (item->IsOfType(FT_FILE) || item->IsOfType(FT_BUFFER))
    {
        std::lock_guard<std::mutex> table(m_cumulativeLock);
        --m_cumulativeIndex;
    }
    // The index entries and the slot go before m_items.erase, which destroys the item they point
    // to.
    const auto slot = m_slots.find(item);
    if (slot != m_slots.end())
    {
        UnindexItem(item, slot->second, item->GetKey());
        m_slots.erase(slot);
    }
    item->SetObserver(nullptr);
    m_items.erase(where);
    --m_count;
    return true;
}

bool HRLFileList::RemoveFileItemById(unsigned long id)
{
    Guard lock(m_lock);
    Items::iterator where;
    return FindFileItemById(id, &where) && EraseItem(where);
}

bool HRLFileList::RemoveFileItemByJob(unsigned long job)
{
    Guard lock(m_lock);
    Items::iterator where;
    return FindFileItemByJob(job, &where) && EraseItem(where);
}

void HRLFileList::SetErrorById(unsigned long id, int error)
{
    Guard lock(m_lock);
    if (FileItem* item = GetFileItemRefById(id))
        item->SetError(error);
}

void HRLFileList::SetReasonById(unsigned long id, int code, int severity, const wxString& text)
{
    Guard lock(m_lock);
    if (FileItem* item = GetFileItemRefById(id))
        item->SetReason(code, severity, text);
}

// Reaches only the first item of the job, while UpdateStateAndError changes all of them.
void HRLFileList::SetReasonByJob(unsigned long job, int code, int severity, const wxString& text)
{
    Guard lock(m_lock);
    if (FileItem* item = GetFileItemRefByJob(job))
        item->SetReason(code, severity, text);
}

void HRLFileList::SetOriginalJobNumbers(unsigned long job)
{
    Guard lock(m_lock);
    // The original job number is not part of the key, so no index moves and the list can be walked
    // directly.
    for (auto& item : m_items)
        item->SetOriginalJobNum(job);
}

void HRLFileList::UpdateStateAndError(unsigned long job, EFileItemState state, int error)
{
    Guard lock(m_lock);
    for (FileItem* item : ItemsOf(m_byJob, job))
        item->SetState(state, error);
}

void HRLFileList::UpdateJobNumbers(EFileItemState fromState, unsigned long job,
                                   EFileItemState toState)
{
    Guard lock(m_lock);
    for (FileItem* item : ItemsOf(m_byState, static_cast<unsigned long>(fromState)))
    {
        item->SetJobNum(job);
        // FIS_NEW as the target means the state is left alone; the items then stay findable under
        // fromState.
        if (toState != FIS_NEW)
            item->SetState(toState, 0);
    }
}

size_t HRLFileList::GetCount(bool clean)
{
    if (!clean)
        return m_count.load();
    Guard lock(m_lock);
    return m_cleanCount;
}

// Sizes 10, 20 and 30 in list order with a total of 60 give the table 60, 30, 10, 0. The index
// starts at the last entry, so the count reads 0, then 10, 30 and 60 as the three items are
// removed. Walking from the back makes each step of the index add the size of the next item from
// the front.
void HRLFileList::CalculateCummulative()
{
    std::vector<int64_t> table;
    table.push_back(GetTotalSize());
    {
        Guard lock(m_lock);
        for (auto it = m_items.rbegin(); it != m_items.rend(); ++it)
        {
            if ((*it)->IsOfType(FT_FILE) || (*it)->IsOfType(FT_BUFFER))
                // A file that cannot be measured counted 0 in the total too.
                table.push_back(table.back() - std::max<int64_t>((*it)->GetSize(), 0));
        }
    }
    // The table is built aside and swapped in with its index under one lock, so a reader never
    // pairs a new table with an old index.
    std::lock_guard<std::mutex> guard(m_cumulativeLock);
    m_cumulative.swap(table);
    m_cumulativeIndex = static_cast<long>(m_cumulative.size()) - 1;
}

int64_t HRLFileList::GetCumulativeUploadedCount() const
{
    std::lock_guard<std::mutex> guard(m_cumulativeLock);
    // Gives 0 before the first calculation, and also when more items were removed than the table
    // has steps for.
    if (m_cumulative.empty() || m_cumulativeIndex < 0
        || static_cast<size_t>(m_cumulativeIndex) >= m_cumulative.size())
        return 0;
    return m_cumulative[static_cast<size_t>(m_cumulativeIndex)];
}

wxString HRLFileList::GetReasonDescr(unsigned long id)
{
    Guard lock(m_lock);
    const FileItem* item = GetFileItemRefById(id);
    if (item == nullptr)
        return wxString();
    int severity = 0;
    wxString text;
    if (item->GetReason(severity, text) == 0)
        return wxString();
    wxString line = severity == 1 ? wxGetTranslation(wxS("Warning")) : wxGetTranslation(wxS("Error"));
    line << wxS(" \"") << item->GetFullName() << wxS("\": ") << text;
    return line;
}

void HRLFileList::Release()
{
    // Declared outside the locked block so that the items are destroyed after the lock is
    // released.
    Items gone;
    {
        Guard lock(m_lock);
        gone.swap(m_items);
        for (const auto& item : gone)
            item->SetObserver(nullptr);
        m_slots.clear();
        m_byId.clear();
        m_byJob.clear();
        m_byState.clear();
        m_cleanCount = 0;
        m_count = 0;
    }
}

std::vector<wxString> HRLFileList::TakeRefusedNames()
{
    Guard lock(m_lock);
    std::vector<wxString> names;
    names.swap(m_refused);
    return names;
}

wxString HRLFileList::RefusedNameText(const wxString& name)
{
    return wxString::Format(
        wxGetTranslation(wxS("The server name \"%s\" cannot be used as a local path; the entry was skipped.")),
        HRLFileListEntry::Shown(name));
}

void HRLFileList::NoteRefusedName(const wxString& name)
{
    Guard lock(m_lock);
    m_refused.push_back(name);
}

wxString HRLFileList::FirstNotUtf8()
{
    Guard lock(m_lock);
    return m_notUtf8.empty() ? wxString() : m_notUtf8.front();
}

void HRLFileList::NoteNotUtf8(const std::vector<wxString>& paths)
{
    Guard lock(m_lock);
    m_notUtf8.insert(m_notUtf8.end(), paths.begin(), paths.end());
}

wxString HRLFileList::ArchiveExtension() const
{
    if (m_owner == nullptr)
        return wxString();
    wxString extension = m_owner->GetSyncData().archiveExtension.Lower();
    extension.Trim(true).Trim(false);
    return extension;
}

// An empty extension switches the flagging off, so files without an extension are not marked as
// archives.
void HRLFileList::ApplyArchiveFlag(FileItem& item, const wxString& archiveExtension)
{
    if (!archiveExtension.empty() && item.GetExt(true) == archiveExtension)
        item.SetFlags(FileItem::FLAG_ARCHIVE, false);
}

wxString HRLFileList::JoinedPath(const wxString& folder, const wxString& name)
{
    if (folder.empty())
        return name;
    if (folder.EndsWith(wxS("/")) || name.StartsWith(wxS("/")))
        return folder + name;
    return folder + wxS("/") + name;
}

// With subPath "a/b" and name "./c//d.txt" the parts are a, b, c and d.txt. On failure parts comes
// back empty.
bool HRLFileList::LocalParts(const wxString& root, const wxString& subPath, const wxString& name,
                             wxArrayString* parts)
{
    parts->clear();
    bool usable = !name.empty() && !name.StartsWith(wxS("/"));
    for (const wxString* text : {&subPath, &name})
    {
        wxStringTokenizer tokens(*text, wxS("/"), wxTOKEN_STRTOK);
        while (usable && tokens.HasMoreTokens())
        {
            const wxString part = tokens.GetNextToken();
            if (part == wxS("."))
                continue;
            usable = FolderWalk::IsWalkableName(part, root);
            parts->Add(part);
        }
    }
    if (usable && parts->empty())
        usable = false;
    // Checks on single names cannot see a link on disk, so the joined path is also tested against
    // root when root exists.
    if (usable && wxFileName::DirExists(root))
    {
        wxString path = root;
        for (const wxString& part : *parts)
            path = JoinedPath(path, part);
        usable = FolderWalk::IsInsideFolder(path, root);
    }
    if (!usable)
    {
        NoteRefusedName(subPath.empty() ? name : JoinedPath(subPath, name));
        parts->clear();
    }
    return usable;
}

// The type is decided before the name, so an entry of another type is logged but does not enter
// the refused names.
bool HRLFileList::PlaceEntry(const Json::Value& entry, const wxString& root, const wxString& subPath,
                             bool allowBuffer, EFileType* type, wxArrayString* parts)
{
    const wxString name = TextOfUtf8(KorvoJson::GetText(entry, "name"));
    if (!HRLFileListEntry::TypeOf(entry, allowBuffer, type))
    {
        FTP_LOG(TS_WARNING, wxS("Skipped the list entry \"%s\": its type is neither a file nor a folder."),
                HRLFileListEntry::Shown(name));
        return false;
    }
    return LocalParts(root, subPath, name, parts);
}
