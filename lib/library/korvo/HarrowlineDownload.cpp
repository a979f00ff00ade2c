// The folder download: one remote file, or a JSON list of files and
// folders, fetched into a local target folder. Folder pages come back to
// HRLRespHandler_FolderDownload; file replies end in OnReady.
#include "Harrowline.h"

#include <ctime>

#include <wx/ffile.h>
#include <wx/filename.h>
#include <wx/tokenzr.h>

#include "FileItemDL.h"
#include "FtpLog.h"
#include "FtpTextBytes.h"
#include "HRLFileList.h"
#include "HRLFileListAccessor.h"
#include "HRLFileListForFile.h"
#include "HRLFileListForJson.h"
#include "HRLMsgFactory.h"
#include "JsonHelper.h"
#include "KorvoJson.h"

namespace
{
typedef std::lock_guard<std::recursive_mutex> Guard;

const int kSourceFolder = 1;
const int kSourceFile = 2;
const int kSourceJson = 5;
const int kSourceNextFolder = 6;

// The missing folders of a file's path, all levels.
bool MakeFolderOf(const wxString& path)
{
    const wxFileName name(path);
    return name.DirExists() || wxFileName::Mkdir(name.GetPath(), 0777, wxPATH_MKDIR_FULL);
}

// An empty file at path, its missing folders made first.
bool MakeEmptyFile(const wxString& path)
{
    wxFFile file;
    return MakeFolderOf(path) && file.Open(path, wxS("wb")) && file.Close();
}

// The job of a walked item whose request is still on its way: no folder
// page answered meanwhile takes the item as its own.
const unsigned long kClaimed = static_cast<unsigned long>(-1);

void SetItemJob(const std::shared_ptr<HRLFileList>& list, unsigned long id, unsigned long job)
{
    HRLFileListAccessor access(list);
    if (FileItem* item = list->GetFileItemRefById(id))
        item->SetJobNum(job);
}

std::shared_ptr<HRLFileList> DownloadListOfKind(int kind, Harrowline* owner)
{
    switch (kind)
    {
    case kSourceFile:
        return std::make_shared<HRLFileListForFile>(owner);
    case kSourceFolder:
    case kSourceNextFolder:
    case kSourceJson:
        // A folder's pages are "files" lists like the caller's own.
        return std::make_shared<HRLFileListForJson>(owner);
    default:
        return nullptr;
    }
}
}

wxString Harrowline::DownloadLocalPath(const FileItem& item, const wxString& targetFolder)
{
    if (!item.IsOfType(FT_FILE))
        return wxString();
    wxFileName local = wxFileName::DirName(targetFolder);
    if (item.GetRelPath().length() > 1)
    {
        wxStringTokenizer folders(item.GetRelPath(), wxS("/"), wxTOKEN_STRTOK);
        while (folders.HasMoreTokens())
            local.AppendDir(folders.GetNextToken());
    }
    local.SetFullName(item.GetFullName());
    return local.GetFullPath();
}

void Harrowline::EndDownload()
{
    // The list goes outside the client's lock (DropFileList hands it over).
    std::shared_ptr<HRLFileList> list = DropFileList();
    CancelDownloadJobs();
    SetState(HRL_READY);
}

long Harrowline::SendDownloadRequest(const HRLFileList& list, const std::string& text,
                                     int requestId, HRL_CLIENT_STATE newState, long taskId,
                                     const wxString& localPath, ConfirmType confirm,
                                     FtpOptionFlags options,
                                     const std::function<void(unsigned long job)>& entered,
                                     const wxString& jobName)
{
    bool ended = false;
    const long job = SendRequest(
        text, requestId, newState, taskId, localPath, confirm, options,
        [&](long number)
        {
            {
                // The end of a download takes the list away before its
                // jobs: a job entered after that is no longer among them.
                Guard lock(m_lock);
                if (m_fileList.get() == &list)
                    m_downloadJobs.insert(static_cast<unsigned long>(number));
                else
                    ended = true;
            }
            if (!ended && entered)
                entered(static_cast<unsigned long>(number));
        },
        false, jobName);
    if (ended && job >= 0)
        CancelJobs({static_cast<unsigned long>(job)});
    return job;
}

void Harrowline::CancelDownloadJobs()
{
    std::list<unsigned long> jobs;
    {
        Guard lock(m_lock);
        // Only those not yet cleaned up: a finished job's number is free.
        for (const unsigned long job : m_downloadJobs)
        {
            if (m_sent.count(job) != 0)
                jobs.push_back(job);
        }
        m_downloadJobs.clear();
    }
    CancelJobs(jobs);
}

int Harrowline::GetFile(unsigned long itemId, wxString* localPath)
{
    if (GetState() != HRL_DOWNLOADING)
        return HRL_ERR_NO_MANIFEST_REPLY;
    std::shared_ptr<HRLFileList> list = GetFileList();
    if (!list)
        return HRL_ERR_NO_FILES;
    const SSyncData sync = GetSyncData();
    wxString remoteFolder;
    wxString name;
    wxString local;
    bool empty = false;
    bool binary = false;
    {
        // Not held while the job is queued: the engine may join a finished
        // worker meanwhile.
        HRLFileListAccessor access(list);
        const FileItem* item = list->GetFileItemRefById(itemId);
        if (item == nullptr)
            return HRL_ERR_NO_FILES;
        remoteFolder = item->GetPath(wxPATH_GET_VOLUME | wxPATH_GET_SEPARATOR, wxPATH_UNIX);
        name = item->GetFullName();
        local = DownloadLocalPath(*item, sync.targetPath);
        empty = item->IsOfType(FT_FILE) && item->GetSize() == 0;
        binary = (item->GetFlags() & FileItem::FLAG_BINARY) != 0;
    }
    if (!OperationIsAllowed(HRL_PERM_READ, sync.accountId, remoteFolder))
        return HRL_ERR_NOT_ALLOWED;
    if (empty)
    {
        if (MakeEmptyFile(local))
        {
            if (localPath != nullptr)
                *localPath = local;
            return 0;
        }
        // Asked of the server instead: the engine then reports why the file
        // cannot be written.
        FTP_LOG(TS_ERROR, wxS("Could not create the empty file \"%s\"."), local);
    }
    if (localPath != nullptr)
        *localPath = local;
    // The engine writes the file but makes no folders (a name of the
    // caller's list may hold some that no folder entry announced).
    if (!local.empty() && !MakeFolderOf(local))
        FTP_LOG(TS_ERROR, wxS("Could not create the folder of \"%s\"."), local);
    HRLMsgFactory* factory = GetMsgFactory();
    if (factory == nullptr)
        return HRL_ERR_NO_FACTORY;
    const std::string request =
        factory->MakeGetFileMsg(sync.accountId, KorvoJson::Utf8Of(remoteFolder + name));
    // The item takes its job before the reply can be handled (a quick reply
    // looks the item up by it), and the job its name before the engine owns it.
    return SendDownloadRequest(*list, request, factory->GetGetFileMsgId(), HRL_DISCONNECTED,
                               sync.taskId, local, sync.NeedHash() ? CF_NO_CHECK : CF_NONE,
                               binary ? OF_KEEP_BUFFER : OF_NONE,
                               [&list, itemId](unsigned long job) { SetItemJob(list, itemId, job); },
                               name);
}

void Harrowline::NotifyCreatedLocalEmptyFile(unsigned long itemId, const wxString& localPath)
{
    const wxFileName local(localPath);
    Json::Value notice(Json::objectValue);
    notice["action"] = "add";
    notice["date"] = static_cast<Json::Int64>(local.GetModificationTime().GetTicks());
    notice["korvo_account"] = GetSlugId();
    notice["name"] = KorvoJson::Utf8Of(local.GetFullName());
    notice["path"] = KorvoJson::Utf8Of(local.GetPath(wxPATH_GET_VOLUME));
    notice["size"] = 0;
    notice["status"] = "success";
    int left = 0;
    if (std::shared_ptr<HRLFileList> list = GetFileList())
    {
        list->RemoveFileItemById(itemId);
        left = static_cast<int>(list->GetCount(false));
    }
    EditProgress([left](SProgressData& progress) { progress.filesLeft = left; });
    CallOutputCB(HRL_RC_FEEDBACK, static_cast<unsigned long>(GetSyncData().taskId),
                 TextOfUtf8(JsonHelper::WriteJsonToString(notice)));
}

int Harrowline::StartSyncDownload()
{
    SSyncData sync = GetSyncData();
    wxString source = sync.sourcePath;
    const int account = GetSlugIdFromPath(sync.accountId, source);
    if (account == HRL_ERR_SUSPENDED)
        return HRL_ERR_SUSPENDED;
    if (account < 0)
        return HRL_ERR_NO_VALID_ACCOUNT;
    {
        Guard lock(m_lock);
        m_syncData.accountId = account;
        m_syncData.sourcePath = source;
        if (m_syncData.sourceKind == kSourceFolder || m_syncData.sourceKind == kSourceNextFolder)
        {
            // The folder asked for is the root its pages' names start from.
            if (!m_syncData.names.empty() && !source.EndsWith(wxS("/")))
                m_syncData.sourcePath << wxS('/');
            m_syncData.sourcePath << m_syncData.names;
            m_syncData.names.clear();
        }
        sync = m_syncData;
    }
    if (!OperationIsAllowed(HRL_PERM_READ, account, source))
        return HRL_ERR_NOT_ALLOWED;
    EditProgress([](SProgressData& progress)
                   { progress.bytesTotal = progress.fileCount = progress.filesLeft = 0; });
    std::shared_ptr<HRLFileList> list = GetFileList();
    if (sync.sourceKind != kSourceNextFolder || !list)
    {
        list = DownloadListOfKind(sync.sourceKind, this);
        SetFileList(list);
    }
    switch (sync.sourceKind)
    {
    case kSourceFolder:
    case kSourceNextFolder:
        return StartFolderDownload(sync, list);
    case kSourceFile:
        return StartFileDownload(list);
    case kSourceJson:
        return StartListDownload(list);
    default:
        return -1;
    }
}

int Harrowline::StartFolderDownload(const SSyncData& sync,
                                    const std::shared_ptr<HRLFileList>& list)
{
    HRLMsgFactory* factory = GetMsgFactory();
    if (factory == nullptr)
        return HRL_ERR_NO_FACTORY;
    // The folder itself is an item, as the folders of a JSON list are: it
    // carries each page's job until the last page, so the download waits
    // for it; its pages are placed at the target's root.
    const wxFileName folder = wxFileName::DirName(sync.sourcePath, wxPATH_UNIX);
    std::unique_ptr<FileItem> item(new FileItemDL(HRLFileList::UniqueId(), folder, FT_FOLDER, ""));
    const unsigned long id = item->GetId();
    list->AddFileItem(std::move(item));
    const long job = SendDownloadRequest(
        *list,
        factory->MakeDownloadFolderMsg(sync.accountId, folder.GetFullPath(wxPATH_UNIX),
                                       sync.NeedHash(), -1),
        factory->GetDownloadFolderMsgId(), HRL_DOWNLOADING, sync.taskId, wxString(), CF_NONE,
        OF_NONE, [&list, id](unsigned long number) { SetItemJob(list, id, number); });
    if (job < 0)
        list->RemoveFileItemById(id);
    return static_cast<int>(job);
}

int Harrowline::StartFileDownload(const std::shared_ptr<HRLFileList>& list)
{
    EditProgress(
        [](SProgressData& progress)
        {
            progress.fileDone = progress.bytesDone = 0;
            progress.fileCount = progress.filesLeft = 1;
        });
    list->FillList(wxString(), wxString());
    SetState(HRL_DOWNLOADING);
    unsigned long first = 0;
    bool found = false;
    {
        HRLFileListAccessor access(list);
        for (const auto& item : access.GetList())
        {
            if (!item->HasJobNum())
            {
                first = item->GetId();
                found = true;
                break;
            }
        }
    }
    return found ? GetFile(first, nullptr) : -1;
}

int Harrowline::StartListDownload(const std::shared_ptr<HRLFileList>& list)
{
    list->FillList(wxString(), wxString());
    ReportRefusedNames(*list, 0);
    const int count = static_cast<int>(list->GetCount(false));
    EditProgress(
        [count](SProgressData& progress)
        {
            progress.fileDone = progress.bytesDone = 0;
            progress.fileCount = count;
        });
    SetState(HRL_DOWNLOADING);
    const SSyncData sync = GetSyncData();
    HRLMsgFactory* factory = GetMsgFactory();
    // The walk's items are claimed first, so that a folder page answered
    // meanwhile does not fetch them too; the list is not held while jobs are
    // queued (the engine may join a finished worker meanwhile).
    std::vector<unsigned long> pending;
    {
        HRLFileListAccessor access(list);
        for (const auto& item : access.GetList())
        {
            if (!item->HasJobNum())
            {
                pending.push_back(item->GetId());
                item->SetJobNum(kClaimed);
            }
        }
    }
    int result = -1;
    size_t walked = 0;
    for (; walked < pending.size(); ++walked)
    {
        const unsigned long id = pending[walked];
        EFileType type = FT_FILE;
        wxString folder;
        {
            HRLFileListAccessor access(list);
            const FileItem* item = list->GetFileItemRefById(id);
            if (item == nullptr)
                continue;
            type = item->GetType();
            folder = item->GetFullPath(wxPATH_UNIX);
        }
        if (type == FT_FOLDER)
        {
            result = factory == nullptr
                         ? HRL_ERR_NO_FACTORY
                         : static_cast<int>(SendDownloadRequest(
                               *list,
                               factory->MakeDownloadFolderMsg(sync.accountId, folder,
                                                              sync.NeedHash(), -1),
                               factory->GetDownloadFolderMsgId(), HRL_DISCONNECTED, sync.taskId,
                               wxString(), CF_NONE, OF_NONE,
                               [&list, id](unsigned long job) { SetItemJob(list, id, job); }));
        }
        else if (type == FT_FILE || type == FT_BUFFER)
        {
            wxString local;
            result = GetFile(id, &local);
            if (result == 0)
            {
                NotifyCreatedLocalEmptyFile(id, local);
                result = 1;
            }
        }
        else
        {
            SetItemJob(list, id, 0);
        }
        if (result < 0)
            break;
    }
    // What a failure left unsent is free again.
    HRLFileListAccessor access(list);
    for (size_t i = walked; i < pending.size(); ++i)
    {
        FileItem* item = list->GetFileItemRefById(pending[i]);
        if (item != nullptr && item->Equals(kClaimed))
            item->SetJobNum(0);
    }
    return result;
}

void Harrowline::ReportRefusedNames(HRLFileList& list, unsigned long job)
{
    for (const wxString& name : list.TakeRefusedNames())
        CallOutputCB(HRL_RC_UNHANDLED, job, HRLFileList::RefusedNameText(name));
}
