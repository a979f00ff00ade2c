#ifndef GF_KORVO_HRLRESPHANDLER_DIRLISTING_H
#define GF_KORVO_HRLRESPHANDLER_DIRLISTING_H

#include "HRLRespHandler.h"

// A folder listing (600100): the reply object with the account of the
// request, for the listing task to read.
class HRLRespHandler_DirListing : public HRLRespHandler
{
public:
    bool ValidateMsg() override;
    bool DoIt() override;
};

#endif
