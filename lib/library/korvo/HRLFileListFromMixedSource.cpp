#include "HRLFileListFromMixedSource.h"
