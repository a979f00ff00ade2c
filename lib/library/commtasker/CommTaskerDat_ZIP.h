#ifndef GF_COMMTASKER_COMMTASKERDAT_ZIP_H
#define GF_COMMTASKER_COMMTASKERDAT_ZIP_H

#include <memory>

#include "CommTaskerDat.h"

class MyStreamObject;

// Downloads the selected files and folders into one local zip archive,
// the local name in the local path: a file entry is one in-memory download
// job, a folder entry one walk job that queues a download per file. The
// archive takes the place of an earlier one when the last job has ended;
// a cancel or deletion leaves the earlier one as it was.
//
// The archive sink is shared with the manager: jobs the walk queued may
// still call it after the task is gone, and find it closed.
class CommTaskerDat_ZIP : public CommTaskerDat
{
public:
    CommTaskerDat_ZIP(wxEvtHandler* handler, void* userParm);
    ~CommTaskerDat_ZIP() override;

    bool DoRequest(CommTasker* manager, ServerInfo* server, const wxString& proxyUrl) override;
    bool IsOk() override;
    int CancelTransfer(unsigned long job) override;
    bool HandleCompletedJobMsg() override;
    bool HandleQueuedFtpJobMsg() override;
    bool HandleStartedFtpJobMsg() override;
    void FinishAfterQueuing() override;
    wxString GetBatchText() override;
    bool GetDisplayName(unsigned long job, wxString& text) override;
    using CommTaskerDat::GetDisplayName;

    // Closes the archive: finished when every job has ended, else dropped.
    void ReleaseZip();

private:
    bool CreateZip(CommTasker* manager);
    // Warnings for the names the sink left out, then the archive once the
    // task's state is final.
    void Settle();

    std::shared_ptr<MyStreamObject> m_zip;
};

#endif
