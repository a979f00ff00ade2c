/*
 * Paces refreshes of job statistics: the last refresh starts at the epoch, so the first check
 * normally passes, while a reset starts the interval anew.
 */
#include "FtpInfo.h"

FtpInfo::FtpInfo() : lastRefresh(wxDateTime(wxLongLong(0)))
{
}

bool FtpInfo::needsRefresh(int ms)
{
    const wxDateTime now = wxDateTime::UNow();
    if ((now - lastRefresh).GetMilliseconds() < ms)
        return false;
    lastRefresh = now;
    return true;
}

void FtpInfo::reset()
{
    paused = queued = active = done = otherEnd = jobCount = 0;
    downloadDone = downloadTotal = uploadDone = uploadTotal = 0;
    downloadSpeed = uploadSpeed = 0;
    lastRefresh = wxDateTime::UNow();
}
