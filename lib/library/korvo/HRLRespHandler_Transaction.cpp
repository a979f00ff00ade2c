/*
 * Works through the server's answer to a manifest page, entry by entry. Items the server wants are
 * submitted for upload, items it needs no more leave the file list, and items it objects to stay
 * there with their reason. The page is marked answered first and FillQueue is called last, so the
 * next page goes out after this one's items are settled. Objections are gathered into one output
 * callback instead of one per item.
 */
#include "HRLRespHandler_Transaction.h"

#include <ctime>

#include "FileItem.h"
#include "FtpTextBytes.h"
#include "HRLFileList.h"
#include "HRLFileListAccessor.h"
#include "Harrowline.h"
#include "JsonHelper.h"
#include "KorvoJson.h"

namespace
{
// The server refuses the whole transaction.
const int kTransactionRefused = 135;
// "upload_code" 0 with this reason: the item is a folder the server made.
const int kReasonFolderMade = 2;

// Accepts an integral number from 0 up and leaves *id untouched otherwise: 7 passes, while -1,
// 7.5, "7" and true do not. A failed read makes DoIt skip the entry.
bool ReadId(const Json::Value& entry, unsigned long* id)
{
    const Json::Value& value = KorvoJson::Member(entry, "id");
    if (!value.isIntegral() || value.isBool() || value.asLargestInt() < 0)
        return false;
    *id = static_cast<unsigned long>(value.asLargestUInt());
    return true;
}

// The feedback of a folder the server made without an upload.
std::string FolderFeedback(const std::shared_ptr<HRLFileList>& list, unsigned long id, int account,
                           bool* found)
{
    // The item belongs to the list, so its pointer is used only while this accessor lives.
    HRLFileListAccessor access(list);
    FileItem* item = list->GetFileItemRefById(id);
    *found = item != nullptr;
    if (item == nullptr)
        return std::string();
    wxString path = item->GetFullPath(wxPATH_UNIX);
    if (!path.StartsWith(wxS("/")))
        path.Prepend(wxS("/"));
    Json::Value object(Json::objectValue);
    object["action"] = "add";
    object["path"] = KorvoJson::Utf8Of(path);
    // The folder's own name is already the last part of "path".
    object["name"] = "";
    object["folder"] = 1;
    object["size"] = 0;
    object["date"] = static_cast<Json::Int64>(std::time(nullptr));
    object["korvo_account"] = account;
    return JsonHelper::WriteJsonToString(object);
}
}

bool HRLRespHandler_Transaction::DoIt()
{
    HRLListHold hold(m_list, m_owner->GetFileList());
    if (!HRLRespHandler::ValidateMsg())
    {
        // Returning here skips FillQueue, so no further page of a refused transaction is sent.
        if (HasErrorCode(kTransactionRefused))
            return false;
        // The page was refused: its items stay out, the first with the
        // server's reason; the next page still goes.
        if (m_list)
        {
            m_list->UpdateStateAndError(m_job, FIS_PAGE_ANSWERED, 1);
            HRLFileListAccessor access(m_list);
            FileItem* first = m_list->GetFileItemRefByJob(m_job);
            if (first != nullptr && !m_errors.empty())
                first->SetReason(m_errors.front().code, m_errors.front().severity,
                                 TextOfUtf8(m_errors.front().description));
        }
        const long page = m_owner->FillQueue(static_cast<int>(m_taskId));
        if (page < 0)
            m_errorText << wxS("\n") << Harrowline::GetErrorText(static_cast<int>(page));
        return true;
    }
    if (!m_list)
        return false;
    m_list->UpdateStateAndError(m_job, FIS_PAGE_ANSWERED, 0);

    HRL_RESULTCODE output = HRL_RC_PROGRESS;
    wxString report;
    const int account = m_owner->GetSyncData().accountId;
    const Json::Value& files = KorvoJson::Member(m_reply, "files");
    // Anything but an array counts as an empty one. The loop walks a temporary that lives until it
    // ends, so the entry references stay valid.
    for (const Json::Value& entry : files.isArray() ? files : Json::Value(Json::arrayValue))
    {
        unsigned long id = 0;
        if (!ReadId(entry, &id))
            continue;
        // An entry without a readable "upload_code" is treated as wanted, like code 1.
        int code = 1;
        const bool hasCode = KorvoJson::ReadInt(entry, "upload_code", &code);
        if (!hasCode || code != 0)
        {
            const std::string name = KorvoJson::GetText(entry, "upload_name");
            if (KorvoJson::Member(entry, "upload_name").isString())
                m_owner->WithFileItemById(id, [&](FileItem& item) { item.SetUploadedName(name); });
            if (!SubmitItemForUpload(id, KorvoJson::GetText(entry, "upload_url")))
                m_list->SetErrorById(id, -1);
            continue;
        }
        const int severity = KorvoJson::GetInt(entry, "reason_severity", 0);
        const int reason = KorvoJson::GetInt(entry, "reason_code", 0);
        if (severity == 0)
        {
            if (reason == kReasonFolderMade)
            {
                bool found = false;
                // Must come before the removal below: the path is looked up in the list by id.
                const std::string feedback = FolderFeedback(m_list, id, account, &found);
                if (found)
                    m_owner->CallOutputCB(HRL_RC_FEEDBACK, static_cast<unsigned long>(m_taskId),
                                          wxString::FromUTF8(feedback));
            }
            if (!RemoveItemFromListById(id))
                m_list->SetErrorById(id, -1);
            const int64_t done = m_list->GetCumulativeUploadedCount();
            m_owner->EditProgress(
                [done](SProgressData& progress)
                {
                    // The total is taken after the removal, and the per-file figures restart at
                    // zero because no file is under way for this item.
                    progress.bytesDone = done;
                    progress.fileDone = 0;
                    progress.fileSize = 0;
                });
            continue;
        }
        // An error, once seen, is kept: severities 1, 2, 1 give UNHANDLED, ERROR, ERROR.
        if (severity == 2)
            output = HRL_RC_ERROR;
        else if (output != HRL_RC_ERROR)
            output = HRL_RC_UNHANDLED;
        m_list->SetReasonById(id, reason, severity,
                              TextOfUtf8(KorvoJson::GetText(entry, "reason_description")));
        if (!report.empty())
            report << wxS("\n");
        report << m_list->GetReasonDescr(id);
    }
    if (output != HRL_RC_PROGRESS)
        m_owner->CallOutputCB(output, m_job, report);
    const long page = m_owner->FillQueue(static_cast<int>(m_taskId));
    if (page < 0)
        m_errorText = Harrowline::GetErrorText(static_cast<int>(page));
    return true;
}
