#ifndef GF_FTPWORKER_FTPINFO_H
#define GF_FTPWORKER_FTPINFO_H

#include <wx/datetime.h>
#include <wx/longlong.h>

// A statistics snapshot of an engine's jobs, filled by GetInfoQ.
class FtpInfo
{
public:
    FtpInfo();

    // False while fewer than ms milliseconds passed since the last refresh;
    // otherwise records the time and answers true.
    bool needsRefresh(int ms);
    // Zeroes counts and sums and records the time.
    void reset();

    int paused = 0;  // jobs waiting for an answer count here as well
    int queued = 0;
    int active = 0;
    int done = 0;
    int otherEnd = 0;  // failed, killed or skipped
    int jobCount = 0;
    wxULongLong downloadDone = 0;
    wxULongLong downloadTotal = 0;
    wxULongLong uploadDone = 0;
    wxULongLong uploadTotal = 0;
    double downloadSpeed = 0;
    double uploadSpeed = 0;
    bool valid = false;
    wxDateTime lastRefresh;
};

#endif
