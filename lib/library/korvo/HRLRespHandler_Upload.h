#ifndef GF_KORVO_HRLRESPHANDLER_UPLOAD_H
#define GF_KORVO_HRLRESPHANDLER_UPLOAD_H

#include "HRLRespHandler.h"

// An instruction on an upload: send the item (again) or drop it.
class HRLRespHandler_Upload : public HRLRespHandler
{
public:
    bool ValidateMsg() override;
    // Drops the item this reply's job carried.
    bool RemoveItemFromList();
    bool DoIt() override;
};

#endif
