#include "HRLFileListForDownload.h"
