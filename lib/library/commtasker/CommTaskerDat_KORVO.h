#ifndef GF_COMMTASKER_COMMTASKERDAT_KORVO_H
#define GF_COMMTASKER_COMMTASKERDAT_KORVO_H

#include <wx/datetime.h>

#include "CommTaskerDat.h"

class Harrowline;
struct SProgressData;

// Base of the task kinds that work on the Korvo hosting service: the
// hosting client sends the requests as jobs of its own and reports back
// through the manager's hosting callbacks, which land here.
class CommTaskerDat_KORVO : public CommTaskerDat
{
public:
    CommTaskerDat_KORVO(TaskType type, wxEvtHandler* handler, void* userParm);
    ~CommTaskerDat_KORVO() override;

    int CancelTransfer(unsigned long job) override;
    bool IsKorvo() override;
    bool HandleCompletedJobMsg() override;
    bool HandleQueuedFtpJobMsg() override;
    bool HandleProgressFtpJobMsg() override;
    unsigned long GetActiveJobCount() override;
    unsigned long GetFinishedJobCount() override;
    int GetTotalJobCount() override;
    void RegisterJobNumber(unsigned long job) override;
    double GetTaskSpeed() override;
    wxString GetFailMessage() override;
    void UpdateMyStats(int phase) override;

    void OnKorvoConnect(HRL_RESULTCODE code, unsigned long job, const wxString& text) override;
    void OnKorvoTransaction(HRL_RESULTCODE code, unsigned long job, const wxString& text) override;
    void OnKorvoFinish(HRL_RESULTCODE code, unsigned long job, const wxString& text) override;
    void OnKorvoOutput(HRL_RESULTCODE code, unsigned long job, const wxString& text) override;
    void OnKorvoStatus(int clientState, unsigned long job, const wxString& text) override;

    // Gives the matching entry of the file list the name the service stored
    // an uploaded file under.
    void UpdateFileListEntry(const JobReadyInfo* item);

    // An item's path made relative to the task's remote path, whose first
    // segment names the site.
    static wxString RelativeItemPath(const wxString& taskPath, const wxString& itemPath);

protected:
    // The owner's hosting client; null without owner or client.
    Harrowline* KorvoClient() const;
    // A final state that agrees with the severity: done becomes failed at
    // error severity, done with warning at warning severity or with a
    // notice of the service.
    StateType SettledState(StateType state) const;
    // A failure report of a download ends the task: error state, the
    // text, -1. The client's download is stopped first, so that it takes
    // the next one.
    void EndDownloadFailed(const wxString& text);
    // A refusal of the service (connect code 4) or an error output (code
    // 4) of a download ends it as above; false for any other report.
    bool EndOnDownloadFailure(HRL_RESULTCODE code, unsigned long job, const wxString& text);

private:
    bool ReadProgress(SProgressData& out) const;
    // The state of a report without an item, from the result code.
    void EndByResultCode();

    wxDateTime m_transferClock = wxDateTime(wxLongLong(0));
    int m_itemsCounted = 0;
};

#endif
