#ifndef GF_KORVO_HRLFILELIST_H
#define GF_KORVO_HRLFILELIST_H

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <map>
#include <mutex>
#include <unordered_map>
#include <vector>

#include <json/value.h>
#include <wx/arrstr.h>
#include <wx/string.h>

#include "FileItem.h"

class Harrowline;

// The items of one transfer (an upload transaction or a download) with
// their byte totals. The client and the reply handlers share the list
// through shared_ptr: a handler keeps it alive to the end of its reply, so
// a stop on the main thread only lets go of the client's reference and
// never waits on the lock.
//
// Lock order: the list's lock before the client's, never the other way.
// Adding, removing, the setters, GetReasonDescr, GetCount(true) and the
// fills take the (re-entrant) lock; the lookups do not and are used under
// an HRLFileListAccessor. GetCount(false), GetTotalSize and
// GetCumulativeUploadedCount never wait on the lock.
class HRLFileList : private FileItem::Observer
{
public:
    typedef std::list<std::unique_ptr<FileItem>> Items;

    explicit HRLFileList(Harrowline* owner);
    virtual ~HRLFileList();
    HRLFileList(const HRLFileList&) = delete;
    HRLFileList& operator=(const HRLFileList&) = delete;

    // Fills the list from the owner's sync request; text and subPath are
    // read by the JSON kind only (a reply page and the sub-folder it
    // describes). The base list is filled by its caller through AddFileItem.
    virtual bool FillList(const wxString& text, const wxString& subPath);

    // Next item id of the process, from 1; never reused.
    static unsigned long UniqueId();

    void AddFileItem(std::unique_ptr<FileItem> item);

    // Under an HRLFileListAccessor.
    bool FindFileItemById(unsigned long id, Items::iterator* where);
    bool FindFileItemByJob(unsigned long job, Items::iterator* where);
    FileItem* GetFileItemRefById(unsigned long id);
    FileItem* GetFileItemRefByJob(unsigned long job);

    bool RemoveFileItemById(unsigned long id);
    bool RemoveFileItemByJob(unsigned long job);
    void SetErrorById(unsigned long id, int error);
    void SetReasonById(unsigned long id, int code, int severity, const wxString& text);
    void SetReasonByJob(unsigned long job, int code, int severity, const wxString& text);
    void SetOriginalJobNumbers(unsigned long job);
    void UpdateStateAndError(unsigned long job, EFileItemState state, int error);
    void UpdateJobNumbers(EFileItemState fromState, unsigned long job, EFileItemState toState);

    // clean: only items without an error and without any server reason.
    size_t GetCount(bool clean);
    int64_t GetTotalSize() const { return m_totalSize.load(); }
    void CalculateCummulative();
    // Bytes of the file and buffer items removed so far.
    int64_t GetCumulativeUploadedCount() const;

    // "Warning"/"Error" "name": text for an item with a reason, else "".
    wxString GetReasonDescr(unsigned long id);
    void Release();

    // Names from a server (or a JSON list) that were refused as local paths
    // since the last call, for the client to report; each line names one.
    std::vector<wxString> TakeRefusedNames();
    // The report line for one refused name.
    static wxString RefusedNameText(const wxString& name);

    // The first local entry a walk left out because its name is not UTF-8
    // (shown as ISO-8859-1), "" when none was.
    wxString FirstNotUtf8();

protected:
    friend class HRLFileListAccessor;

    Harrowline* GetOwner() const { return m_owner; }
    std::recursive_mutex& Lock() { return m_lock; }
    Items& GetItems() { return m_items; }
    void SetTotalSize(int64_t size) { m_totalSize.store(size); }
    void AddToTotalSize(int64_t size) { m_totalSize.fetch_add(size); }
    void NoteRefusedName(const wxString& name);
    void NoteNotUtf8(const std::vector<wxString>& paths);
    // The lower-cased, trimmed archive extension of the owner's request;
    // an item whose extension equals it gets the archive flag.
    wxString ArchiveExtension() const;
    static void ApplyArchiveFlag(FileItem& item, const wxString& archiveExtension);
    // The parts of a server name below a local root: those of subPath,
    // then those of name, "." and empty parts skipped. False, with the name
    // noted as refused, for an absolute or empty name, a part that cannot
    // be a file name ("..", NUL, control characters), or a path that leads
    // out of root (through a link).
    bool LocalParts(const wxString& root, const wxString& subPath, const wxString& name,
                    wxArrayString* parts);
    // The item type and local parts of a "files" entry below root and
    // subPath; false for an entry to leave out: one that is neither a file
    // (nor a buffer, when allowed) nor a folder, as nothing would transfer
    // it, or one whose name LocalParts refuses.
    bool PlaceEntry(const Json::Value& entry, const wxString& root, const wxString& subPath,
                    bool allowBuffer, EFileType* type, wxArrayString* parts);
    // folder + "/" + name, with one separator between them.
    static wxString JoinedPath(const wxString& folder, const wxString& name);

private:
    // The items of one key value in list order (the order they were added).
    typedef std::map<uint64_t, FileItem*> Ordered;
    typedef std::unordered_map<unsigned long, Ordered> Index;
    // Where a listed item stands: its place in the list and its order.
    struct Slot
    {
        Items::iterator where;
        uint64_t order;
    };

    // Always true, for the removals' one-line form.
    bool EraseItem(Items::iterator where);
    void OnKeyChanged(FileItem& item, const FileItem::Key& before) override;
    void IndexItem(FileItem* item, const Slot& slot);
    void UnindexItem(FileItem* item, const Slot& slot, const FileItem::Key& key);
    static void Unindex(Index* index, unsigned long key, uint64_t order);
    // The items of the key in list order, copied: changing them may move
    // them in the index.
    static std::vector<FileItem*> ItemsOf(const Index& index, unsigned long key);
    Items::iterator* FirstOf(const Index& index, unsigned long key);

    std::recursive_mutex m_lock;
    Harrowline* m_owner;
    std::atomic<int64_t> m_totalSize{0};
    std::atomic<size_t> m_count{0};
    Items m_items;
    // Replies look their item up by id or job and ask for the clean count:
    // indexes keep that independent of the list's length.
    std::unordered_map<const FileItem*, Slot> m_slots;
    Index m_byId;
    Index m_byJob;
    Index m_byState;
    size_t m_cleanCount = 0;
    uint64_t m_nextOrder = 0;
    // The cumulative table has its own small lock, never held while
    // anything else is called.
    mutable std::mutex m_cumulativeLock;
    std::vector<int64_t> m_cumulative;
    long m_cumulativeIndex = 0;
    std::vector<wxString> m_refused;
    std::vector<wxString> m_notUtf8;
};

#endif
