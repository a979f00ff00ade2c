/*
 * Sends one Delete call through KorvoOneRequest and reports the removed entry as a del item. Send
 * passes the client and the collected names to the callback; HandleCompletedJobMsg acts only when
 * TakeReport accepts the report, and Succeed then takes over the finished item. Output that
 * TakeUnhandled declines goes to the base class.
 */
#include "CommTaskerDat_REMOVEFILE_KORVO.h"

#include "CommTasker.h"
#include "Harrowline.h"
#include "KorvoOneRequest.h"

CommTaskerDat_REMOVEFILE_KORVO::CommTaskerDat_REMOVEFILE_KORVO(wxEvtHandler* handler,
                                                               void* userParm)
    : CommTaskerDat_KORVO(TT_REMOVEFILE, handler, userParm)
{
}

bool CommTaskerDat_REMOVEFILE_KORVO::IsOk()
{
    return !GetRemoteName().empty() && CommTaskerDat::IsOk();
}

bool CommTaskerDat_REMOVEFILE_KORVO::DoRequest(CommTasker* manager, ServerInfo* server,
                                               const wxString&)
{
    if (!manager || !server)
        return false;
    return KorvoOneRequest::Send(*manager, *server, *this,
                                 [](Harrowline& client, const KorvoOneRequest::Names& names)
                                 {
                                     return client.Delete(names.selector, names.Entry(), true,
                                                          names.taskId);
                                 });
}

bool CommTaskerDat_REMOVEFILE_KORVO::HandleCompletedJobMsg()
{
    // Leaves before the file info list is cleared, so that list is untouched when there is no
    // success to report.
    if (!KorvoOneRequest::TakeReport(*this))
        return true;
    PreHandleJobMsg();
    ClearFileInfoList();
    std::unique_ptr<JobReadyInfo> item(new JobReadyInfo(GetId()));
    item->SetType("del");
    item->SetJobNum(myJobNum());
    // The item gets no permissions, so it does not tell a removed folder from a removed file.
    item->SetOrgName(GetRemoteName());
    KorvoOneRequest::Succeed(*this, std::move(item));
    return true;
}

void CommTaskerDat_REMOVEFILE_KORVO::OnKorvoOutput(HRL_RESULTCODE code, unsigned long job,
                                                   const wxString& text)
{
    if (!KorvoOneRequest::TakeUnhandled(*this, code, job, text))
        CommTaskerDat_KORVO::OnKorvoOutput(code, job, text);
}
