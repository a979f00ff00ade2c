/*
 * Fetches the list of sites or one folder through the manager's Korvo client and turns the JSON
 * reply into file info entries. DoRequest connects first if the client is not logged in as this
 * server's user; the HRL_CONNECTED report then makes HandleCompletedJobMsg start the real listing,
 * whose reply passes through the same method again and is parsed. When the client reports no valid
 * account for the site, the account listing is asked for instead. Requests go to the client only
 * after the scoped locks on the manager's mutex are released.
 */
#include "CommTaskerDat_RDIR_KORVO.h"

#include <cstdint>
#include <mutex>

#include <json/value.h>

#include "CommTasker.h"
#include "CommTaskerText.h"
#include "HRLJsonParser.h"
#include "Harrowline.h"
#include "KorvoJson.h"
#include "ServerInfo.h"

namespace
{
// The message_id values that tell the two reply layouts apart: the first carries "korvo_accounts",
// the second "files".
const int kAccountReply = 100101;
const int kListingReply = 600100;

wxString Utf8(const std::string& text)
{
    return wxString::FromUTF8(text.data(), text.size());
}

// The client keeps its credentials trimmed.
wxString Trimmed(wxString text)
{
    text.Trim(true);
    text.Trim(false);
    return text;
}

wxString NoSuchPathText()
{
    return CT_TR("The requested path doesn't exist on the server.");
}

// A number of the reply in 64 bits: a negative one gives 0, any other type
// counts as absent (0).
uint64_t ReadCount(const Json::Value& object, const char* key)
{
    const Json::Value& value = KorvoJson::Member(object, key);
    if (value.isUInt64())
        return value.asUInt64();
    return 0;
}

// The reply counts seconds and wxDateTime takes milliseconds, so 1500 becomes 1500000. A missing,
// negative or non-integral value gives 0, which is the start of 1970 and not an invalid date.
wxDateTime ReadTime(const Json::Value& object, const char* key)
{
    const Json::Value& value = KorvoJson::Member(object, key);
    const int64_t seconds = value.isInt64() && value.asInt64() > 0 ? value.asInt64() : 0;
    return wxDateTime(wxLongLong(seconds) * 1000);
}

// The quota sits where a file has its size, and the site's id goes where FileEntry passes the slug
// id.
FtpFileInfo SiteEntry(const Json::Value& site)
{
    FtpFileInfo entry;
    entry.Init(Utf8(KorvoJson::GetText(site, "slug")), wxULongLongNative(ReadCount(site, "quota")),
               ReadTime(site, "created_on"), false, false, KorvoJson::GetInt(site, "id", 0), true);
    return entry;
}

FtpFileInfo FileEntry(const Json::Value& file, int slugId)
{
    FtpFileInfo entry;
    entry.Init(Utf8(KorvoJson::GetText(file, "name")), wxULongLongNative(ReadCount(file, "size")),
               ReadTime(file, "mtime"), false, false, slugId, false);
    wxString perms = CommTasker::PermHex2Str(Utf8(KorvoJson::GetText(file, "permissions")));
    // The type decides the folder mark, so it overwrites the first character of the converted
    // permissions; that string must not be empty.
    if (KorvoJson::IsText(file, "type", "dir"))
        perms[0] = 'd';
    entry.SetPerms(perms);
    return entry;
}
}

CommTaskerDat_RDIR_KORVO::CommTaskerDat_RDIR_KORVO(wxEvtHandler* handler, void* userParm)
    : CommTaskerDat_KORVO(TT_RDIR, handler, userParm)
{
}

bool CommTaskerDat_RDIR_KORVO::IsOk()
{
    return CommTaskerDat::IsOk();
}

bool CommTaskerDat_RDIR_KORVO::DoRequest(CommTasker* manager, ServerInfo* server,
                                         const wxString&)
{
    if (!manager || !server)
        return false;
    {
        // Done before the first request, because FallBackToAccount and the later steps reach the
        // mutex through m_owner.
        std::lock_guard<std::recursive_mutex> lock(manager->Mutex());
        SetOwner(manager);
    }
    Harrowline* client = manager->GetKorvoEngine(server->GetServerId());
    if (!client)
        return false;
    const wxString user = Utf8(server->GetServerUser());
    const wxString password = Utf8(server->GetServerPass());
    // Asks the client afresh on each call. Both sides must be trimmed: a stored user "web " would
    // otherwise never equal the client's "web", and each listing would log in again.
    const auto mustConnect = [&]
    {
        return !client->IsConnected() || client->GetUserid() != Trimmed(user)
               || client->GetPassword() != Trimmed(password);
    };
    bool connect = mustConnect();
    wxString path;
    int selector = -1;
    {
        std::lock_guard<std::recursive_mutex> lock(manager->Mutex());
        path = GetRemotePath();
        selector = GetServerSelector();
    }
    int result = 0;
    if (connect)
        result = client->Connect(Utf8(server->GetUrl()), user, password, wxS("basic"), GetId());
    // The late answer to a login whose task was cancelled can connect the
    // client between the look and the call, which then refuses as busy:
    // connected as this task needs, it goes on as connected.
    if (connect && result == HRL_ERR_BUSY && !mustConnect())
        connect = false;
    // Skipped while a login is under way; the listing then follows from HandleCompletedJobMsg.
    // Selector -1 with "/" or an empty path asks for the sites, while -1 with "/blog" or selector
    // 7 with "/" asks for a folder.
    if (!connect)
        result = selector < 0 && path.length() <= 1 ? client->GetAccountInfo(GetId())
                                                    : client->GetDirListing(selector, path, GetId());
    // The account listing is tried once; if it is refused too, its code falls through to the
    // failure below.
    if (result == HRL_ERR_NO_VALID_ACCOUNT)
    {
        FallBackToAccount(true);
        result = client->GetAccountInfo(GetId());
    }
    if (result >= 0)
        return true;
    std::lock_guard<std::recursive_mutex> lock(manager->Mutex());
    SetResultCode(-4);
    SetFailMessage(client->DescribeError(result), COMMTAS_WARNING);
    return false;
}

void CommTaskerDat_RDIR_KORVO::FallBackToAccount(bool always)
{
    std::lock_guard<std::recursive_mutex> lock(m_owner->Mutex());
    // With always false, a task already at "/" keeps its selector and gets no notice.
    if (!always && GetRemotePath() == wxS("/"))
        return;
    SetRemote(wxS("/"), wxString());
    SetFailMessage(NoSuchPathText(), COMMTAS_NOTICE);
}

bool CommTaskerDat_RDIR_KORVO::HandleCompletedJobMsg()
{
    // With an empty path no second request is made: the text that came with the report is parsed
    // below as the reply.
    if (GetReplyState() == HRL_CONNECTED && !GetRemotePath().empty())
    {
        // Connected: now the listing. The client may report back at once,
        // so the call waits until the manager let go of its mutex.
        RunUnlocked([this]() { ListAfterConnect(); });
        return true;
    }
    if (GetSevCode() == COMMTAS_ERROR || GetReplyState() < 0 || GetResultCode() == 4)
    {
        SetState(ST_ERROR);
        NotifyStatus(-1);
        return true;
    }
    PreHandleJobMsg();
    ClearFileInfoList();
    // The parse may set the result code to -2. The "dir" item goes out all the same, then with an
    // empty list.
    if (GetResultCode() == 0)
        ParseKorvoListing();
    std::unique_ptr<JobReadyInfo> item(new JobReadyInfo(GetId()));
    item->SetType("dir");
    item->SetJobNum(myJobNum());
    // Read after the parse, because a listing reply can name the site and so change the selector.
    item->entry.SetSlugId(GetServerSelector());
    item->SetPath(GetRemotePath());
    NotifyStatus(AppendReadyItem(std::move(item)));
    return true;
}

void CommTaskerDat_RDIR_KORVO::ListAfterConnect()
{
    Harrowline* client = KorvoClient();
    if (!client)
    {
        FailAfterConnect(HRL_ERR_NOT_CONNECTED);
        return;
    }
    wxString path;
    int selector = -1;
    {
        std::lock_guard<std::recursive_mutex> lock(m_owner->Mutex());
        path = GetRemotePath();
        selector = GetServerSelector();
    }
    // The task's site, as on a connected client; -1 takes it from the path.
    int result = client->GetDirListing(selector, path, GetId());
    if (result == HRL_ERR_NO_VALID_ACCOUNT)
    {
        FallBackToAccount(false);
        result = client->GetAccountInfo(GetId());
    }
    if (result < 0)
        FailAfterConnect(result);
}

void CommTaskerDat_RDIR_KORVO::FailAfterConnect(int code)
{
    // The static lookup works without a client, which the caller may not have. The lambda captures
    // only this text and gets the task as its argument, so it does not depend on this object when
    // it runs.
    const wxString text = Harrowline::GetErrorText(code);
    m_owner->Dispatch(GetId(),
                      [text](CommTaskerDat& task)
                      {
                          task.SetResultCode(-4);
                          task.SetFailMessage(text, COMMTAS_ERROR);
                          task.SetState(ST_ERROR);
                          task.NotifyStatus(-1);
                      });
}

void CommTaskerDat_RDIR_KORVO::ParseDirListing(ftpWorkerMsg*)
{
    ParseKorvoListing();
}

// False for empty text, a reply state of 0 or unreadable JSON. An unknown message_id is no error:
// it gives true and adds no entries.
bool CommTaskerDat_RDIR_KORVO::ParseKorvoListing()
{
    if (GetJobText().empty() || GetReplyState() == 0)
        return false;
    HRLJsonParser parser;
    if (!parser.Parse(GetJobText()) || !parser.GetRoot().isObject())
    {
        SetData(CT_TR("Korvo returned a messages that can not be processed."));
        SetResultCode(-2);
        return false;
    }
    const Json::Value& reply = parser.GetRoot();
    const int messageId = KorvoJson::GetInt(reply, "message_id", 0);
    if (messageId == kAccountReply)
    {
        const Json::Value& sites = KorvoJson::Member(reply, "korvo_accounts");
        if (sites.isArray())
        {
            for (const Json::Value& site : sites)
                GetFileInfoList().push_back(SiteEntry(site));
        }
    }
    else if (messageId == kListingReply)
    {
        // The site must be taken over before the entries are built, since each gets the current
        // selector. A task sent with -1 whose reply names account 42 gives its entries 42.
        int account = 0;
        if (KorvoJson::ReadInt(reply, "korvo_account", &account))
            SetServer(GetServerId(), account);
        const Json::Value& files = KorvoJson::Member(reply, "files");
        if (files.isArray())
        {
            for (const Json::Value& file : files)
            {
                const std::string name = KorvoJson::GetText(file, "name");
                if (name == "." || name == "..")
                    continue;
                GetFileInfoList().push_back(FileEntry(file, GetServerSelector()));
            }
        }
    }
    return true;
}
