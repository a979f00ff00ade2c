/*
 * Works through one page of a folder download. DoIt makes the target folder, adds the page's
 * entries to the client's transfer list, then handles each entry that has no job yet: a file is
 * skipped if its local copy matches or else fetched, a folder is made locally and dropped from the
 * list. NextPage then asks for the following page or ends the folder. Items can vanish at each
 * step, so ids rather than pointers are carried along, and the client's list is compared with the
 * one held here to notice a stop.
 */
#include "HRLRespHandler_FolderDownload.h"

#include <ctime>
#include <vector>

#include <wx/filename.h>
#include <wx/tokenzr.h>

#include "FileItem.h"
#include "FtpLog.h"
#include "FtpTextBytes.h"
#include "HRLFileList.h"
#include "HRLFileListAccessor.h"
#include "HRLMsgFactory.h"
#include "Harrowline.h"
#include "JsonHelper.h"
#include "KorvoJson.h"

namespace
{
// Appends each "/"-separated folder of relative and makes it when missing.
bool MakeFolders(wxFileName& folder, const wxString& relative)
{
    // wxTOKEN_STRTOK skips empty parts: "/a//b/" yields "a" and "b", and an empty path makes
    // nothing. On failure folder is left at the level that could not be made, which the callers
    // put in their error text.
    wxStringTokenizer parts(relative, wxS("/"), wxTOKEN_STRTOK);
    while (parts.HasMoreTokens())
    {
        folder.AppendDir(parts.GetNextToken());
        if (!folder.DirExists() && !folder.Mkdir(0777))
            return false;
    }
    return true;
}

int PageMember(const Json::Value& pagination, const char* key)
{
    return KorvoJson::GetInt(pagination, key, 0);
}
}

bool HRLRespHandler_FolderDownload::ValidateMsg()
{
    return ValidateWith({"files"}, wxS("Missing \"files\" field."));
}

bool HRLRespHandler_FolderDownload::DoIt()
{
    if (!ValidateMsg())
        return false;
    const SSyncData sync = m_owner->GetSyncData();
    if (!MakeTargetFolder(sync))
        return false;
    std::shared_ptr<HRLFileList> list = m_owner->GetFileList();
    if (!list)
        return true;  // stopped meanwhile: nothing to add to
    // Held to the end, through the fetches and the next page.
    HRLFileListAccessor access(list);
    FileItem* folderItem = list->GetFileItemRefByJob(m_job);
    // The id is kept because the item itself may be removed while the page is worked through; 0
    // means no item carries this job.
    const unsigned long folderId = folderItem != nullptr ? folderItem->GetId() : 0;
    const wxString relative = RelativeFolder(folderItem, sync);

    list->FillList(TextOfUtf8(JsonHelper::WriteJsonToString(m_reply)), relative);
    m_owner->ReportRefusedNames(*list, m_job);
    const int64_t total = list->GetTotalSize();
    const int count = static_cast<int>(list->GetCount(false));
    m_owner->EditProgress(
        [total, count](SProgressData& progress)
        {
            progress.bytesTotal = total;
            // Both counters start from the same count of the whole list; filesLeft is lowered
            // later as files are settled.
            progress.fileCount = progress.filesLeft = count;
        });
    m_owner->CallOutputCB(HRL_RC_DOWNLOAD_DONE, 0);

    // Ids are collected before anything is handled, since TakeFile and TakeFolder remove items
    // from the list being walked. Entries that already have a job, such as the folder item
    // carrying this page, are left out.
    std::vector<unsigned long> pending;
    for (const auto& item : access.GetList())
    {
        if (!item->HasJobNum())
            pending.push_back(item->GetId());
    }
    // With nothing to handle, the folder would otherwise never be made locally.
    if (pending.empty() && !MakeEmptyFolder(sync, relative))
        return false;
    for (const unsigned long id : pending)
    {
        // A stop on the caller's side took the list away: nothing more is asked for.
        if (m_owner->GetFileList() != list)
            return true;
        FileItem* item = list->GetFileItemRefById(id);
        // An entry removed since the ids were collected is simply passed over.
        if (item == nullptr)
            continue;
        // Either may remove the item.
        const EFileType type = item->GetType();
        if (type == FT_FILE && !TakeFile(*list, *item, sync))
            return false;
        if (type == FT_FOLDER && !TakeFolder(*list, *item, sync))
            return false;
    }
    if (m_owner->GetFileList() != list)
        return true;
    // The folder item may have gone with a removal above: found again by id.
    return NextPage(*list, folderId != 0 ? list->GetFileItemRefById(folderId) : nullptr, sync);
}

bool HRLRespHandler_FolderDownload::MakeTargetFolder(const SSyncData& sync)
{
    // Mkdir without wxPATH_MKDIR_FULL makes only the last level, so the parent of the target must
    // exist already.
    if (wxFileName::DirExists(sync.targetPath) || wxFileName::Mkdir(sync.targetPath, 0777))
        return true;
    m_errorText = wxS("Failed to create the target folder on the local machine: ") + sync.targetPath;
    return false;
}

wxString HRLRespHandler_FolderDownload::RelativeFolder(const FileItem* folderItem,
                                                       const SSyncData& sync) const
{
    if (folderItem == nullptr)
        return wxString();
    // The depth of the source path is cut from the front of the item's folders: with source
    // "/srv/data" the depth is 2, and an item in srv, data, img, old gives "img/old". The source
    // folder itself gives an empty text, which means the target folder.
    const size_t depth = wxFileName::DirName(sync.sourcePath, wxPATH_UNIX).GetDirCount();
    const wxArrayString& dirs = folderItem->GetDirs();
    wxString relative;
    for (size_t i = depth; i < dirs.size(); ++i)
    {
        if (!relative.empty())
            relative << wxS('/');
        relative << dirs[i];
    }
    return relative;
}

bool HRLRespHandler_FolderDownload::MakeEmptyFolder(const SSyncData& sync,
                                                    const wxString& relative)
{
    wxFileName folder = wxFileName::DirName(sync.targetPath);
    if (!MakeFolders(folder, relative))
    {
        m_errorText = wxS("Failed to create a folder on the local machine: ") + folder.GetFullPath();
        return false;
    }
    // No file item exists to describe the folder, so the notice is put together by hand: the name
    // is empty, the path is the whole local folder with its closing separator, and the date is the
    // present time.
    Json::Value notice(Json::objectValue);
    notice["action"] = "add";
    notice["date"] = static_cast<Json::Int64>(std::time(nullptr));
    notice["folder"] = 1;
    notice["korvo_account"] = m_owner->GetSlugId();
    notice["name"] = "";
    notice["path"] = KorvoJson::Utf8Of(folder.GetPath(wxPATH_GET_VOLUME | wxPATH_GET_SEPARATOR));
    notice["size"] = 0;
    m_owner->CallOutputCB(HRL_RC_FEEDBACK, static_cast<unsigned long>(sync.taskId),
                          TextOfUtf8(JsonHelper::WriteJsonToString(notice)));
    return true;
}

bool HRLRespHandler_FolderDownload::TakeFile(HRLFileList& list, FileItem& item,
                                             const SSyncData& sync)
{
    // Id and size are copied out before the removal below, after which item must not be used.
    const unsigned long id = item.GetId();
    // The local copy is what may be up to date: the item names the remote file.
    const wxString local = Harrowline::DownloadLocalPath(item, sync.targetPath);
    // The cheap tests come first, so the local file is read for its MD5 only when there is a
    // server hash to compare. Without that hash the file is fetched even if a copy exists.
    if (!item.GetSvrHash().empty() && wxFileName::FileExists(local)
        && FileItem::CalculateMD5(local) == item.GetSvrHash())
    {
        FTP_LOG(TS_MESSAGE, wxS("File is up-to-date: %s."), local);
        const int64_t size = item.GetSize();
        if (!list.RemoveFileItemById(id))
        {
            m_errorText = wxString::Format(
                wxS("Could not locate file-item in file list with id \"%u\" for deletion."),
                static_cast<unsigned>(id));
            return false;
        }
        const int left = static_cast<int>(list.GetCount(true));
        m_owner->EditProgress(
            [left, size](SProgressData& progress)
            {
                progress.filesLeft = left;
                // A skipped file counts as transferred: skipping one of 400 bytes moves bytesDone
                // on by 400, so the sum can still reach bytesTotal.
                progress.bytesDone += size;
                progress.fileDone = progress.fileSize = 0;
                progress.currentName.clear();
            });
        m_owner->CallOutputCB(HRL_RC_DOWNLOAD_DONE, 0);
        return true;
    }
    wxString made;
    // A negative result is an error. Zero means no transfer is needed because an empty local file
    // was made, whose path comes back in made; the client is then told of it.
    const int result = m_owner->GetFile(id, &made);
    if (result == 0)
        m_owner->NotifyCreatedLocalEmptyFile(id, made);
    // A stop meanwhile is no failure of this page.
    if (result >= 0 || m_owner->GetFileList().get() != &list)
        return true;
    m_errorText = wxString::Format(wxS("Could not schedule download job: %d - %s"), result,
                                   Harrowline::GetErrorText(result));
    return false;
}

// Makes the folder locally and takes its entry off the list; no request is sent for it.
bool HRLRespHandler_FolderDownload::TakeFolder(HRLFileList& list, FileItem& item,
                                               const SSyncData& sync)
{
    const unsigned long id = item.GetId();
    wxFileName folder = wxFileName::DirName(sync.targetPath);
    // A relative path of one character, such as "/", counts as none.
    const wxString relative = item.GetRelPath().length() > 1 ? item.GetRelPath() : wxString();
    const wxArrayString& dirs = item.GetDirs();
    const wxString own = dirs.empty() ? wxString() : dirs.back();
    // The last folder name of the item is its own. With "/img/" and "old" the joined path is
    // "/img//old", and MakeFolders ignores the doubled slash.
    if (!MakeFolders(folder, relative + wxS("/") + own))
    {
        m_errorText = wxS("Failed to create a folder on the local machine: ") + folder.GetFullPath();
        return false;
    }
    if (!list.RemoveFileItemById(id))
    {
        m_errorText = wxString::Format(
            wxS("Could not locate folder-item in file list with id \"%u\" for deletion."),
            static_cast<unsigned>(id));
        return false;
    }
    return true;
}

bool HRLRespHandler_FolderDownload::NextPage(HRLFileList& list, FileItem* folderItem,
                                             const SSyncData& sync)
{
    // Every folder asked for has an item that carries its pages' jobs.
    if (folderItem == nullptr)
        return true;
    const Json::Value& pagination = KorvoJson::Member(m_reply, "pagination");
    const int page = PageMember(pagination, "page");
    // Page 2 of 3 goes on to ask for page 3; page 3 of 3 ends here. Without a pagination object
    // the page is also the last, and the folder's item leaves the list.
    if (!pagination.isObject() || PageMember(pagination, "total_pages") <= page)
    {
        list.RemoveFileItemById(folderItem->GetId());
        return true;
    }
    const wxString folder = folderItem->GetFullPath(wxPATH_UNIX);
    HRLMsgFactory* factory = m_owner->GetMsgFactory();
    long job = HRL_ERR_NO_FACTORY;
    if (factory != nullptr)
        job = m_owner->SendDownloadRequest(
            list, factory->MakeDownloadFolderMsg(sync.accountId, folder, sync.NeedHash(), page + 1),
            factory->GetDownloadFolderMsgId(), HRL_DISCONNECTED, sync.taskId, wxString(), CF_NONE,
            OF_NONE);
    // On failure the folder item stays in the list with its old job number.
    if (job < 0)
    {
        m_errorText = wxS("Failed to submit a job to get the next page of the folder download manifest.");
        return false;
    }
    // The item moves on to the new job. DoIt finds it by that number when the next page arrives
    // and derives the relative folder from it; without this the entries would be placed straight
    // under the target and no further page requested.
    folderItem->SetJobNum(static_cast<unsigned long>(job));
    return true;
}
