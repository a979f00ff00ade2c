#include "HRLFileListForBuffer.h"
