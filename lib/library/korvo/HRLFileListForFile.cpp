#include "HRLFileListForFile.h"
