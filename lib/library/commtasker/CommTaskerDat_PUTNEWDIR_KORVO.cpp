/*
 * Sends one MkDir call through KorvoOneRequest and announces the folder as an add item once the
 * report is in. The item is built from the task's own remote name, not from an engine job. Output
 * is offered to TakeUnhandled first and reaches the base class only when that declines it.
 */
#include "CommTaskerDat_PUTNEWDIR_KORVO.h"

#include "CommTasker.h"
#include "Harrowline.h"
#include "KorvoOneRequest.h"

CommTaskerDat_PUTNEWDIR_KORVO::CommTaskerDat_PUTNEWDIR_KORVO(wxEvtHandler* handler,
                                                             void* userParm)
    : CommTaskerDat_KORVO(TT_MKDIR, handler, userParm)
{
}

bool CommTaskerDat_PUTNEWDIR_KORVO::IsOk()
{
    return !GetRemoteName().empty() && CommTaskerDat::IsOk();
}

bool CommTaskerDat_PUTNEWDIR_KORVO::DoRequest(CommTasker* manager, ServerInfo* server,
                                              const wxString&)
{
    if (!manager || !server)
        return false;
    return KorvoOneRequest::Send(*manager, *server, *this,
                                 [](Harrowline& client, const KorvoOneRequest::Names& names)
                                 {
                                     return client.MkDir(names.selector, names.Entry(), true,
                                                         "777", names.taskId);
                                 });
}

bool CommTaskerDat_PUTNEWDIR_KORVO::HandleCompletedJobMsg()
{
    // False means there is no success to announce; the message still counts as handled, hence the
    // true.
    if (!KorvoOneRequest::TakeReport(*this))
        return true;
    std::unique_ptr<JobReadyInfo> item(new JobReadyInfo(GetId()));
    item->SetType("add");
    item->SetJobNum(myJobNum());
    item->entry.SetName(GetRemoteName());
    // Only the leading d says something: the entry is a folder. The permission bits stay blank
    // although the request asked for 777.
    item->entry.SetPerms(wxS("d---------"));
    KorvoOneRequest::Succeed(*this, std::move(item));
    return true;
}

void CommTaskerDat_PUTNEWDIR_KORVO::OnKorvoOutput(HRL_RESULTCODE code, unsigned long job,
                                                  const wxString& text)
{
    if (!KorvoOneRequest::TakeUnhandled(*this, code, job, text))
        CommTaskerDat_KORVO::OnKorvoOutput(code, job, text);
}
