// The download side of StartSync comes with the folder download; until
// then a download start is refused.
#include "Harrowline.h"

int Harrowline::StartSyncDownload()
{
    return HRL_ERR_NOT_CONNECTED;
}
