#ifndef GF_COMMTASKER_COMMTASKERDAT_GETBUFFERS_KORVO_H
#define GF_COMMTASKER_COMMTASKERDAT_GETBUFFERS_KORVO_H

#include "CommTaskerDat_GETFILES_KORVO.h"

// Downloads the file entries of the list from a Korvo site into memory;
// folder entries are left out of the request.
class CommTaskerDat_GETBUFFERS_KORVO : public CommTaskerDat_GETFILES_KORVO
{
public:
    CommTaskerDat_GETBUFFERS_KORVO(wxEvtHandler* handler, void* userParm);

protected:
    void AppendEntry(Json::Value& files, const FtpFileInfo& entry) const override;
};

#endif
