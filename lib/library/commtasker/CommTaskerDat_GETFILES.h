#ifndef GF_COMMTASKER_COMMTASKERDAT_GETFILES_H
#define GF_COMMTASKER_COMMTASKERDAT_GETFILES_H

#include <unordered_map>

#include "CommTaskerDat.h"

// Downloads the entries of the file info list, one engine job each (a
// folder entry as a folder job). Every entry is checked before the first
// job goes: one refused entry queues nothing. One "add" ready item per
// entry whose job finished.
class CommTaskerDat_GETFILES : public CommTaskerDat
{
public:
    CommTaskerDat_GETFILES(wxEvtHandler* handler, void* userParm);

    bool DoRequest(CommTasker* manager, ServerInfo* server, const wxString& proxyUrl) override;
    bool IsOk() override;
    bool HandleCompletedJobMsg() override;
    bool HandleQueuedFtpJobMsg() override;
    bool HandleProgressFtpJobMsg() override;
    wxString GetDisplayName(bool full) override;
    bool GetDisplayName(unsigned long job, wxString& text) override;

protected:
    // Why this kind cannot fetch the entry; "" when it can.
    virtual wxString Refusal(const FtpFileInfo& entry) const;
    // Fills a prepared job for the entry (common fields already set).
    virtual void FillJob(ftpWorkerMsg& job, const FtpFileInfo& entry,
                         EFtpWorkerProtocols protocol) const;
    // The local folder the entries go to ("" without a local path), with
    // its trailing separator.
    wxString LocalFolder() const;

private:
    // The list entry each job was made from, by job number: a job made by
    // a folder walk has none.
    std::unordered_map<unsigned long, size_t> m_entryOfJob;
};

#endif
