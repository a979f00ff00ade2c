#ifndef GF_COMMTASKER_COMMTASKERDAT_GETFILES_KORVO_H
#define GF_COMMTASKER_COMMTASKERDAT_GETFILES_KORVO_H

#include <json/value.h>

#include "CommTaskerDat_KORVO.h"

// Downloads the files and folders of the list from a Korvo site through
// the hosting client's download of a "files" JSON list. One ready item per
// file the client fetched or made; the task ends when the client has no
// file left, or at the first failure.
class CommTaskerDat_GETFILES_KORVO : public CommTaskerDat_KORVO
{
public:
    CommTaskerDat_GETFILES_KORVO(wxEvtHandler* handler, void* userParm);

    bool DoRequest(CommTasker* manager, ServerInfo* server, const wxString& proxyUrl) override;
    bool IsOk() override;
    bool HandleCompletedJobMsg() override;
    wxString GetDisplayName(bool full) override;
    bool GetDisplayName(unsigned long job, wxString& text) override;
    void FinishAfterQueuing() override;

    void OnKorvoConnect(HRL_RESULTCODE code, unsigned long job, const wxString& text) override;
    void OnKorvoOutput(HRL_RESULTCODE code, unsigned long job, const wxString& text) override;

    // The "files" JSON text of the list, as the client reads it.
    wxString FilesJson() const;

protected:
    // Appends the entry's object to files; an entry this kind leaves out
    // appends nothing.
    virtual void AppendEntry(Json::Value& files, const FtpFileInfo& entry) const;

private:
    // The ready item of the current report; null when it makes none.
    std::unique_ptr<JobReadyInfo> ReportItem();
};

#endif
