#ifndef GF_KORVO_HRLRESPHANDLER_GETFILE_H
#define GF_KORVO_HRLRESPHANDLER_GETFILE_H

#include "HRLRespHandler.h"

// A get-file request answered with JSON (700100) instead of the file: only
// the common checks; a failure's errors become the error text.
class HRLRespHandler_GetFile : public HRLRespHandler
{
public:
    bool DoIt() override { return ValidateMsg(); }
};

#endif
