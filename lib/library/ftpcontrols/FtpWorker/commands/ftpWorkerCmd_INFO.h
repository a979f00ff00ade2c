#ifndef GF_FTPWORKER_FTPWORKERCMDINFO_H
#define GF_FTPWORKER_FTPWORKERCMDINFO_H

#include <wx/datetime.h>

#include "ftpWorkerCmdBase.h"

// Whether a remote file exists and, where the server tells, its size and
// time (job type 8, and the check before an upload or a conflict prompt).
// "SIZE" and "MDTM" first, a listing of the folder filtered by the name
// when the server answers neither; SFTP always answers from the listing.
class ftpWorkerCmdInfo : public ftpWorkerCmdBase
{
public:
    // Answers, numbered as the job's conflict result.
    enum Answer
    {
        kUnknown = 0,
        kFailed = 1,
        kAbsent = 2,
        kExists = 3,
        kExistsWithDetails = 4
    };

    explicit ftpWorkerCmdInfo(FtpCurlInfo* curl);
    ~ftpWorkerCmdInfo() override;

    // The command must have been Init'ed with the job. update writes the
    // answer into the job's conflict result, remote size and time.
    int GetInfo(bool update, long* size, wxDateTime* time);
    bool Exec() override;
    void BuildQuoteCommand() override;
    // Only the listing, nothing written anywhere.
    int ExistsFolder();
    long GetTempSize() const { return m_tempSize; }

private:
    void GetInfoDirect();
    void GetInfoFromListing();
    // Runs the list of one query before the (empty) transfer; its result.
    int Query(const wxString& command);
    void ReadSizeAndTime();
    // The number of the 213 reply, or fallback when there is none.
    long SizeReply(long fallback) const;
    bool IsUpload() const;
    // A query verb as this run sends it.
    wxString Verb(const wxString& verb) const;

    bool m_update = false;
    bool m_spare = false;
    // Run through GetInfo, as a check inside another command.
    bool m_checkOnly = false;
    long* m_size = nullptr;
    long m_tempSize = 0;
    wxDateTime* m_time = nullptr;
    int m_infoResult = kUnknown;
};

#endif
