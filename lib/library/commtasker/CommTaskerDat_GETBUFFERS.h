#ifndef GF_COMMTASKER_COMMTASKERDAT_GETBUFFERS_H
#define GF_COMMTASKER_COMMTASKERDAT_GETBUFFERS_H

#include "CommTaskerDat_GETFILES.h"

// Downloads the file entries of the list into memory, one engine job
// each; folders and links are refused before anything goes.
class CommTaskerDat_GETBUFFERS : public CommTaskerDat_GETFILES
{
public:
    CommTaskerDat_GETBUFFERS(wxEvtHandler* handler, void* userParm);

protected:
    wxString Refusal(const FtpFileInfo& entry) const override;
    void FillJob(ftpWorkerMsg& job, const FtpFileInfo& entry,
                 EFtpWorkerProtocols protocol) const override;
};

#endif
