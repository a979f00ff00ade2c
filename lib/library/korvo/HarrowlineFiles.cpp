// Remote file operations on an account: list, delete, move, make folder.
#include "Harrowline.h"

#include <functional>

#include "HRLMsgFactory.h"
#include "HRLRespHandler_DirListing.h"
#include "HRLRespHandler_FolderDownload.h"
#include "HRLRespHandler_GetFile.h"
#include "HRLRespHandler_RequestFeedback.h"
#include "KorvoJson.h"

namespace
{
// Called at most once, inside SendFileOperation and before it returns, so a lambda may capture the
// caller's locals by reference, as Move does with target and MkDir with mode.
typedef std::function<std::string(HRLMsgFactory&, int account, const std::string& path)> Builder;

// The steps every operation shares: connected, the account of the path
// (the caller's text stays as it is), the permission on the resolved path,
// then the request. listing: a suspended account has its own code.
int SendFileOperation(Harrowline& client, HRL_PERMISSION permission, bool listing, int accountId,
                      wxString path, long taskId, int requestId, const Builder& build)
{
    if (!client.IsConnected())
        return HRL_ERR_NOT_CONNECTED;
    // GetSlugIdFromPath edits the path it is given. path is a by-value copy, so the caller's
    // string is untouched, and everything below must use this edited form, not the original one.
    const int account = client.GetSlugIdFromPath(accountId, path);
    // Tested ahead of the general check, so a listing can tell its caller that the account is
    // suspended. Delete, Move and MkDir pass false and get no special case for it.
    if (listing && account == HRL_ERR_SUSPENDED)
        return HRL_ERR_SUSPENDED;
    if (account < 0)
        return HRL_ERR_NO_VALID_ACCOUNT;
    if (!client.OperationIsAllowed(permission, account, path))
        return HRL_ERR_NOT_ALLOWED;
    HRLMsgFactory* factory = client.GetMsgFactory();
    if (factory == nullptr)
        return HRL_ERR_NO_FACTORY;
    // Built only after every check has passed: a refused operation returns its error code and
    // sends nothing.
    const std::string request = build(*factory, account, KorvoJson::Utf8Of(path));
    return static_cast<int>(client.SendMsgBuffer(request, requestId, HRL_DISCONNECTED, taskId,
                                                 wxString(), CF_NONE, OF_NONE));
}
}

// The members own the handlers and the dispatch rows hold plain pointers to them, so a handler
// must outlive its rows. A row key is the request's id plus 100: Delete sends 800000 and its
// handler sits at 800100.
void Harrowline::FillFileDispatch()
{
    m_dirListing.reset(new HRLRespHandler_DirListing);
    m_getFile.reset(new HRLRespHandler_GetFile);
    m_delete.reset(new HRLRespHandler_Delete);
    m_afterMove.reset(new HRLRespHandler_AfterMove);
    m_afterMakeDir.reset(new HRLRespHandler_AfterMakeDir);
    m_folderDownload.reset(new HRLRespHandler_FolderDownload);
    for (const HRL_CLIENT_STATE state : {HRL_CONNECTED, HRL_READY})
    {
        HandlerRow& row = m_dispatch[state];
        row[600100] = m_dirListing.get();
        row[700100] = m_getFile.get();
        row[800100] = m_delete.get();
        row[810100] = m_afterMove.get();
        row[820100] = m_afterMakeDir.get();
    }
    // Of the handlers made here, a running download gets only the folder, listing and file ones;
    // delete, move and make-folder get no row in this state.
    m_dispatch[HRL_DOWNLOADING][210100] = m_folderDownload.get();
    m_dispatch[HRL_DOWNLOADING][600100] = m_dirListing.get();
    m_dispatch[HRL_DOWNLOADING][700100] = m_getFile.get();
    // In the upload states only the listing handler is entered here.
    for (const HRL_CLIENT_STATE state : {HRL_MANIFEST_SENT, HRL_UPLOADING, HRL_CLOSING})
        m_dispatch[state][600100] = m_dirListing.get();
}

int Harrowline::GetDirListing(int accountId, const wxString& path, long taskId)
{
    return SendFileOperation(*this, HRL_PERM_READ, true, accountId, path, taskId, 600000,
                             [](HRLMsgFactory& factory, int account, const std::string& resolved)
                             { return factory.MakeFetchDirListingMsg(account, resolved); });
}

// Needs the modify permission, like Move and MkDir, where a listing needs only read.
int Harrowline::Delete(int accountId, const wxString& path, bool recursive, long taskId)
{
    return SendFileOperation(*this, HRL_PERM_MODIFY, false, accountId, path, taskId, 800000,
                             [recursive](HRLMsgFactory& factory, int account,
                                         const std::string& resolved)
                             { return factory.MakeDeleteMsg(account, resolved, recursive); });
}

int Harrowline::Move(int accountId, const wxString& path, const wxString& newPath, long taskId)
{
    // The destination first: only its path without the slug is kept; the
    // source decides the account, its address and the permission.
    if (!IsConnected())
        return HRL_ERR_NOT_CONNECTED;
    // A copy, because newPath is const and the slug has to be taken off.
    wxString destination = newPath;
    GetSlugIdFromPath(accountId, destination);
    // Has to live until SendFileOperation returns, since the lambda holds it by reference.
    const std::string target = KorvoJson::Utf8Of(destination);
    return SendFileOperation(*this, HRL_PERM_MODIFY, false, accountId, path, taskId, 810000,
                             [&target](HRLMsgFactory& factory, int account,
                                       const std::string& resolved)
                             { return factory.MakeMoveMsg(account, resolved, target); });
}

int Harrowline::MkDir(int accountId, const wxString& path, bool recursive, const std::string& mode,
                      long taskId)
{
    // mode goes into the request as the caller gave it; nothing here checks its form.
    return SendFileOperation(*this, HRL_PERM_MODIFY, false, accountId, path, taskId, 820000,
                             [recursive, &mode](HRLMsgFactory& factory, int account,
                                                const std::string& resolved)
                             { return factory.MakeCreateDirMsg(account, resolved, recursive, mode); });
}
