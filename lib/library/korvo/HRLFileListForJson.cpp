#include "HRLFileListForJson.h"
